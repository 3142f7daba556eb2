// Save states and reproducible runs through the headless runner: a run that saves
// half way and a run that loads that state end on the same picture, memory and
// sound, with the busy test program and with Human68k; --rtc starts the clock at a
// given time and runs it on emulated time; bad options and refused states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bus.h"
#include "machine/save_state.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::read_file;
using test::run_headless;
using test::shell_quote;
using test::TempDir;

constexpr const char* kClock = "2024-01-02 03:04:05";
constexpr size_t kWavHeader = 44;

std::string arg(const std::filesystem::path& path) { return shell_quote(path.string()); }

// The samples of a WAV file, without its header.
std::vector<uint8_t> samples(const std::filesystem::path& wav) {
    std::vector<uint8_t> bytes = read_file(wav);
    EXPECT_GT(bytes.size(), kWavHeader);
    return std::vector<uint8_t>(bytes.begin() + long(std::min(bytes.size(), kWavHeader)), bytes.end());
}

bool audible(const std::vector<uint8_t>& pcm) {
    return std::any_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b != 0; });
}

// Run A: `total` frames on a given clock, saving after `saved_at`; run B: that
// state, then the rest. The screenshot, the memory and the sound of B's frames are
// A's last ones.
void expect_load_continues_the_run(const std::filesystem::path& dir, const std::string& machine_args, int saved_at,
                                   int total) {
    const std::filesystem::path state = dir / "half.mvs";
    const std::string common = " --dir " + arg(dir) + " --dump-ram 0:0xC00000:";
    std::string err;
    // Only run A is given the clock: B's comes with the state.
    ASSERT_EQ(run_headless(machine_args + " --rtc " + shell_quote(kClock) + " --frames " + std::to_string(total) +
                               " --save-state " + arg(state) + " --save-state-at " + std::to_string(saved_at) + common +
                               arg(dir / "a.ram") + " --screenshot " + arg(dir / "a.png") + " --audio-out " +
                               arg(dir / "a.wav"),
                           nullptr, &err),
              0)
        << err;
    ASSERT_EQ(run_headless("--load-state " + arg(state) + " --frames " + std::to_string(total - saved_at) + common +
                               arg(dir / "b.ram") + " --screenshot " + arg(dir / "b.png") + " --audio-out " +
                               arg(dir / "b.wav"),
                           nullptr, &err),
              0)
        << err;
    EXPECT_TRUE(read_file(dir / "a.ram") == read_file(dir / "b.ram"));
    EXPECT_EQ(read_file(dir / "a.png"), read_file(dir / "b.png"));
    const std::vector<uint8_t> a = samples(dir / "a.wav"), b = samples(dir / "b.wav");
    ASSERT_GT(a.size(), b.size());
    EXPECT_TRUE(audible(b));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.end() - long(b.size()))) << "the sound after the load differs";
}

class HeadlessState : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::test_program("ipl_busy"), dir / "iplrom.dat");
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        // Every frame composed, so the last picture is the last frame's.
        test::write_text(dir / "tobrane.ini", "[Tobrane]\r\nFrameRate=1\r\n");
    }
    uint32_t ram_long(const std::string& name, uint32_t at) {
        const std::vector<uint8_t> ram = read_file(dir / name);
        EXPECT_GE(ram.size(), at + 4);
        return ram.size() >= at + 4 ? test::be32(ram, at) : 0;
    }
    TempDir dir;
};

TEST_F(HeadlessState, ALoadedStateRunsOnAsTheSavedRunDid) {
    expect_load_continues_the_run(dir.path(), "", 600, 1200);
    // The program ran all along: every frame counted, its sound restarted.
    EXPECT_EQ(ram_long("b.ram", 0x1004), 1200u);
    EXPECT_GT(ram_long("b.ram", 0x101C), 100u);
}

