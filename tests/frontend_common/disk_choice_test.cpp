// The drive menu's disk choice: opening existing files, creating missing raw ones,
// ejecting first, cancelling, and read-only files going in write protected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "devices/floppy_fixtures.h"
#include "devices/floppy_image.h"
#include "frontend/common/disk_choice.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

class FloppyChooseDisk : public test::MachineTest {
protected:
    void fresh_machine() { rebuild(); }
};

TEST_F(FloppyChooseDisk, OpensExistingFilesAndCreatesMissingRawOnes) {
    struct Case {
        const char* name;       // relative to the temp dir
        bool exists;            // a D88 file is put there first
        const char* message;    // expected error box, or null
        const char* created;    // file expected to be created, or null
        ImageType type;         // inserted type; None: nothing inserted
    } cases[] = {
        {"new.xdf", false, nullptr, "new.xdf", ImageType::Raw},
        {"new.hdm", false, nullptr, "new.hdm", ImageType::Raw},
        {"fresh", false, nullptr, "fresh.xdf", ImageType::Raw},  // the default extension
        {"new.d88", false, kMsgCreateNotRaw, nullptr, ImageType::None},
        {"new.88d", false, kMsgCreateNotRaw, nullptr, ImageType::None},
        {"new.DIM", false, kMsgCreateNotRaw, nullptr, ImageType::None},
        {"no/dir/new.xdf", false, kMsgCreateFailed, nullptr, ImageType::None},
        {"game.d88", true, nullptr, nullptr, ImageType::D88},
        {"game.dim", true, nullptr, nullptr, ImageType::Dim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        rec.messages.clear();
        const std::string p = (dir / c.name).string();
        if (c.exists) test::write_file(p, test::make_d88({test::d88_standard_track(0, 0)}));
        rec.chosen_file = p;
        choose_disk(*m, 0);
        if (c.message) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0], c.message);
        } else {
            EXPECT_TRUE(rec.messages.empty());
        }
        if (c.created) {
            const std::vector<uint8_t> file = test::read_file(dir / c.created);
            EXPECT_EQ(file.size(), size_t(kRawImageSize));
            EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](uint8_t b) { return b == 0xE5; }));
        }
        if (!c.exists && !c.created) {
            EXPECT_FALSE(std::filesystem::exists(p));
        }
        const FloppyDrive& d = m->fdc.drive(0);
        EXPECT_EQ(d.image_type, c.type);
        if (c.type == ImageType::None) {
            EXPECT_EQ(d.pending_path[0], '\0');
            EXPECT_EQ(m->fdc.insertion_countdown(), 0);
            continue;
        }
        const std::string expect_path = c.created ? (dir / c.created).string() : p;
        EXPECT_EQ(std::string(d.pending_path.data()), expect_path);
        EXPECT_EQ(m->settings.StartDir, dir.path().string());
        EXPECT_FALSE(d.write_protect);
        EXPECT_FALSE(d.has_disk());  // visible only after the insertion delay
        for (int f = 0; f < Fdc::kInsertionFrames; ++f) m->fdc.disk_change_countdown();
        EXPECT_EQ(std::string(d.image_path.data()), expect_path);
    }
}

TEST_F(FloppyChooseDisk, EjectsFirstAndACancelLeavesTheDriveEmpty) {
    const std::string p = (dir / "a.xdf").string();
    test::write_file(p, test::pattern_bytes(kRawImageSize));
    ASSERT_TRUE(m->fdc.insert(1, p, false, ImageType::Raw));
    for (int f = 0; f < Fdc::kInsertionFrames; ++f) m->fdc.disk_change_countdown();
    ASSERT_TRUE(m->fdc.drive(1).has_disk());
    rec.chosen_file.reset();
    m->settings.StartDir = "/somewhere";
    choose_disk(*m, 1);
    EXPECT_FALSE(m->fdc.drive(1).has_disk());
    EXPECT_EQ(m->fdc.drive(1).image_type, ImageType::None);
    EXPECT_EQ(m->settings.StartDir, "/somewhere");
    EXPECT_TRUE(rec.messages.empty());
}

TEST_F(FloppyChooseDisk, AReadOnlyFileIsWriteProtected) {
    namespace fs = std::filesystem;
    struct Case {
        fs::perms perms;
        bool write_protect;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::group_read, true},
        {fs::perms::owner_read | fs::perms::owner_write, false},
        {fs::perms::owner_read | fs::perms::group_write, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string p = (dir / ("ro" + std::to_string(n++) + ".xdf")).string();
        test::write_file(p, test::pattern_bytes(4096));
        fs::permissions(p, c.perms);
        EXPECT_EQ(image_file_read_only(p.c_str()), c.write_protect) << n;
        fresh_machine();
        rec.chosen_file = p;
        choose_disk(*m, 0);
        EXPECT_EQ(m->fdc.drive(0).write_protect, c.write_protect) << n;
    }
    EXPECT_FALSE(image_file_read_only((dir / "missing.xdf").string().c_str()));
}

}  // namespace
}  // namespace mivoda
