// The drive menu's disk choice and the other ways in (drops, recent lists, the
// command line): opening existing files, creating missing raw ones, a cancel that
// keeps the disk, read-only files going in write protected, files that are no
// usable image and one file in both drives refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/machine_control.h"
#include "devices/floppy_fixtures.h"
#include "devices/floppy_image.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/recent_images.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

class FloppyChooseDisk : public test::MachineTest {
protected:
    void fresh_machine() { rebuild(); }
    // The front end's commands on the machine as it stands (a fresh one after
    // fresh_machine).
    MachineControl& control() {
        control_.emplace(*m);
        return *control_;
    }
    // `path` in drive `drive`, past the insertion delay.
    void insert_now(int drive, const std::string& path) {
        ASSERT_TRUE(m->floppy_drives.insert(drive, path, false, image_type_for_name(path)));
        for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
        ASSERT_TRUE(m->floppy_drives.drive(drive).has_disk());
    }
    // Whether the one error box so far names `path` and says `why`.
    void expect_one_message(const std::string& path, const std::string& why) {
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_NE(rec.messages[0].find("\"" + path + "\""), std::string::npos) << rec.messages[0];
        EXPECT_NE(rec.messages[0].find(why), std::string::npos) << rec.messages[0];
    }

private:
    std::optional<MachineControl> control_;
};

TEST_F(FloppyChooseDisk, OpensExistingFilesAndCreatesMissingRawOnes) {
    struct Case {
        const char* name;           // relative to the temp dir
        std::vector<uint8_t> file;  // put there first; empty: the file is missing
        const char* message;        // expected error box, or null
        const char* created;        // file expected to be created, or null
        ImageType type;             // inserted type; None: nothing inserted
    } cases[] = {
        {"new.xdf", {}, nullptr, "new.xdf", ImageType::Raw},
        {"new.hdm", {}, nullptr, "new.hdm", ImageType::Raw},
        {"fresh", {}, nullptr, "fresh.xdf", ImageType::Raw},  // the default extension
        {"new.d88", {}, kMsgCreateNotRaw.english, nullptr, ImageType::None},
        {"new.88d", {}, kMsgCreateNotRaw.english, nullptr, ImageType::None},
        {"new.DIM", {}, kMsgCreateNotRaw.english, nullptr, ImageType::None},
        {"no/dir/new.xdf", {}, kMsgCreateFailed.english, nullptr, ImageType::None},
        {"game.d88", test::make_d88({test::d88_standard_track(0, 0)}), nullptr, nullptr, ImageType::D88},
        {"game.dim", test::make_dim(0, 8 * 1024, {0}), nullptr, nullptr, ImageType::Dim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();
        rec.messages.clear();
        const std::string p = (dir / c.name).string();
        const bool exists = !c.file.empty();
        if (exists) test::write_file(p, c.file);
        rec.chosen_file = p;
        choose_disk(control(), 0);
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
        if (!exists && !c.created) {
            EXPECT_FALSE(std::filesystem::exists(p));
        }
        const FloppyDrive& d = m->floppy_drives.drive(0);
        EXPECT_EQ(d.image_type, c.type);
        if (c.type == ImageType::None) {
            EXPECT_EQ(d.pending_path[0], '\0');
            EXPECT_EQ(m->floppy_drives.insertion_countdown(), 0);
            continue;
        }
        const std::string expect_path = c.created ? (dir / c.created).string() : p;
        EXPECT_EQ(std::string(d.pending_path.data()), expect_path);
        EXPECT_EQ(m->settings.StartDir, dir.path().string());
        EXPECT_FALSE(d.write_protect);
        EXPECT_FALSE(d.has_disk());  // visible only after the insertion delay
        for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
        EXPECT_EQ(std::string(d.image_path.data()), expect_path);
    }
}

TEST_F(FloppyChooseDisk, ACancelKeepsTheDiskAndAChosenOneReplacesIt) {
    const std::string old_disk = (dir / "a.xdf").string(), new_disk = (dir / "b.xdf").string();
    ASSERT_TRUE(create_blank_image(old_disk.c_str()));
    ASSERT_TRUE(create_blank_image(new_disk.c_str()));
    insert_now(1, old_disk);
    rec.chosen_file.reset();
    m->settings.StartDir = "/somewhere";
    const uint32_t status_before = m->floppy_drives.status_generation();
    choose_disk(control(), 1);
    EXPECT_TRUE(m->floppy_drives.drive(1).has_disk());
    EXPECT_EQ(std::string(m->floppy_drives.drive(1).image_path.data()), old_disk);
    EXPECT_EQ(m->floppy_drives.drive(1).image_type, ImageType::Raw);
    EXPECT_EQ(m->floppy_drives.status_generation(), status_before);  // not even a moment without it
    EXPECT_EQ(m->settings.StartDir, "/somewhere");
    EXPECT_TRUE(rec.messages.empty());

    // Another disk chosen: the old one comes out at once, the new one goes in after
    // the insertion delay.
    rec.chosen_file = new_disk;
    choose_disk(control(), 1);
    EXPECT_FALSE(m->floppy_drives.drive(1).has_disk());
    EXPECT_EQ(std::string(m->floppy_drives.drive(1).pending_path.data()), new_disk);
    for (int f = 0; f < FloppyDrives::kInsertionFrames; ++f) m->floppy_drives.disk_change_countdown();
    EXPECT_EQ(std::string(m->floppy_drives.drive(1).image_path.data()), new_disk);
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
        test::write_file(p, test::pattern_bytes(kRawImageSize));
        fs::permissions(p, c.perms);
        EXPECT_EQ(image_file_read_only(p.c_str()), c.write_protect) << n;
        fresh_machine();
        rec.chosen_file = p;
        choose_disk(control(), 0);
        EXPECT_EQ(m->floppy_drives.drive(0).write_protect, c.write_protect) << n;
    }
    EXPECT_FALSE(image_file_read_only((dir / "missing.xdf").string().c_str()));
}

