// The ADPCM's status bit as software that waits for the end of a sample sees it:
// a DMA-driven sample at each rate, polled at E92001 until bit 7 says the chip
// stopped. The frames counted meanwhile must be the sample's length at its rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint8_t kStoppedBit = 0x80;

// What ipl_adpcm_status left at 0x1000, and the run's CPU cycles.
struct StatusRun {
    uint32_t frames = 0, polls = 0, completions = 0, unexpected = 0;
    uint8_t first = 0, after = 0, before = 0;
    bool finished = false;
    double frame_seconds = 0;  // the emulated frame's length in this run
};

StatusRun run_status_program(uint32_t length, uint8_t port_c, bool ct1, int frames) {
    std::vector<uint8_t> image = test::read_file(test::test_program("ipl_adpcm_status"));
    EXPECT_EQ(image.size(), 0x20000u);
    constexpr size_t kParams = 0x800;
    for (int i = 0; i < 4; ++i) image[kParams + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    image[kParams + 4] = port_c;
    image[kParams + 5] = ct1 ? 1 : 0;
    test::TempDir dir;
    test::write_file(dir / "iplrom.dat", image);
    test::write_file(dir / "cgrom.dat", {});
    std::string out, err;
    const int status =
        test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames " +
                              std::to_string(frames) + " --stats --dump-ram 0x1000:24:" + (dir / "r.bin").string(),
                          &out, &err);
    EXPECT_EQ(status, 0) << err;
    StatusRun run;
    const std::vector<uint8_t> r = test::read_file(dir / "r.bin");
    if (r.size() != 24) return run;
    run.frames = test::be32(r, 0);
    run.polls = test::be32(r, 4);
    run.first = r[8];
    run.after = r[9];
    run.before = r[10];
    run.completions = test::be32(r, 12);
    run.unexpected = test::be32(r, 16);
    run.finished = test::be32(r, 20) == 0x41445043;  // 'ADPC'
    // At 10 MHz a cycle is 100 ns of emulated time.
    const size_t at = out.find("cycles=");
    if (at != std::string::npos) run.frame_seconds = double(std::stoull(out.substr(at + 7))) * 100e-9 / frames;
    return run;
}

TEST(AdpcmStatus, BitSevenIsClearForTheSamplesLengthAtItsRate) {
    struct Case {
        uint32_t length;  // bytes: two samples each
        uint8_t port_c;   // the divider bits
        bool ct1;         // the 4 MHz clock
        double clock, divider;
    };
    const Case cases[] = {
        {39000, 0x08, false, 8e6, 512}, {26000, 0x04, false, 8e6, 768}, {10000, 0x00, false, 8e6, 1024},
        {5000, 0x00, true, 4e6, 1024},  {12000, 0x08, true, 4e6, 512},  {52000, 0x0C, false, 8e6, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes at " << c.clock / c.divider << " Hz");
        const double seconds = 2.0 * c.length / (c.clock / c.divider);
        // Enough frames at any frame rate the CRTC allows after reset, and some left.
        const StatusRun run = run_status_program(c.length, c.port_c, c.ct1, int(seconds * 64) + 30);
        ASSERT_TRUE(run.finished) << "the chip never read as stopped";
        EXPECT_EQ(run.unexpected, 0u);
        EXPECT_EQ(run.completions, 1u) << "the block ended once";
        EXPECT_TRUE(run.before & kStoppedBit) << "before the start: " << int(run.before);
        EXPECT_FALSE(run.first & kStoppedBit) << "just started: " << int(run.first);
        EXPECT_TRUE(run.after & kStoppedBit) << "stopped: " << int(run.after);
        // The other bits read the same playing or not.
        EXPECT_EQ(run.first & ~kStoppedBit, run.after & ~kStoppedBit);
        EXPECT_GT(run.polls, 1000u) << "it read playing until the end";
        // The program starts just after a V-DISP interrupt and the chip stops when
        // the last byte has gone: floor(seconds / frame) interrupts come between.
        ASSERT_GT(run.frame_seconds, 0.0);
        const double expected = seconds / run.frame_seconds;
        EXPECT_NEAR(double(run.frames), expected - 0.5, 1.0) << "expected about " << expected;
        RecordProperty("frames_" + std::to_string(c.length), std::to_string(run.frames));
    }
}

using AdpcmStatusProgram = test::Human68kTest;

// The IOCS driver plays the sample and stops the chip at the end of its block; the
// program watches E92001 itself, as a self-checking timing test does.
TEST_F(AdpcmStatusProgram, TheIocsDriversSampleReadsPlayingUntilItsEnd) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const auto image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(
        test::make_boot_floppy(image, {{test::x_program("x_adpcm_status")}, "X_ADPCM_STATUS > OUT.TXT", ""}, &error))
        << error;
    ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                     test::shell_quote(image.string()) + " --frames 900",
                                 nullptr, &error),
              0)
        << error;
    const std::string report = test::read_floppy_file(image, "OUT.TXT").value_or("");
    int frames = -1, time = -1, first = -1, after = -1;
    const size_t at = report.find("x_adpcm_status ");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "x_adpcm_status %d %d %d %d", &frames, &time, &first, &after), 4)
        << report;
    EXPECT_FALSE(first & kStoppedBit) << first;
    EXPECT_TRUE(after & kStoppedBit) << after;
    // 39,000 bytes at 15,625 Hz: 4.992 s by the machine's own clock, and as many
    // frames as the display showed in that time (55 to 62 a second in any mode).
    EXPECT_NEAR(time, 499, 2) << report;
    EXPECT_GE(frames, int(4.99 * 55)) << report;
    EXPECT_LE(frames, int(4.99 * 62) + 1) << report;
    RecordProperty("frames", std::to_string(frames));
}

}  // namespace
}  // namespace mivoda
