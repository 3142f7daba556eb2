// Real software: Human68k runs a program of ours that plays a square wave through
// the IOCS (_ADPCMOUT, trap #15), and the headless runner's WAV must hold it at
// the rate, on the sides, at the level and for the time the program asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

#include "sound/mixer.h"
#include "support/human68k.h"
#include "support/spectrum.h"
#include "support/test_support.h"
#include "wav_analysis.h"

namespace mivoda {
namespace {

// The program's wave: 8000 bytes, the predictor swinging between its limits once
// every 40 nibbles.
constexpr double kNibbles = 16000;
constexpr double kNibblesPerPeriod = 40;
constexpr uint32_t kOutputRate = 44100;
// The predictor's limits at the default PCM_Volume 12 (times 8).
constexpr int kHigh = 2047 * 8, kLow = -2048 * 8;
// The wave's edges step by far more than the board's coupling moves a frame.
constexpr int kEdgeStep = 200;

struct Playback {
    std::string report;  // what the program printed
    std::optional<test::Wav> wav;
};

// Boots Human68k with AUTOEXEC running X_ADPCM RATE PAN; records the sound unless
// `record` is off.
Playback play(int rate_code, int pan, bool record) {
    Playback run;
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nSampleRate=" + std::to_string(kOutputRate) + "\n");
    const auto image = dir / "boot.xdf";
    const std::string command = "X_ADPCM " + std::to_string(rate_code) + " " + std::to_string(pan) + " > OUT.TXT";
    std::string error;
    EXPECT_TRUE(test::make_boot_floppy(image, {{test::x_program("x_adpcm")}, command, ""}, &error)) << error;
    std::string arguments = "--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                            test::shell_quote(image.string()) + " --frames 600";
    if (record) arguments += " --audio-out " + test::shell_quote((dir / "a.wav").string());
    EXPECT_EQ(test::run_headless(arguments, nullptr, &error), 0) << error;
    run.report = test::read_floppy_file(image, "OUT.TXT").value_or("");
    if (record) run.wav = test::read_wav(dir / "a.wav");
    return run;
}

// What the program measured: the time the sound took in hundredths of a second,
// and how many times it polled the IOCS meanwhile; -1 when it did not say.
struct Report {
    int time = -1, polls = -1;
};
Report parse(const std::string& report) {
    Report r;
    const size_t at = report.find("x_adpcm done ");
    if (at == std::string::npos || std::sscanf(report.c_str() + at, "x_adpcm done %d %d", &r.time, &r.polls) != 2)
        return Report{};
    return r;
}

using AdpcmProgram = test::Human68kTest;

TEST_F(AdpcmProgram, IocsPlaysAtTheRateAndOnTheSidesAsked) {
    struct Case {
        int rate_code, pan;
        double sample_rate;
        bool left, right;
    };
    // Mode 1 leaves port C's left-off bit set and clears the right one; mode 2 the
    // other way round. The two lowest rates take the 4 MHz clock from the OPM's CT1.
    const Case cases[] = {
        {4, 3, 15625.0, true, true},      {3, 1, 125000.0 / 12, false, true}, {2, 2, 7812.5, true, false},
        {1, 3, 62500.0 / 12, true, true}, {0, 3, 3906.25, true, true},        {4, 0, 15625.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate_code) + " pan " + std::to_string(c.pan));
        const Playback run = play(c.rate_code, c.pan, true);
        const double seconds = kNibbles / c.sample_rate;
        // The DMA ran at the ADPCM's pace: the guest's own clock saw it take that long.
        EXPECT_NEAR(parse(run.report).time, seconds * 100, 2) << run.report;
        ASSERT_TRUE(run.wav.has_value());
        ASSERT_EQ(run.wav->sample_rate, kOutputRate);
        for (const bool left : {true, false}) {
            SCOPED_TRACE(left ? "left" : "right");
            const std::vector<int16_t>& s = left ? run.wav->left : run.wav->right;
            const test::Span span = test::stepping_span(s, kEdgeStep);
            if (!(left ? c.left : c.right)) {
                for (int16_t v : s) ASSERT_EQ(v, 0);
                continue;
            }
            EXPECT_NEAR(double(span.size()), seconds * kOutputRate, 0.01 * seconds * kOutputRate);
            // The board's coupling lets the square wave through with its flat tops
            // sloping: once it has settled (a fifth of a second, five of its time
            // constants), each half starts beyond the chip's level by as much as
            // the last half's slope took away, 2 A / (1 + e^(-h / tau)) - A for a
            // half of h seconds.
            int16_t lowest = 0, highest = 0;
            for (size_t i = span.begin + kOutputRate / 5; i < span.end; ++i) {
                lowest = std::min(lowest, s[i]);
                highest = std::max(highest, s[i]);
            }
            const double half = kNibblesPerPeriod / 2 / c.sample_rate;
            const double overshoot = 2.0 / (1.0 + std::exp(-2 * std::numbers::pi * AcCoupling::kCornerHz * half)) - 1.0;
            EXPECT_NEAR(highest, kHigh * (1 + overshoot), kHigh * 0.01);
            EXPECT_NEAR(lowest, kLow * (1 + overshoot), kHigh * 0.01);
            EXPECT_GT(test::ac_rms(s, span), 0.9 * kHigh);
            // The wave ends on the chip's lowest level, which the chip holds; the
            // output has dropped back to within 100 of zero half a second later.
            ASSERT_GT(s.size(), span.end + kOutputRate / 2);
            EXPECT_LT(s[span.end], kLow / 2) << "the end of the wave";
            for (size_t i = span.end + kOutputRate / 2; i < s.size(); ++i)
                ASSERT_LT(std::abs(s[i]), 100) << (i - span.end) << " frames after the end";
            const double pitch = c.sample_rate / kNibblesPerPeriod;
            EXPECT_NEAR(test::peak_frequency(s, span.begin, span.end, kOutputRate, 50, 1000), pitch, 1.0);
        }
    }
}

// With nothing recorded no sample is made, yet the guest must not be able to tell:
// the same run, down to the number of times it polled the IOCS. (The host's clock
// reaches the guest through the RTC at boot, which can move a run by a few polls;
// a ring that drained differently moves it by hundreds.)
TEST_F(AdpcmProgram, TheGuestSeesTheSameWithOrWithoutARecording) {
    const Report heard = parse(play(4, 3, true).report);
    const Report unheard = parse(play(4, 3, false).report);
    ASSERT_GT(heard.polls, 0);
    EXPECT_NEAR(heard.polls, unheard.polls, heard.polls / 2000);
    EXPECT_NEAR(heard.time, unheard.time, 1);
}

}  // namespace
}  // namespace mivoda
