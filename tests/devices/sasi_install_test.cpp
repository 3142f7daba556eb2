// Human68k installed onto a new SASI hard disk as a user does it, by the headless
// runner typing on the keyboard: FORMAT.X sets the drive up and makes a partition,
// SYS and COPY put the system on it, and the machine then starts from it with no
// floppy. One case for each drive size the settings dialog makes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devices/sasi.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;
using test::be32;
using test::read_file;

// Human68k and FORMAT.X's helpers from the shared test data, and the host drive's
// guest driver built here.
class SasiInstall : public test::Human68kTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        Human68kTest::SetUp();
        if (IsSkipped()) return;
        for (const fs::path& p : {bin() / "sys.x", system() / "sys" / "float2.x"})
            if (!fs::is_regular_file(p)) GTEST_SKIP() << "no " << p;
        if (test::guest_driver().empty()) GTEST_SKIP() << "no guest driver built";
    }
    static fs::path system() { return test::x68000_testdata() / "human302"; }
    static fs::path bin() { return system() / "bin"; }
};

// What is typed: keys, each followed by Tabs to wait while the program works.
// Every menu and prompt of FORMAT.X empties the keyboard buffer before it reads a
// key and ignores Tab (a text field too), so each key must come once the program
// waits for it, and the Tabs in between fill the time it needs.
struct Step {
    std::string keys;  // in --type's notation
    int wait_tabs;
};

class Typing {
public:
    explicit Typing(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            text_ += s.keys;
            for (int i = 0; i < s.wait_tabs; ++i) text_ += "\\t";
        }
    }
    const std::string& text() const { return text_; }
    // Frames enough to type it all (a press and a release per key) and then some.
    int frames(int type_at) const {
        int count = 0;
        for (size_t i = 0; i < text_.size(); ++i, ++count)
            if (text_[i] == '\\') ++i;
        return type_at + 2 * count + 1200;
    }

private:
    std::string text_;
};

// Tabs to wait while FORMAT.X reads and formats every track of the drive, or
// checks every sector of a new partition: the 40 MB drive's take it some 3,500 key
// presses each.
constexpr int kLongWork = 7000;
constexpr int kTypeAt = 700;

int run(const test::TempDir& dir, const std::string& arguments, const Typing& typing, std::string* err) {
    return test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --frames " +
                                  std::to_string(typing.frames(kTypeAt)) + " --type-at " + std::to_string(kTypeAt) +
                                  " --type " + test::shell_quote(typing.text()) + " " + arguments,
                              nullptr, err);
}

// SYS.X copies the files of the current drive that carry the system attribute;
// the floppy builder gives none, so HUMAN.SYS gets it here, in the floppy's root
// directory (sectors 5-10 of 1024 bytes).
bool mark_system_file(const fs::path& image) {
    constexpr size_t kRoot = 5 * 1024, kRootEnd = 11 * 1024, kEntry = 32, kAttribute = 11;
    constexpr uint8_t kSystem = 0x04;
    std::vector<uint8_t> bytes = read_file(image);
    if (bytes.size() < kRootEnd) return false;
    for (size_t at = kRoot; at < kRootEnd; at += kEntry) {
        if (std::string(bytes.begin() + long(at), bytes.begin() + long(at + kAttribute)) != "HUMAN   SYS") continue;
        bytes[at + kAttribute] |= kSystem;
        test::write_file(image, bytes);
        return true;
    }
    return false;
}