// Files that cannot serve as a disk: refused by every way in with a box that names
// the file and says why, the drive keeps what it held, and the file leaves (or never
// enters) the recent lists.
TEST_F(FloppyChooseDisk, AFileThatIsNoUsableImageIsRefusedAndForgotten) {
    std::string text = "this is not a disk\n";  // 19 bytes, as a text editor leaves them
    const std::vector<uint8_t> text_file(text.begin(), text.end());
    const std::vector<uint8_t> noise = test::pattern_bytes(1200000, 7);  // 1.2 MB of noise
    struct Case {
        const char* name;
        std::vector<uint8_t> file;  // empty: a directory of that name
        ImageProblem problem;
    } cases[] = {
        {"notes.xdf", text_file, ImageProblem::WrongSize}, {"noise.xdf", noise, ImageProblem::WrongSize},
        {"noise.d88", noise, ImageProblem::BadHeader},     {"noise.dim", noise, ImageProblem::BadHeader},
        {"folder.xdf", {}, ImageProblem::NotRegular},
    };
    const std::string held = (dir / "held.xdf").string();
    ASSERT_TRUE(create_blank_image(held.c_str()));
    for (const Case& c : cases) {
        const std::string p = (dir / c.name).string();
        if (c.file.empty())
            std::filesystem::create_directory(p);
        else
            test::write_file(p, c.file);
        for (bool chooser : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chooser ? " chosen" : " inserted"));
            fresh_machine();
            rec.messages.clear();
            insert_now(0, held);
            // Remembered from a time it was good, in both drives' lists.
            m->settings.FDDRecent[0][0] = p;
            m->settings.FDDRecent[0][1] = held;
            m->settings.FDDRecent[1][0] = p;
            if (chooser) {
                rec.chosen_file = p;
                choose_disk(control(), 0);
            } else {
                EXPECT_FALSE(insert_image_file(control(), 0, p));
            }
            expect_one_message(p, image_problem_text(c.problem, Language::English));
            const FloppyDrive& d = m->floppy_drives.drive(0);
            EXPECT_EQ(std::string(d.image_path.data()), held);
            EXPECT_EQ(d.pending_path[0], '\0');
            EXPECT_EQ(m->floppy_drives.insertion_countdown(), 0);
            EXPECT_EQ(recent_images(m->settings, 0), std::vector<std::string>{held});
            EXPECT_TRUE(recent_images(m->settings, 1).empty());
        }
    }
}

