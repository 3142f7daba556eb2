// The frame scheduler: line arithmetic, frame skip, pacing and the speed display,
// and on the whole machine the lines and rates at which the timing interrupts arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::be32;
using test::read_file;
using test::TempDir;
using test::write_file;

// ---- What the hardware fixes, and what follows from it ----
//
// The CRTC's frame lasts the same whatever R04 (the vertical total) says:
// 162,700 periods of the 10 MHz clock (100 ns each) in the 15 kHz modes and
// 180,300 with R20's HF bit set (the 31 kHz modes), 16.27 ms and 18.03 ms. A line
// is R04's share of that in whole periods. A CPU clock of f MHz gives f / 10
// cycles in each period, so a line's budget is the whole cycles that fit in it.
// Device time is counted in those 100 ns periods at every CPU clock.
constexpr uint32_t kFramePeriods15kHz = 162700;
constexpr uint32_t kFramePeriods31kHz = 180300;
constexpr uint32_t kPeriodsPerMs = 10000;

// The CRTC as the guest programs it: R04 and R20's HF bit.
struct CrtcTiming {
    uint16_t r04;
    bool hf;
};
constexpr uint32_t line_periods(const CrtcTiming& t) {
    return (t.hf ? kFramePeriods31kHz : kFramePeriods15kHz) / t.r04;
}
constexpr uint32_t whole_cycles(uint32_t periods, uint32_t mhz) { return uint32_t(uint64_t(periods) * mhz / 10); }

// The clock modes (XVIMode) and the CPU clock each one selects.
struct ClockMode {
    int mode;
    uint32_t mhz;
};
constexpr ClockMode kClocks[] = {{0, 10}, {1, 16}, {2, 24}};

// The two common timings worked through: R04 = 567 at 31 kHz gives 317,
// 507 or 760 cycles a line and 179,739, 287,469 or 430,920 a frame; R04 = 260 at
// 15 kHz gives 625, 1000 or 1500 a line.
static_assert(567 * whole_cycles(line_periods({567, true}), 10) == 179739);
static_assert(567 * whole_cycles(line_periods({567, true}), 16) == 287469);
static_assert(567 * whole_cycles(line_periods({567, true}), 24) == 430920);
static_assert(whole_cycles(line_periods({260, false}), 16) == 1000);
static_assert(whole_cycles(line_periods({260, false}), 24) == 1500);

// The CRTC before the guest programs it: 567 lines of 318 periods.
constexpr uint32_t kResetVTotal = 567;
constexpr uint32_t kResetLinePeriods = 318;

// The word addresses of R04 and R20 on the bus.
constexpr uint32_t kR04 = io_map::kCrtc.first + Crtc::high_byte(Crtc::Reg::R04);
constexpr uint32_t kR20Low = io_map::kCrtc.first + Crtc::kR20Low;

// The machine after reset runs zero words: ORI.B #0,D0, 8 cycles each, with
// interrupts masked, so a line runs over its budget by 1 to 8 cycles, and the next
// line's budget is that much shorter.
constexpr uint32_t kInstructionCycles = 8;

// Cycles a frame of `lines` lines of `budget` cycles runs: the budgets, give or
// take what the line before the frame and the frame's last line ran over.
void expect_frame_cycles(uint64_t ran, uint64_t lines, uint64_t budget) {
    EXPECT_GE(ran + kInstructionCycles, lines * budget);
    EXPECT_LE(ran, lines * budget + kInstructionCycles);
}

constexpr CrtcTiming kTimings[] = {{567, true}, {567, false}, {260, false}, {525, true}, {3, false}};

class SchedulerMachine : public test::MachineTest {
protected:
    void SetUp() override { m->full_reset(); }
    // Programs R04 and the HF bit through the bus, as the guest does.
    void program(const CrtcTiming& t) {
        m->bus.write8(kR20Low, t.hf ? Crtc::kR20HF : 0);
        m->bus.write16(kR04, t.r04);
    }
    // Runs `check` for every timing at every clock, the CRTC and the clock mode set.
    template <class Check>
    void at_every_timing_and_clock(Check check) {
        for (const CrtcTiming& t : kTimings) {
            for (const ClockMode& clock : kClocks) {
                SCOPED_TRACE(testing::Message()
                             << "R04 " << t.r04 << (t.hf ? " 31 kHz " : " 15 kHz ") << clock.mhz << " MHz");
                program(t);
                m->settings.XVIMode = uint8_t(clock.mode);
                check(t, clock);
            }
        }
    }
};

