// A state file saved by an earlier release (tests/state/data) loads and runs on in
// this one: the busy test program, saved after 600 frames with a blank floppy in
// drive 0. States people keep must not be orphaned by a later change of any
// component's fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/bus.h"
#include "devices/floppy_image.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::read_file;
using test::run_headless;
using test::shell_quote;
using test::TempDir;

// Where the release saved the state from: the state names this image, so the test
// puts the same blank disk back there (the same bytes whoever writes it, so runs
// side by side agree; written beside it and renamed into place).
const std::filesystem::path kImageDir = "/tmp/mivoda-state-v2";
const std::filesystem::path kImage = kImageDir / "disk.xdf";

void recreate_saved_image() {
    std::error_code ec;
    std::filesystem::create_directories(kImageDir, ec);
    const std::filesystem::path temp = kImageDir / ("disk.xdf." + std::to_string(::getpid()));
    test::write_file(temp, std::vector<uint8_t>(kRawImageSize, 0xE5));
    std::filesystem::rename(temp, kImage, ec);
    ASSERT_FALSE(ec) << ec.message();
}

std::string arg(const std::filesystem::path& path) { return shell_quote(path.string()); }

TEST(ReleasedState, TheBusyProgramSavedByReleaseTwoLoadsAndRunsOn) {
    recreate_saved_image();
    TempDir dir;
    std::filesystem::copy_file(test::test_program("ipl_busy"), dir / "iplrom.dat");
    test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
    test::write_text(dir / "tobrane.ini", "[Tobrane]\r\nFrameRate=1\r\n");
    const std::filesystem::path state = std::filesystem::path(MIVODA_TEST_SOURCES) / "state/data/busy-v2.mvs";

    std::string err;
    // --answer yes: the test program may have changed since, which only changes the
    // IPL ROM's CRC; the state must load all the same.
    ASSERT_EQ(run_headless("--dir " + arg(dir.path()) + " --answer yes --load-state " + arg(state) +
                               " --frames 300 --dump-ram 0x1000:64:" + arg(dir / "after.ram"),
                           nullptr, &err),
              0)
        << err;
    // The image it names went back in without a word.
    EXPECT_EQ(err.find("エラー"), std::string::npos) << err;

    // Saved at frame 600 with 600 frames counted, 74 Mercury restarts: the program
    // goes on counting from there without an unexpected exception.
    const std::vector<uint8_t> ram = read_file(dir / "after.ram");
    ASSERT_EQ(ram.size(), 64u);
    EXPECT_EQ(test::be32(ram, 0x00), 0x42555359u);  // 'BUSY'
    EXPECT_EQ(test::be32(ram, 0x04), 900u);         // frames
    EXPECT_GT(test::be32(ram, 0x08), 0x45Au);       // Timer C interrupts
    EXPECT_GT(test::be32(ram, 0x1C), 0x4Au);        // Mercury restarts
    EXPECT_EQ(test::be32(ram, 0x20), 0u);           // unexpected exceptions
}

}  // namespace
}  // namespace mivoda
