// The frame scheduler: line arithmetic, frame skip, pacing and the speed display,
// and on the whole machine the lines and rates at which the timing interrupts arrive.
#include <gtest/gtest.h>

#include <memory>

#include "core/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(SchedulerArithmetic, CyclesPerLineByClockMode) {
    struct Case {
        uint16_t c;
        int mode;
        int32_t expected;
    };
    const Case cases[] = {
        {317, 0, 317}, {317, 1, 507}, {317, 2, 760}, {625, 0, 625}, {625, 1, 1000},
        {625, 2, 1500}, {318, 1, 508}, {0, 2, 0},    {65535, 2, 157284},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scheduler::cycles_per_line(c.c, c.mode), c.expected) << c.c << " mode " << c.mode;
    // A frame of 567 lines at 317 cycles.
    EXPECT_EQ(567 * Scheduler::cycles_per_line(317, 1), 287469);
    EXPECT_EQ(567 * Scheduler::cycles_per_line(317, 2), 430920);
}

TEST(SchedulerArithmetic, DeviceTimeKeepsRealTimeAtEveryClock) {
    struct Case {
        int32_t budget, left;
        uint32_t mhz, expected;
    };
    const Case cases[] = {
        {318, 0, 10, 318},    // exactly spent
        {318, -6, 10, 324},   // the overshoot counts
        {508, 0, 16, 317},    // 10 x 508 / 16
        {760, -4, 24, 318},   // 10 x 764 / 24
        {1500, 0, 24, 625},
    };
    for (const Case& c : cases) EXPECT_EQ(Scheduler::device_time(c.budget, c.left, c.mhz), c.expected);
}