// One file in both drives would have two guests' views of it write over each other:
// the second drive refuses it however it is named, and keeps the disk it had.
TEST_F(FloppyChooseDisk, TheOtherDrivesFileIsRefusedUnderAnyName) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "sub");
    const std::string a = (dir / "sub" / "a.xdf").string();
    const std::string b = (dir / "b.xdf").string();
    const std::string copy = (dir / "copy.xdf").string();
    ASSERT_TRUE(create_blank_image(a.c_str()));
    ASSERT_TRUE(create_blank_image(b.c_str()));
    fs::copy_file(a, copy);
    fs::create_symlink(a, dir / "link.xdf");
    fs::create_hard_link(a, dir / "hard.xdf");
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {a, true},
        {(dir / "link.xdf").string(), true},
        {(dir / "hard.xdf").string(), true},
        {(dir / "sub" / ".." / "sub" / "a.xdf").string(), true},
        {copy, false},  // the same bytes in another file are another disk
    };
    for (const Case& c : cases) {
        for (bool chooser : {false, true}) {
            for (bool delayed : {false, true}) {
                SCOPED_TRACE(c.name + (chooser ? " chosen" : " inserted") + (delayed ? " in" : " going in"));
                fresh_machine();
                rec.messages.clear();
                insert_now(1, b);
                if (delayed)
                    insert_now(0, a);
                else
                    ASSERT_TRUE(m->floppy_drives.insert(0, a, false, ImageType::Raw));  // still in its insertion delay
                m->settings.FDDRecent[1][0] = b;
                if (chooser) {
                    rec.chosen_file = c.name;
                    choose_disk(control(), 1);
                } else {
                    EXPECT_EQ(insert_image_file(control(), 1, c.name), !c.refused);
                }
                const FloppyDrive& d = m->floppy_drives.drive(1);
                if (c.refused) {
                    ASSERT_EQ(rec.messages.size(), 1u);
                    EXPECT_NE(rec.messages[0].find("\"" + c.name + "\""), std::string::npos) << rec.messages[0];
                    EXPECT_EQ(std::string(d.image_path.data()), b);
                    EXPECT_EQ(d.pending_path[0], '\0');
                    EXPECT_EQ(recent_images(m->settings, 1), std::vector<std::string>{b});
                } else {
                    EXPECT_TRUE(rec.messages.empty());
                    EXPECT_EQ(std::string(d.pending_path.data()), c.name);
                }
                // Drive 0 keeps its disk either way.
                const FloppyDrive& d0 = m->floppy_drives.drive(0);
                EXPECT_EQ(std::string(delayed ? d0.image_path.data() : d0.pending_path.data()), a);
            }
        }
    }
}

// The headless runner takes one file for both drives as a usage error, naming it,
// before anything runs.
TEST(HeadlessDrives, OneFileForBothDrivesIsAUsageError) {
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(0xC0000, 0));
    const std::string a = (dir / "a.xdf").string(), b = (dir / "b.xdf").string();
    ASSERT_TRUE(create_blank_image(a.c_str()));
    ASSERT_TRUE(create_blank_image(b.c_str()));
    std::filesystem::create_symlink(a, dir / "other name.xdf");
    struct Case {
        std::string fdd0, fdd1;
        int status;
    } cases[] = {
        {a, a, 2},
        {a, (dir / "other name.xdf").string(), 2},
        {a, b, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fdd0 + " / " + c.fdd1);
        std::string err;
        const int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir '" + dir.path().string() +
                                                 "' --frames 1 --fdd0 '" + c.fdd0 + "' --fdd1 '" + c.fdd1 + "'",
                                             nullptr, &err);
        EXPECT_EQ(status, c.status) << err;
        if (c.status == 2) {
            EXPECT_NE(err.find(c.fdd1), std::string::npos) << err;
            EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat"));  // nothing ran
        }
    }
}

}  // namespace
}  // namespace mivoda