TEST_F(HeadlessState, TheClockStartsAtTheGivenTimeAndFollowsEmulatedTime) {
    struct Case {
        const char* start;
        int frames;
        uint16_t seconds;  // tens, units, as the program records them
    };
    // A frame at 31 kHz lasts 18.03 ms.
    const Case cases[] = {
        {"2024-01-02 03:04:05", 30, 0x0005},   // 0.54 s
        {"2024-01-02 03:04:05", 120, 0x0007},  // 2.16 s
        {"1999-12-31 23:59:59", 120, 0x0001},  // into the next year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" + ") + std::to_string(c.frames));
        for (const char* run : {"r1.ram", "r2.ram"}) {
            ASSERT_EQ(run_headless("--dir " + arg(dir.path()) + " --rtc " + shell_quote(c.start) + " --frames " +
                                   std::to_string(c.frames) + " --dump-ram 0:0x2000:" + arg(dir / run)),
                      0);
        }
        EXPECT_EQ(ram_long("r1.ram", 0x1018) & 0xFFFF, c.seconds);
        // With the clock fixed, two runs are the same run.
        EXPECT_EQ(read_file(dir / "r1.ram"), read_file(dir / "r2.ram"));
    }
}

TEST_F(HeadlessState, BadClockAndStateOptionsAreUsageErrors) {
    const char* cases[] = {
        // clang-format off
        "--rtc '2024-13-01 00:00:00'", "--rtc '2023-02-29 12:00:00'", "--rtc '1979-12-31 23:59:59'",
        "--rtc '2080-01-01 00:00:00'", "--rtc '2024-01-01T00:00:00'", "--rtc '2024-1-1 0:0:0'",
        "--rtc '2024-01-01 24:00:00'", "--rtc ''", "--save-state-at 5", "--save-state x.mvs --save-state-at 0",
        "--save-state x.mvs --save-state-at 61 --frames 60", "--load-state",
        // clang-format on
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        std::string err;
        EXPECT_EQ(run_headless("--dir " + arg(dir.path()) + " " + c, nullptr, &err), 2);
        EXPECT_NE(err.find("usage:"), std::string::npos);
    }
    EXPECT_EQ(run_headless("--dir " + arg(dir.path()) + " --frames 1 --rtc '2024-02-29 23:59:59'"), 0);
}

TEST_F(HeadlessState, ARefusedStateEndsTheRunBeforeItsFirstFrame) {
    // The magic and the version, then the file ends.
    std::vector<uint8_t> bad(kStateMagic, kStateMagic + sizeof kStateMagic);
    for (int i = 0; i < 4; ++i) bad.push_back(uint8_t(kStateFormatVersion >> (8 * i)));
    bad.push_back(9);
    test::write_file(dir / "bad.mvs", bad);
    std::string err;
    EXPECT_EQ(run_headless("--dir " + arg(dir.path()) + " --load-state " + arg(dir / "bad.mvs") + " --screenshot " +
                               arg(dir / "shot.png"),
                           nullptr, &err),
              1);
    EXPECT_NE(err.find(std::string("Mivoda error: ") + kMsgStateDamaged.english), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
}

TEST_F(HeadlessState, AStateSavedWithoutFramesIsTheMachineAsStartUpLeftIt) {
    ASSERT_EQ(run_headless("--dir " + arg(dir.path()) + " --frames 0 --rtc " + shell_quote(kClock) + " --save-state " +
                           arg(dir / "start.mvs")),
              0);
    // Loading it and saving again at once gives the same file.
    ASSERT_EQ(run_headless("--dir " + arg(dir.path()) + " --frames 0 --rtc " + shell_quote(kClock) + " --load-state " +
                           arg(dir / "start.mvs") + " --save-state " + arg(dir / "again.mvs")),
              0);
    EXPECT_EQ(read_file(dir / "start.mvs"), read_file(dir / "again.mvs"));
}

TEST(HeadlessStateHuman68k, ALoadedStateRunsOnAsTheSavedRunDid) {
    if (!test::human68k_available()) GTEST_SKIP() << "no Human68k in ../shared";
    TempDir dir;
    test::install_ipl_rom(dir.path());
    test::write_text(dir / "tobrane.ini", "[Tobrane]\r\nFrameRate=1\r\n");
    const std::filesystem::path floppy = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(floppy, {{test::x_program("x_adpcm_fm")}, "X_ADPCM_FM", ""}, &error)) << error;
    // Human68k is up after about 1,000 frames; then FM and ADPCM play throughout.
    expect_load_continues_the_run(dir.path(), "--fdd0 " + arg(floppy), 1800, 2400);
}

}  // namespace
}  // namespace mivoda