TEST(SchedulerArithmetic, VdispRequestLine) {
    struct Case {
        uint8_t aer;
        uint32_t start, end, total, expected;
    };
    const Case cases[] = {
        {0x06, 40, 552, 567, 566},  // falling edge inside the frame: the last line
        {0x06, 40, 600, 567, 33},   // past the end: wraps into the next frame
        {0x06, 40, 567, 567, 0},
        {0x16, 40, 552, 567, 40},   // rising edge: the display start
        {0x10, 0, 0, 260, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scheduler::vdisp_request_line(c.aer, c.start, c.end, c.total), c.expected)
            << "aer " << int(c.aer) << " end " << c.end;
}

TEST(SchedulerSpeed, TitleFormat) {
    EXPECT_EQ(Scheduler::speed_title(55, 9873), "Mivoda v" MIVODA_VERSION " - 55 fps /  9.873 MHz");
    EXPECT_EQ(Scheduler::speed_title(60, 24005), "Mivoda v" MIVODA_VERSION " - 60 fps / 24.005 MHz");
    EXPECT_EQ(Scheduler::speed_title(0, 100), "Mivoda v" MIVODA_VERSION " - 0 fps /  0.100 MHz");
}

class SchedulerMachine : public test::MachineTest {
protected:
    void SetUp() override {
        // The CPU runs zero words (ORI.B #0,D0) with interrupts masked.
        m->full_reset();
    }
};

TEST_F(SchedulerMachine, FixedFrameSkipDrawsOneInN) {
    for (uint8_t n : {1, 2, 3, 4, 5, 6, 8}) {
        m->settings.FrameRate = n;
        m->scheduler.skip_counter = 0;
        std::string pattern;
        for (int f = 0; f < 2 * n; ++f) {
            m->run_frame();
            pattern += m->scheduler.last_frame_drawn ? 'D' : '.';
        }
        std::string expected;
        for (int f = 1; f <= 2 * n; ++f) expected += (f % n == 0) ? 'D' : '.';
        EXPECT_EQ(pattern, expected) << "setting " << int(n);
    }
}

TEST_F(SchedulerMachine, AutomaticSkipClimbsAndComesDown) {
    Scheduler& s = m->scheduler;
    m->settings.FrameRate = 7;
    // A host that sustains half the 10 MHz target: up by three per tick, to 15.
    s.speed_history = {5000, 5000, 5000, 5000};
    std::vector<int> divisors;
    for (int tick = 0; tick < 6; ++tick) {
        s.auto_skip_evaluated = false;
        m->run_frame();
        divisors.push_back(s.auto_skip_divisor);
    }
    EXPECT_EQ(divisors, (std::vector<int>{4, 7, 10, 13, 15, 15}));
    // Fast again: the newest measurement alone brings it down by one, all three by three.
    s.speed_history = {12000, 5000, 5000, 5000};
    s.auto_skip_evaluated = false;
    m->run_frame();
    EXPECT_EQ(s.auto_skip_divisor, 14);
    s.speed_history = {12000, 12000, 12000, 5000};
    s.auto_skip_evaluated = false;
    m->run_frame();
    EXPECT_EQ(s.auto_skip_divisor, 11);
    // Only once per speed tick.
    m->run_frame();
    EXPECT_EQ(s.auto_skip_divisor, 11);
    s.speed_history = {12000, 12000, 12000, 12000};
    for (int i = 0; i < 5; ++i) {
        s.auto_skip_evaluated = false;
        m->run_frame();
    }
    EXPECT_EQ(s.auto_skip_divisor, 1);
}

TEST_F(SchedulerMachine, PacingCreditsWholePeriodsAndCarriesTheRest) {
    Scheduler& s = m->scheduler;
    s.pacing_start(1000);
    EXPECT_EQ(s.pacing_poll(1015), 0);
    EXPECT_EQ(s.pacing_poll(1016), 1);
    EXPECT_EQ(s.pacing_poll(1050), 3);  // 1016 + 2 x 16 = 1048, 2 ms carried
    s.pacing_set_pending(0);
    EXPECT_EQ(s.pacing_poll(1063), 0);
    EXPECT_EQ(s.pacing_poll(1064), 1);
    EXPECT_EQ(s.pacing_reference, 1064u);
    // 31 kHz modes: 18 ms periods.
    m->bus.write8(0xE80029, 0x10);
    s.pacing_start(0);
    EXPECT_EQ(s.pacing_poll(35), 1);
    EXPECT_EQ(s.pacing_poll(36), 2);
}

TEST_F(SchedulerMachine, SpeedTickMeasuresAndTitlesEverySecondTick) {
    Scheduler& s = m->scheduler;
    s.last_speed_tick_ms = 1000;
    s.cycle_total = 5000000;
    m->display.presented_frames = 30;
    s.speed_tick(1500);
    EXPECT_EQ(s.speed_history[0], 10000u);
    EXPECT_TRUE(rec.title.empty());  // the first title comes on the second tick
    s.cycle_total = 4936500;
    s.speed_tick(2000);
    EXPECT_EQ(s.speed_history[0], 9873u);
    EXPECT_EQ(s.speed_history[1], 10000u);
    EXPECT_EQ(rec.title, "Mivoda v" MIVODA_VERSION " - 30 fps /  9.873 MHz");
    EXPECT_EQ(m->display.presented_frames, 0);
    // Same millisecond: nothing to measure, no division by zero.
    s.speed_tick(2000);
    EXPECT_EQ(s.speed_history[0], 9873u);
}

TEST_F(SchedulerMachine, FrameRunsEveryLineAndCountsCycles) {
    const uint64_t before = m->cycles_run;
    m->run_frame();
    // 567 lines of 318 cycles; each line may overshoot by less than one instruction.
    const uint64_t ran = m->cycles_run - before;
    EXPECT_GE(ran, 567u * 318u);
    EXPECT_LT(ran, 567u * (318u + 40u));
    EXPECT_EQ(m->crtc.current_line, 566u);
}

TEST_F(SchedulerMachine, NoLinesWhenVTotalIsZero) {
    m->crtc.v_total = 0;
    const uint64_t before = m->cycles_run;
    const uint16_t presented = m->display.presented_frames;
    m->settings.FrameRate = 1;
    m->compositor.frame_drawn = true;  // something to show
    m->run_frame();
    EXPECT_EQ(m->cycles_run, before);
    EXPECT_EQ(m->display.presented_frames, presented + 1);  // the end-of-frame steps still run
}

// ---- the whole machine ----

struct ProgramRun {
    std::vector<uint8_t> result;
    uint64_t cycles = 0;
};

ProgramRun run_program(std::vector<uint8_t> image, int frames, uint32_t result_length,
                       const std::string& clock = "0") {
    TempDir dir;
    write_file(dir / "iplrom.dat", image);
    write_file(dir / "cgrom.dat", {});
    std::string out, err;
    int status = test::run_command(std::string(MIVODA_HEADLESS) + " --dir " + dir.path().string() + " --frames " +
                                       std::to_string(frames) + " --clock " + clock + " --stats --dump-ram 0x1000:" +
                                       std::to_string(result_length) + ":" + (dir / "r.bin").string(),
                                   &out, &err);
    EXPECT_EQ(status, 0) << err;
    ProgramRun run;
    run.result = read_file(dir / "r.bin");
    size_t at = out.find("cycles=");
    if (at != std::string::npos) run.cycles = std::stoull(out.substr(at + 7));
    return run;
}

TEST(SchedulerProgram, TimerAndVdispInterruptRates) {
    for (const char* clock : {"0", "2"}) {
        const int frames = 60;
        ProgramRun run = run_program(read_file(test::test_program("ipl_timing")), frames, 20, clock);
        ASSERT_EQ(run.result.size(), 20u);
        ASSERT_EQ(be32(run.result, 0), 0x54494D45u) << "the program did not run";
        EXPECT_EQ(be32(run.result, 16), 0u) << "unexpected exceptions";
        // One V-DISP edge per frame.
        EXPECT_EQ(be32(run.result, 4), uint32_t(frames)) << clock;
        // Timer C every 10 ms of device time: 60 frames of 567 lines of about 318
        // cycles at 10 MHz are about 1.08 s, whatever the CPU clock.
        const double seconds = frames * 567 * 318 * 100e-9;
        const double expected = seconds / 0.010;
        EXPECT_NEAR(double(be32(run.result, 8)), expected, expected * 0.05) << clock;
        EXPECT_GT(be32(run.result, 12), 1000u) << "the main loop ran";
    }
}

TEST(SchedulerProgram, TimingInterruptsArriveAtTheirLines) {
    struct Case {
        const char* what;
        uint8_t aer;
        uint16_t r06, r07, r09;
        uint32_t lines_from_raster_to_vdisp;
    };
    const Case cases[] = {
        // V-DISP on the last line (566); raster at the start of line 10.
        {"falling edge, raster before the line", 0x06, 40, 552, 10, 556},
        // R07 past the frame: V-DISP at line 600 - 567 = 33.
        {"falling edge wraps", 0x06, 40, 600, 10, 23},
        // Rising edge: V-DISP at R06.
        {"rising edge", 0x16, 40, 552, 10, 30},
        // Raster after its line has run: taken at the start of the next one.
        {"raster after the line", 0x46, 40, 552, 10, 555},
    };
    std::vector<uint8_t> image = read_file(test::test_program("ipl_lines"));
    ASSERT_EQ(image.size(), 0x20000u);
    for (const Case& c : cases) {
        image[0x100] = c.aer;
        image[0x102] = uint8_t(c.r06 >> 8);
        image[0x103] = uint8_t(c.r06);
        image[0x104] = uint8_t(c.r07 >> 8);
        image[0x105] = uint8_t(c.r07);
        image[0x106] = uint8_t(c.r09 >> 8);
        image[0x107] = uint8_t(c.r09);
        ProgramRun run = run_program(image, 10, 24);
        ASSERT_EQ(run.result.size(), 24u);
        ASSERT_EQ(be32(run.result, 0), 0x4C494E45u) << c.what;
        EXPECT_EQ(be32(run.result, 20), 0u) << c.what << ": unexpected exceptions";
        EXPECT_GE(be32(run.result, 12), 9u) << c.what;
        EXPECT_GE(be32(run.result, 16), 9u) << c.what;
        const int64_t diff = int64_t(be32(run.result, 4)) - int64_t(be32(run.result, 8));
        EXPECT_EQ(uint32_t(((diff % 567) + 567) % 567), c.lines_from_raster_to_vdisp) << c.what;
    }
}

}  // namespace
}  // namespace mivoda