TEST_P(SasiInstall, FormatSysCopyThenStartFromTheHardDisk) {
    const Sasi::DriveType& type = Sasi::kDriveTypes[GetParam()];
    const std::string megabytes = std::to_string(std::stoi(type.name));  // "40 MB": 40
    SCOPED_TRACE(type.name);

    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    // The image as the settings dialog makes it, given to the machine as HDD0.
    const fs::path disk = dir / "disk.hdf";
    test::RecordingHost progress;
    ASSERT_TRUE(Sasi::make_image(disk, type, progress, Language::English));
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nHDD0=" + disk.string() + "\n");

    // The system floppy: FORMAT.X needs the floating-point package; the hard
    // disk's CONFIG.SYS will load the host drive's driver.
    fs::copy_file(test::guest_driver(), dir / "MIVDRV.SYS");
    test::write_text(dir / "HDCONFIG.SYS", "DEVICE = \\MIVDRV.SYS\r\n");
    const fs::path floppy = dir / "system.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(
        floppy,
        {{bin() / "format.x", bin() / "sys.x", system() / "sys" / "float2.x", dir / "MIVDRV.SYS", dir / "HDCONFIG.SYS"},
         "",
         "DEVICE = \\FLOAT2.X"},
        &error))
        << error;
    ASSERT_TRUE(mark_system_file(floppy));
    const std::string with_floppy = "--fdd0 " + test::shell_quote(floppy.string());

    // FORMAT.X: the hard disk; initialise the drive (a 20 or 40 MB drive says its
    // size, a 10 MB one is asked, the first size offered); a partition of the whole
    // drive without the system; back out, and no reset.
    std::vector<Step> steps = {{"FORMAT\\n", 150}, {" ", 20}, {"\\n", 40}, {"\\n", 40}};
    if (type.status_bits == 0) steps.push_back({"\\n", 40});
    // clang-format off
    const std::vector<Step> rest = {
        {"Y", kLongWork},                                          // the drive initialised
        {" ", 10}, {" ", 10}, {" ", 10}, {"\\n", 40},              // "allocate a partition"
        {"\\n", 30}, {megabytes + "\\n", 40},                      // its size
        {" ", 10}, {" ", 10}, {"\\n", 40}, {" ", 10}, {"\\n", 40}, // no system transfer
        {" ", 10}, {"\\n", 60}, {"Y", kLongWork},                  // made
        {"\\e", 40}, {"\\e", 40}, {"\\e", 60}, {"N", 100},         // out of the menus, no reset
    };
    // clang-format on
    steps.insert(steps.end(), rest.begin(), rest.end());
    const Typing format(steps);
    ASSERT_EQ(run(dir, with_floppy, format, &error), 0) << error;
    const std::vector<uint8_t> image = read_file(disk);
    ASSERT_EQ(image.size(), type.bytes()) << "the image keeps its size";
    // The drive's management block in sector 4: the data's sectors, then the
    // partition, named as Human68k's.
    constexpr size_t kTable = 4 * Sasi::kSectorSize;
    EXPECT_EQ(be32(image, kTable), 0x5836384Bu) << "X68K";
    EXPECT_EQ(be32(image, kTable + 4), type.data_sectors());
    EXPECT_EQ(std::string(image.begin() + kTable + 16, image.begin() + kTable + 24), "Human68k");

    // From the floppy again: the partition is C:.
    const Typing install(
        {{"SYS C:\\nCOPY COMMAND.X C:\\nCOPY MIVDRV.SYS C:\\nCOPY HDCONFIG.SYS C:CONFIG.SYS\\n", 100}});
    ASSERT_EQ(run(dir, with_floppy, install, &error), 0) << error;

    // No floppy: the machine starts from the hard disk, which is A:, and the host
    // directory is the drive after the floppies.
    const fs::path host = dir / "host";
    fs::create_directory(host);
    const Typing started({{"DIR A: > D:BOOTED.TXT\\n", 100}});
    ASSERT_EQ(run(dir, "--host-drive " + test::shell_quote(host.string()), started, &error), 0) << error;
    ASSERT_TRUE(fs::exists(host / "BOOTED.TXT")) << "Human68k did not start from the hard disk";
    const std::string listing = test::read_text(host / "BOOTED.TXT");
    for (const char* name : {"COMMAND", "MIVDRV", "CONFIG"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << " in\n" << listing;
    // A: is the whole partition: its free space ("NNNNNK Byte 使用可能"), in K, is
    // the drive's data less what the file system and the files take.
    const size_t label = listing.find("K Byte \x8E\x67\x97\x70\x89\xC2\x94\x5C");
    ASSERT_NE(label, std::string::npos) << listing;
    size_t digits = label;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(listing[digits - 1]))) --digits;
    ASSERT_LT(digits, label) << listing;
    const uint64_t free_k = std::stoull(listing.substr(digits, label - digits));
    const uint64_t drive_k = type.data_sectors() * uint64_t(Sasi::kSectorSize) / 1024;
    EXPECT_GT(free_k, drive_k * 95 / 100) << listing;
    EXPECT_LT(free_k, drive_k) << listing;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SasiInstall, ::testing::Range(size_t(0), Sasi::kDriveTypes.size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "Drive" + std::to_string(std::stoi(Sasi::kDriveTypes[info.param].name)) + "MB";
                         });

}  // namespace
}  // namespace mivoda