TEST_F(SchedulerMachine, CyclesPerLineByClockMode) {
    for (const ClockMode& clock : kClocks) {
        m->settings.XVIMode = uint8_t(clock.mode);
        m->run_frame();
        EXPECT_EQ(m->scheduler.line_cycles, int32_t(whole_cycles(kResetLinePeriods, clock.mhz))) << "as reset";
    }
    at_every_timing_and_clock([&](const CrtcTiming& t, const ClockMode& clock) {
        const uint32_t budget = whole_cycles(line_periods(t), clock.mhz);
        EXPECT_EQ(Scheduler::cycles_per_line(m->crtc.cycles_per_line, clock.mode), int32_t(budget));
        const uint64_t before = m->clock.cycles_run();
        m->run_frame();
        EXPECT_EQ(m->scheduler.line_cycles, int32_t(budget));
        // Every cycle run is counted once: the overruns carry from line to line.
        expect_frame_cycles(m->clock.cycles_run() - before, t.r04, budget);
    });
    // The extremes of the 16-bit line length: nothing, and no overflow.
    for (const ClockMode& clock : kClocks) {
        EXPECT_EQ(Scheduler::cycles_per_line(0, clock.mode), 0);
        EXPECT_EQ(Scheduler::cycles_per_line(65535, clock.mode), int32_t(whole_cycles(65535, clock.mhz)));
    }
}

// Device time is the time the CPU's cycles took: at f MHz, e cycles are 10 e / f
// periods of 100 ns, each cycle counted once and no fraction lost from line to
// line. So a frame lasts R04 budgets of the clock, give or take one instruction,
// and over many frames the time is exactly the cycles run.
TEST_F(SchedulerMachine, DeviceTimeKeepsRealTimeAtEveryClock) {
    constexpr int kFrames = 3;
    at_every_timing_and_clock([&](const CrtcTiming& t, const ClockMode& clock) {
        const double budget_periods = 10.0 * whole_cycles(line_periods(t), clock.mhz) / clock.mhz;
        const double instruction_periods = 10.0 * kInstructionCycles / clock.mhz;
        const uint64_t cycles_before = m->clock.cycles_run(), time_before = m->clock.now();
        for (int f = 0; f < kFrames; ++f) {
            m->run_frame();
            EXPECT_NEAR(double(m->scheduler.frame_time), t.r04 * budget_periods, instruction_periods + 1);
        }
        const uint64_t cycles = m->clock.cycles_run() - cycles_before, time = m->clock.now() - time_before;
        EXPECT_NEAR(double(time), 10.0 * double(cycles) / clock.mhz, 1.0);
    });
}

