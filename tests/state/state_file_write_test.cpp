// Writing state files: a failed save says which file and why, and a slot that is a
// link keeps the link, its target taking the state with its permissions kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "machine/save_state.h"
#include "state/state_fixture.h"
#include "support/host_files.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;

// Drives save_state_file on a started machine, against paths it can't write and through a symbolic
// link. The failure test compares the recorded messages with the exact text of headline, path and
// reason, then looks at what is left on disk. The link test saves once, inspects link and target,
// and loads the state back through the same link.
class StateFileWrite : public test::StateFixture {};

TEST_F(StateFileWrite, AFailedSaveNamesTheFileAndTheReason) {
    auto m = started();
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    fs::create_directory(dir / "folder.mvs");
    ASSERT_EQ(::mkfifo((dir / "fifo.mvs").c_str(), 0644), 0);
    const struct {
        const char* what;
        fs::path path;
        // A callable, so the reason is worked out inside the loop, once `locked` has been made
        // read-only; asked while the table is built, directory_writable would still see a writable
        // folder.
        std::function<FileStatus()> why;
    } kCases[] = {
        {"a read-only folder", locked / "state.mvs", [&] { return directory_writable(locked); }},
        {"no such folder", dir / "no" / "such.mvs", [] { return FileStatus{ENOENT}; }},
        {"a folder in the way", dir / "folder.mvs", [] { return FileStatus{kNotRegularFile}; }},
        {"a FIFO in the way", dir / "fifo.mvs", [] { return FileStatus{kNotRegularFile}; }},
    };
    test::ReadOnlyDir read_only(locked);
    if (!read_only.active()) GTEST_SKIP() << "no way to make a read-only folder here";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const FileStatus why = c.why();
        ASSERT_FALSE(why.ok());
        rec.messages.clear();
        // Starts true so that the check below also fails if the callback never runs.
        bool saved = true;
        EXPECT_TRUE(test::runs_without_waiting_on({dir / "fifo.mvs"}, [&] { saved = save_state_file(*m, c.path); }));
        EXPECT_FALSE(saved);
        EXPECT_EQ(rec.messages, std::vector<std::string>{std::string(kMsgStateSaveFailed.english) + "\n" +
                                                         c.path.string() + "\n" + why.reason()});
    }
    // A failed save must leave no partial or temporary file behind, and must not replace the FIFO
    // with a regular file.
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_TRUE(fs::is_empty(dir / "folder.mvs"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.mvs"));
}

TEST_F(StateFileWrite, ALinkedSlotStaysALinkAndItsTargetKeepsItsPermissions) {
    auto m = started();
    frames(*m, 3);
    test::TempDir elsewhere;
    const fs::path real = elsewhere / "kept.mvs";
    test::write_file(real, {1, 2, 3});
    // 0640 is owner read and write plus group read, the set compared after the save.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path slot = state_slot_file(*m, 1);
    fs::create_symlink(real, slot);

    ASSERT_TRUE(save_state_file(*m, slot));
    EXPECT_TRUE(fs::is_symlink(slot));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No frame runs between the save and this second encoding, so the bytes can match exactly.
    EXPECT_EQ(test::read_file(real), encode_state_file(*m));
    EXPECT_TRUE(load_state_file(*m, slot));
    EXPECT_TRUE(rec.messages.empty());
}

}  // namespace
}  // namespace mivoda