TEST(SchedulerArithmetic, VdispRequestLine) {
    struct Case {
        uint8_t aer;
        uint32_t start, end, total, expected;
    };
    const Case cases[] = {
        {0x06, 40, 552, 567, 566},                            // falling edge inside the frame: the last line
        {0x06, 40, 600, 567, 33},                             // past the end: wraps into the next frame
        {0x06, 40, 567, 567, 0},   {0x16, 40, 552, 567, 40},  // rising edge: the display start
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
    const Scheduler::SoundCounts sound{3, 12};
    EXPECT_EQ(Scheduler::speed_title(55, 10000, &sound),
              "Mivoda v" MIVODA_VERSION " - 55 fps / 10.000 MHz / sound 3 underruns, 12 overruns");
}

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

TEST_F(SchedulerMachine, DrawingOnRequestOnlyDrawsTheFramesAskedForAndKeepsTheSkipsCount) {
    m->settings.FrameRate = 3;
    Scheduler& s = m->scheduler;
    auto frames = [&](int count, std::initializer_list<int> asked) {
        std::string pattern;
        for (int f = 0; f < count; ++f) {
            if (std::find(asked.begin(), asked.end(), f) != asked.end()) s.draw_next_frame();
            m->run_frame();
            pattern += s.last_frame_drawn ? 'D' : '.';
        }
        return pattern;
    };
    s.set_draw_on_request_only(true);
    EXPECT_EQ(frames(10, {4, 5}), "....DD....");
    // Off again, the skip draws one in three where it would have all along: its count
    // went on meanwhile (after 10 frames the 12th is the next drawn).
    s.set_draw_on_request_only(false);
    EXPECT_EQ(frames(6, {}), ".D..D.");
    // Asked for, a frame is drawn with the skip too, and the skip's phase stays.
    EXPECT_EQ(frames(6, {0}), "DD..D.");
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

// A frame is due one emulated frame after the last, counted in microseconds on the
// host's millisecond clock: over many frames the host waits exactly the emulated
// time, never a whole millisecond per frame more or less.
TEST_F(SchedulerMachine, PacingFollowsTheEmulatedFrameLength) {
    Scheduler& s = m->scheduler;
    for (const CrtcTiming t : {CrtcTiming{567, true}, CrtcTiming{260, false}}) {
        SCOPED_TRACE(testing::Message() << "R04 " << t.r04);
        program(t);
        m->run_frame();
        // No sound to pace by: the period is the frame's length.
        const uint64_t period_us = (m->scheduler.frame_time + 5) / 10;
        EXPECT_EQ(s.pacing_period_us(), period_us);
        EXPECT_NEAR(double(period_us), t.r04 * line_periods(t) / 10.0, 10 * kInstructionCycles);
        constexpr uint32_t kStart = 1000;
        s.pacing_start(kStart);
        const uint32_t first_due_ms = kStart + uint32_t((period_us + 999) / 1000);
        EXPECT_EQ(s.ms_until_due(kStart), first_due_ms - kStart);
        EXPECT_EQ(s.pacing_poll(first_due_ms - 1), 0);
        EXPECT_EQ(s.pacing_poll(first_due_ms), 1);
        // A thousand frames later by the host clock, a thousand frames have been
        // credited: the fractions of a millisecond carried, none lost or gained.
        const uint32_t later_ms = kStart + uint32_t(1000 * period_us / 1000);
        EXPECT_EQ(s.pacing_poll(later_ms), 1000);
        EXPECT_EQ(s.pacing_poll(later_ms - 1 + uint32_t((period_us + 999) / 1000)), 1000);
        s.pacing_set_pending(0);
    }
}

// The host's millisecond count wraps; the pacing goes on across it.
TEST_F(SchedulerMachine, PacingAcrossTheHostClockWrap) {
    Scheduler& s = m->scheduler;
    m->run_frame();
    const uint64_t p = s.pacing_period_us();
    const uint32_t start = UINT32_MAX - 5;
    s.pacing_start(start);
    const uint32_t after_ten = start + uint32_t((10 * p + 999) / 1000);  // past the wrap
    EXPECT_EQ(s.pacing_poll(after_ten), 10);
    const uint32_t wait = s.ms_until_due(after_ten);
    EXPECT_GT(wait, 0u);
    EXPECT_LE(wait, (p + 999) / 1000);
    EXPECT_EQ(s.pacing_poll(after_ten + wait), 11);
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
    struct Case {
        const char* what;
        bool programmed;
        CrtcTiming timing;
        uint32_t cycles_per_line;
    };
    const Case cases[] = {
        {"as reset", false, {kResetVTotal, true}, kResetLinePeriods},
        {"programmed", true, {260, false}, whole_cycles(line_periods({260, false}), 10)},
        {"programmed", true, {525, true}, whole_cycles(line_periods({525, true}), 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " R04 " << c.timing.r04);
        if (c.programmed) program(c.timing);
        const uint64_t before = m->clock.cycles_run();
        m->run_frame();
        expect_frame_cycles(m->clock.cycles_run() - before, c.timing.r04, c.cycles_per_line);
        EXPECT_EQ(m->crtc.current_line, c.timing.r04 - 1u);
    }
}

TEST_F(SchedulerMachine, NoLinesWhenVTotalIsZero) {
    m->crtc.v_total = 0;
    const uint64_t before = m->clock.cycles_run();
    const uint16_t presented = m->display.presented_frames;
    m->settings.FrameRate = 1;
    m->compositor.frame_drawn = true;  // something to show
    m->run_frame();
    EXPECT_EQ(m->clock.cycles_run(), before);
    EXPECT_EQ(m->display.presented_frames, presented + 1);  // the end-of-frame steps still run
}

// ---- the whole machine ----

struct ProgramRun {
    std::vector<uint8_t> result;
    uint64_t cycles = 0;
};

ProgramRun run_program(std::vector<uint8_t> image, int frames, uint32_t result_length, const std::string& clock = "0") {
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
    for (const ClockMode& clock : {kClocks[0], kClocks[2]}) {
        SCOPED_TRACE(testing::Message() << clock.mhz << " MHz");
        const int frames = 60;
        ProgramRun run =
            run_program(read_file(test::test_program("ipl_timing")), frames, 20, std::to_string(clock.mode));
        ASSERT_EQ(run.result.size(), 20u);
        ASSERT_EQ(be32(run.result, 0), 0x54494D45u) << "the program did not run";
        EXPECT_EQ(be32(run.result, 16), 0u) << "unexpected exceptions";
        // One V-DISP edge per frame.
        EXPECT_EQ(be32(run.result, 4), uint32_t(frames));
        // The run lasted the cycles the CPU ran at its clock: at every clock the
        // frames' length on the CRTC as reset, less at most a period a line for the
        // budget's rounding, and more only by the instruction each line ends in (the
        // program's longest, 28 cycles, is under a tenth of a line).
        ASSERT_GT(run.cycles, 0u) << "no cycle count";
        const double seconds = double(run.cycles) / (clock.mhz * 1e6);
        const double line_seconds = kResetLinePeriods * 100e-9;
        EXPECT_GE(seconds, frames * kResetVTotal * (line_seconds - 100e-9));
        EXPECT_LE(seconds, frames * kResetVTotal * line_seconds * 1.1);
        // Timer C every 10 ms of device time, whatever the CPU clock.
        const double expected = seconds / 0.010;
        EXPECT_NEAR(double(be32(run.result, 8)), expected, expected * 0.05);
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
        const int64_t lines = int64_t(kResetVTotal);
        EXPECT_EQ(uint32_t(((diff % lines) + lines) % lines), c.lines_from_raster_to_vdisp) << c.what;
    }
}

}  // namespace
}  // namespace mivoda
