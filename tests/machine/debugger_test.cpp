// The debugger on the whole machine: breakpoints of every kind, the steps, the stop
// in the middle of a frame and the run that goes on from it exactly as if it had not
// stopped, and the trace file. The program is tests/programs/ipl_debug.S, whose
// routines sit at fixed addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/debugger.h"
#include "machine/machine.h"
#include "machine/save_state.h"
#include "support/debug_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using debug::BreakKind;
using debug::Breakpoint;
using debug::Register;
using debug::StopReason;

using namespace test::debug_program;

class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        install(dir.path());
        m = started();
    }

    std::unique_ptr<Machine> started() {
        auto machine = std::make_unique<Machine>(host, dir.path());
        machine->load_configuration();
        machine->settings.FrameRate = 1;
        EXPECT_TRUE(machine->start());
        return machine;
    }

    Debugger& dbg() { return m->debugger; }
    uint32_t pc() { return dbg().registers().pc; }
    uint32_t reg(Register r) { return dbg().registers().get(r); }
    uint32_t long_at(uint32_t address) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            uint8_t b = 0;
            EXPECT_TRUE(dbg().read_memory(address + i, b));
            v = v << 8 | b;
        }
        return v;
    }
    uint16_t word_at(uint32_t address) { return uint16_t(long_at(address) >> 16); }

    // Frames until the machine stops; false when it ran `frames` without stopping.
    bool run_until_stop(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            m->run_frame();
            if (dbg().paused()) return true;
        }
        return false;
    }
    // Stops at `address` (an execution breakpoint that goes again).
    void stop_at(uint32_t address) {
        const int id = dbg().add_breakpoint(Breakpoint::execution(address));
        ASSERT_GE(id, 0);
        if (dbg().paused()) dbg().resume();
        ASSERT_TRUE(run_until_stop());
        ASSERT_EQ(pc(), address);
        dbg().remove_breakpoint(id);
    }
    // A step command carried out: the machine runs until it stops again.
    void finish_step() { ASSERT_TRUE(run_until_stop()) << "the step did not end"; }

    test::RecordingHost rec;
    Host host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec};
    test::TempDir dir;
    std::unique_ptr<Machine> m;
};

// ---- Breakpoints ----

TEST_F(DebuggerTest, AnExecutionBreakpointStopsBeforeItsInstructionAndGoesOnPastIt) {
    const int id = dbg().add_breakpoint(Breakpoint::execution(kTrap0));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(run_until_stop());
    EXPECT_EQ(pc(), kTrap0);
    EXPECT_EQ(dbg().stop().reason, StopReason::kBreakpoint);
    EXPECT_EQ(dbg().stop().breakpoint, id);
    EXPECT_EQ(dbg().stop().kind, BreakKind::kExecution);
    // The round's ADDQ has run, its TRAP not yet.
    const uint32_t rounds = long_at(kLoopCount);
    EXPECT_GE(rounds, 1u);
    EXPECT_EQ(long_at(kTrapCount), rounds - 1);
    // Paused, the machine does nothing.
    m->run_frame();
    EXPECT_EQ(long_at(kLoopCount), rounds);
    // Going on, the TRAP at the breakpoint runs and the next round stops there again.
    dbg().resume();
    ASSERT_TRUE(run_until_stop());
    EXPECT_EQ(pc(), kTrap0);
    EXPECT_EQ(long_at(kLoopCount), rounds + 1);
    EXPECT_EQ(long_at(kTrapCount), rounds);
    EXPECT_EQ(dbg().hits(id), 2u);
}

// Memory, I/O and vector breakpoints stop after the step that set them off, saying
// what it was.
struct AfterStepCase {
    const char* name;
    Breakpoint breakpoint;
    uint32_t pc;  // where the machine stands then
    uint32_t address;
    uint8_t size;
    bool write;
    unsigned vector;
};
const AfterStepCase kAfterStepCases[] = {
    {"word write", Breakpoint::memory(kWord, kWord + 1, debug::kWrite), kGpipRead, kWord, 2, true, 0},
    {"word read", Breakpoint::memory(kWord, kWord + 1, debug::kRead), kAddqWord, kWord, 2, false, 0},
    {"write overlapping the range's end", Breakpoint::memory(kWord + 1, kWord + 1, debug::kWrite), kGpipRead, kWord, 2,
     true, 0},
    {"word writes only", Breakpoint::memory(kWord, kWord + 1, debug::kWrite, debug::kWord), kGpipRead, kWord, 2, true,
     0},
    {"an I/O register read", Breakpoint::io(kGpip, kGpip, debug::kRead), kBraLoop, kGpip, 1, false, 0},
    {"TRAP #0's vector", Breakpoint::vector(kTrap0Vector, kTrap0Vector), kTrap0Handler, 0, 0, false, kTrap0Vector},
    {"an interrupt's vector", Breakpoint::vector(0x40, 0x4F), kTimerHandler, 0, 0, false, kTimerVector},
};

TEST_F(DebuggerTest, AccessAndVectorBreakpointsStopAfterTheirStep) {
    for (const AfterStepCase& c : kAfterStepCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m->run_frame();  // past the program's set-up, which clears its results
        const int id = dbg().add_breakpoint(c.breakpoint);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(run_until_stop());
        const debug::Stop& s = dbg().stop();
        EXPECT_EQ(s.reason, StopReason::kBreakpoint);
        EXPECT_EQ(s.breakpoint, id);
        EXPECT_EQ(s.kind, c.breakpoint.kind);
        EXPECT_EQ(s.pc, c.pc);
        EXPECT_EQ(pc(), c.pc);
        if (c.breakpoint.kind == BreakKind::kVector) {
            EXPECT_EQ(s.vector, c.vector);
        } else {
            EXPECT_EQ(s.address, c.address);
            EXPECT_EQ(s.size, c.size);
            EXPECT_EQ(s.write, c.write);
        }
        if (c.address == kWord && c.write) {
            EXPECT_EQ(s.value, reg(Register(int(Register::kD0) + 2)) & 0xFFFF);
        }
        if (c.address == kWord && !c.write) {
            EXPECT_EQ(s.value, word_at(kWord));
        }
    }
}

// The CPU's own stack writes are accesses too: a call's push, an exception's frame.
TEST_F(DebuggerTest, AWatchSeesTheStackWritesOfCallsAndInterrupts) {
    stop_at(kSub);
    // Whether an interrupt comes before sub's BSR: one is presented above the mask.
    const bool interrupt = (m->cpu.ctx.irq_level & 7) > ((reg(Register::kSr) >> 8) & 7);
    const uint32_t sp = reg(Register::kA7);
    const int id = dbg().add_breakpoint(Breakpoint::memory(sp - 4, sp - 1, debug::kWrite, debug::kLong));
    dbg().resume();
    ASSERT_TRUE(run_until_stop());
    EXPECT_EQ(dbg().stop().breakpoint, id);
    EXPECT_EQ(dbg().stop().address, sp - 4);
    EXPECT_EQ(dbg().stop().size, 4);
    // The return address: after the BSR, or the BSR itself for the interrupt's frame.
    EXPECT_EQ(dbg().stop().value, interrupt ? kSub : kAfterBsrLeaf);
    EXPECT_EQ(pc(), interrupt ? kTimerHandler : kLeaf);
}

// What a breakpoint does not match never stops the machine, nor one switched off.
TEST_F(DebuggerTest, BreakpointsThatDoNotMatchLetTheMachineRun) {
    const Breakpoint quiet[] = {
        Breakpoint::memory(kWord, kWord + 1, debug::kWrite, debug::kByte),  // the loop writes a word
        Breakpoint::memory(kWord, kWord + 1, debug::kWrite, debug::kLong),
        Breakpoint::memory(0x5000, 0x5FFF, debug::kRead | debug::kWrite),
        Breakpoint::io(0xE88000, 0xE89FFF, debug::kWrite),  // the MFP is only set up at the start
        Breakpoint::execution(0x123456),
        Breakpoint::vector(kTrap0Vector + 1, kTrap0Vector + 14),
    };
    m->run_frame();  // past the program's set-up
    for (const Breakpoint& b : quiet) ASSERT_GE(dbg().add_breakpoint(b), 0);
    const int off = dbg().add_breakpoint(Breakpoint::execution(kLoop));
    ASSERT_TRUE(dbg().enable_breakpoint(off, false));
    const uint32_t rounds = long_at(kLoopCount);
    EXPECT_FALSE(run_until_stop(3));
    EXPECT_GT(long_at(kLoopCount), rounds);
    EXPECT_EQ(long_at(kUnexpected), 0u);
}

TEST_F(DebuggerTest, BreakpointsOutsideTheirKindsRangeAreRefused) {
    const Breakpoint refused[] = {
        Breakpoint::execution(0x1000000),
        Breakpoint::memory(0x2000, 0x1FFF, debug::kRead),
        Breakpoint::memory(0x2000, 0x2001, 0),
        Breakpoint::memory(0x2000, 0x2001, debug::kRead, 0),
        Breakpoint::io(0xDFFFFF, 0xE00001, debug::kRead),
        Breakpoint::vector(0, 256),
    };
    for (const Breakpoint& b : refused) EXPECT_EQ(dbg().add_breakpoint(b), -1);
    for (int i = 0; i < Debugger::kMaxBreakpoints; ++i) ASSERT_EQ(dbg().add_breakpoint(Breakpoint::vector(1, 1)), i);
    EXPECT_EQ(dbg().add_breakpoint(Breakpoint::vector(1, 1)), -1);  // all taken
    EXPECT_TRUE(dbg().remove_breakpoint(7));
    EXPECT_EQ(dbg().breakpoint(7), nullptr);
    EXPECT_EQ(dbg().add_breakpoint(Breakpoint::vector(2, 2)), 7);
    EXPECT_FALSE(dbg().remove_breakpoint(Debugger::kMaxBreakpoints));
}

// ---- Steps ----

// Step into is one instruction, or one interrupt: then the PC is at the handler and
// the instruction it came before has not run (its address is the stacked PC).
TEST_F(DebuggerTest, StepIntoRunsOneInstructionOrTakesOneInterrupt) {
    stop_at(kLoop);
    // The loop's path through its calls, as the steps must follow it.
    const uint32_t path[] = {kBsrSub,
                             kSub,
                             kLeaf,
                             kLeaf + 2,
                             kLeaf + 4,
                             kAfterBsrLeaf,
                             kAfterBsrLeaf + 4,
                             kAfterBsr,
                             kTrap0,
                             kTrap0Handler,
                             kTrap0Handler + 4,
                             kMoveqIocs,
                             kTrap15,
                             0xFE0306,
                             0xFE030A,
                             kDosCall,
                             0xFE030C,
                             0xFE0310,
                             0xFE0314,
                             kReadWord,
                             kAddqWord,
                             kWriteWord,
                             kGpipRead,
                             kBraLoop,
                             kLoop};
    int interrupts = 0;
    for (int round = 0; round < 60; ++round) {
        for (uint32_t expected : path) {
            const uint32_t before = pc();
            const uint32_t timer_count = long_at(kTimerCount);
            dbg().step_into();
            finish_step();
            EXPECT_EQ(dbg().stop().reason, StopReason::kStep);
            if (pc() == kTimerHandler) {
                // The interrupt was the step: its frame returns to the instruction
                // that has not run, and the handler's first instruction has not run.
                ++interrupts;
                EXPECT_EQ(long_at(reg(Register::kA7) + 2), before);
                EXPECT_EQ((reg(Register::kSr) >> 8) & 7, 6u);
                EXPECT_EQ(long_at(kTimerCount), timer_count);
                dbg().step_into();  // addq
                finish_step();
                dbg().step_into();  // rte
                finish_step();
                ASSERT_EQ(pc(), before);
                dbg().step_into();
                finish_step();
            }
            ASSERT_EQ(pc(), expected) << "after " << std::hex << before;
        }
    }
    EXPECT_GT(interrupts, 0) << "no interrupt came between the steps";
    EXPECT_EQ(long_at(kUnexpected), 0u);
}

struct StepOverCase {
    const char* name;
    uint32_t from;
    uint32_t to;
    uint32_t counter;  // a count the step runs through, or 0
};
const StepOverCase kStepOverCases[] = {
    {"BSR", kBsrSub, kAfterBsr, 0},
    {"BSR within a call", kSub, kAfterBsrLeaf, 0},
    {"TRAP #0", kTrap0, kMoveqIocs, kTrapCount},
    {"an IOCS call", kTrap15, kDosCall, kIocsCount},
    {"a DOS call", kDosCall, kReadWord, kDosCount},
    {"an instruction that calls nothing", kLoop, kBsrSub, 0},
};

TEST_F(DebuggerTest, StepOverRunsACallToItsReturn) {
    for (const StepOverCase& c : kStepOverCases) {
        SCOPED_TRACE(c.name);
        stop_at(c.from);
        const uint32_t sp = reg(Register::kA7), leaf_calls = reg(Register(int(Register::kD0) + 1));
        const uint32_t count = c.counter ? long_at(c.counter) : 0;
        dbg().step_over();
        finish_step();
        EXPECT_EQ(dbg().stop().reason, StopReason::kStep);
        EXPECT_EQ(pc(), c.to);
        EXPECT_EQ(reg(Register::kA7), sp);
        if (c.counter) {
            EXPECT_EQ(long_at(c.counter), count + 1);
        }
        if (c.from == kBsrSub || c.from == kSub) {
            EXPECT_EQ(reg(Register(int(Register::kD0) + 1)), leaf_calls + 1);
        }
    }
}

TEST_F(DebuggerTest, StepOverStopsAtABreakpointInsideTheCall) {
    stop_at(kBsrSub);
    const int id = dbg().add_breakpoint(Breakpoint::execution(kLeaf + 2));
    dbg().step_over();
    finish_step();
    EXPECT_EQ(dbg().stop().reason, StopReason::kBreakpoint);
    EXPECT_EQ(dbg().stop().breakpoint, id);
    EXPECT_EQ(pc(), kLeaf + 2);
}

TEST_F(DebuggerTest, StepOutReturnsFromTheCurrentRoutine) {
    // From the leaf to sub, from sub to the loop.
    stop_at(kLeaf);
    dbg().step_out();
    finish_step();
    EXPECT_EQ(dbg().stop().reason, StopReason::kStep);
    EXPECT_EQ(pc(), kAfterBsrLeaf);
    dbg().step_out();
    finish_step();
    EXPECT_EQ(pc(), kAfterBsr);
    // From an interrupt handler to where the interrupt came.
    stop_at(kTimerHandler);
    const uint32_t interrupted = long_at(reg(Register::kA7) + 2);
    const uint32_t count = long_at(kTimerCount);
    dbg().step_out();
    finish_step();
    EXPECT_EQ(pc(), interrupted);
    EXPECT_EQ(long_at(kTimerCount), count + 1);
}

TEST_F(DebuggerTest, RunToStopsAtTheAddress) {
    stop_at(kLoop);
    dbg().run_to(kWriteWord);
    finish_step();
    EXPECT_EQ(dbg().stop().reason, StopReason::kRunTo);
    EXPECT_EQ(pc(), kWriteWord);
}

TEST_F(DebuggerTest, PauseStopsWhereTheMachineStandsAndRequestsStopAtTheNextStep) {
    m->run_frame();
    dbg().pause();
    EXPECT_TRUE(dbg().paused());
    EXPECT_EQ(dbg().stop().reason, StopReason::kPause);
    const uint64_t stops = dbg().stop_count();
    dbg().resume();
    // A request from another thread, while the machine runs frames the normal way
    // and while a breakpoint keeps it stepping: it stops before its next frame or
    // instruction.
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "stepping" : "normal frames");
        if (stepping) dbg().add_breakpoint(Breakpoint::execution(0x123456));
        std::atomic<bool> asked{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            dbg().request_pause();
            asked = true;
        });
        int frames = 0;
        while (!dbg().paused() && frames < 100000) {
            m->run_frame();
            ++frames;
        }
        other.join();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(dbg().paused());
        EXPECT_EQ(dbg().stop().reason, StopReason::kPause);
        dbg().resume();
    }
    EXPECT_EQ(dbg().stop_count(), stops + 2);
}

// ---- The stop's instant ----

// However often the machine stops, it goes on exactly as if it had not: after the
// same frames its whole state (memory, every device, the CPU, the clock) is the
// state of the machine that ran them straight. `between` acts on the machine before
// every call of run_frame, given the frame's number.
struct Variant {
    const char* name;
    bool stops;  // whether the machine stops on the way
    std::function<void(Machine&, int frame)> between;
};

class UnbrokenRunTest : public DebuggerTest {
protected:
    void expect_runs_alike(const char* program, int frames, const std::vector<Variant>& variants) {
        test::write_file(dir / "iplrom.dat", test::read_file(test::test_program(program)));
        int stops = 0;
        auto run = [&](const std::function<void(Machine&, int)>& between) {
            m = started();
            stops = 0;
            for (int f = 0; f < frames;) {
                between(*m, f);
                m->run_frame();
                Debugger& d = m->debugger;
                if (d.paused()) {
                    ++stops;
                    d.resume();
                    continue;  // the same frame goes on
                }
                ++f;
            }
            EXPECT_FALSE(m->scheduler.inside_frame());
            return capture_state(*m);
        };
        const std::vector<uint8_t> straight = run([](Machine&, int) {});
        for (const Variant& v : variants) {
            SCOPED_TRACE(v.name);
            const std::vector<uint8_t> broken = run(v.between);
            EXPECT_EQ(stops > 0, v.stops) << stops << " stops";
            EXPECT_EQ(broken.size(), straight.size());
            EXPECT_TRUE(broken == straight) << "the runs part";
        }
    }

    // Breakpoints set before frame `from` and cleared before frame `to`.
    static std::function<void(Machine&, int)> between_frames(int from, int to, std::vector<Breakpoint> set) {
        return [from, to, set](Machine& mm, int f) {
            if (f == from && mm.debugger.breakpoint(0) == nullptr)
                for (const Breakpoint& b : set) mm.debugger.add_breakpoint(b);
            if (f == to) mm.debugger.clear_breakpoints();
        };
    }
    // Steps into, `count` of them, from frame `from` on.
    static std::function<void(Machine&, int)> steps_from(int from, int count) {
        auto done = std::make_shared<int>(0);
        return [from, count, done](Machine& mm, int f) {
            if (f >= from && *done < count) {
                ++*done;
                mm.debugger.pause();
                mm.debugger.step_into();
            }
        };
    }
    // A pause asked for before frames `from` and `from` + 1.
    static std::function<void(Machine&, int)> pauses_at(int from) {
        auto asked = std::make_shared<int>(-1);
        return [from, asked](Machine& mm, int f) {
            if ((f == from || f == from + 1) && *asked != f) {
                *asked = f;
                mm.debugger.request_pause();
            }
        };
    }
};

TEST_F(UnbrokenRunTest, TheDebugProgram) {
    expect_runs_alike(
        "ipl_debug", 12,
        {
            {"stepping, nothing hit", false, between_frames(0, -1, {Breakpoint::execution(0x123456)})},
            {"stops at a breakpoint", true, between_frames(2, 5, {Breakpoint::execution(kTrap0)})},
            {"stops at memory and I/O accesses", true,
             between_frames(
                 1, 4,
                 {Breakpoint::memory(kWord, kWord + 1, debug::kWrite), Breakpoint::io(kGpip, kGpip, debug::kRead)})},
            {"stops at every interrupt", true, between_frames(3, 8, {Breakpoint::vector(kTimerVector, kTimerVector)})},
            {"steps", true, steps_from(6, 3000)},
            {"pauses", true, pauses_at(2)},
        });
}

// The busy program keeps every part of the machine at work: DMA, sound, sprites,
// the timers, the keyboard. Its results are at 0x1000.
TEST_F(UnbrokenRunTest, TheBusyProgram) {
    constexpr uint32_t kResults = 0x1000;
    expect_runs_alike("ipl_busy", 24,
                      {
                          {"stepping, nothing hit", false, between_frames(0, -1, {Breakpoint::execution(0x123456)})},
                          {"stops at its interrupts", true, between_frames(4, 12, {Breakpoint::vector(0x40, 0x4F)})},
                          {"stops at its results and the MFP", true,
                           between_frames(2, 20,
                                          {Breakpoint::memory(kResults, kResults + 0x27, debug::kWrite),
                                           Breakpoint::io(0xE88000, 0xE89FFF, debug::kRead | debug::kWrite)})},
                          {"steps", true, steps_from(10, 5000)},
                          {"pauses", true, pauses_at(15)},
                      });
}

// With nothing set the frames go the normal way again, the bus unobserved.
TEST_F(DebuggerTest, TheDebuggerLetsGoOnceNothingIsSet) {
    EXPECT_FALSE(dbg().engaged());
    const int id = dbg().add_breakpoint(Breakpoint::memory(kWord, kWord + 1, debug::kWrite));
    EXPECT_TRUE(dbg().engaged());
    ASSERT_TRUE(run_until_stop());
    EXPECT_TRUE(m->scheduler.inside_frame());
    dbg().remove_breakpoint(id);
    EXPECT_TRUE(dbg().engaged()) << "the frame stopped in still has to end";
    dbg().resume();
    m->run_frame();
    EXPECT_FALSE(m->scheduler.inside_frame());
    EXPECT_FALSE(dbg().engaged());
}

TEST_F(DebuggerTest, AStateIsSavedOnlyBetweenFrames) {
    dbg().add_breakpoint(Breakpoint::execution(kTrap0));
    ASSERT_TRUE(run_until_stop());
    EXPECT_FALSE(save_state_file(*m, dir / "inside.mvs"));
    ASSERT_FALSE(rec.messages.empty());
    EXPECT_NE(rec.messages.back().find("inside a frame"), std::string::npos);
    dbg().clear_breakpoints();
    dbg().resume();
    m->run_frame();
    EXPECT_TRUE(save_state_file(*m, dir / "between.mvs"));
}

// A state loaded while the machine stands inside a frame replaces that frame: the
// machine goes on from the state as one that loaded it between frames.
TEST_F(DebuggerTest, AStateLoadedInsideAFrameStartsTheNextFrameAfresh) {
    for (int f = 0; f < 3; ++f) m->run_frame();
    ASSERT_TRUE(save_state_file(*m, dir / "saved.mvs"));
    auto frames_after_load = [&](Machine& machine) {
        for (int f = 0; f < 4; ++f) machine.run_frame();
        return capture_state(machine);
    };
    // The machine the state is loaded into, straight.
    auto other = started();
    ASSERT_TRUE(load_state_file(*other, dir / "saved.mvs"));
    const std::vector<uint8_t> straight = frames_after_load(*other);
    // And into this one, stopped halfway through a line of a later frame.
    m->run_frame();
    dbg().add_breakpoint(Breakpoint::memory(kWord, kWord + 1, debug::kWrite));
    ASSERT_TRUE(run_until_stop());
    ASSERT_TRUE(m->scheduler.inside_frame());
    dbg().clear_breakpoints();
    ASSERT_TRUE(load_state_file(*m, dir / "saved.mvs"));
    EXPECT_FALSE(m->scheduler.inside_frame());
    EXPECT_FALSE(m->clock.in_line());
    dbg().resume();
    EXPECT_TRUE(frames_after_load(*m) == straight);
}

// ---- Registers and memory ----

TEST_F(DebuggerTest, RegistersAndMemoryAreReadAndWrittenAsTheCpuSeesThem) {
    stop_at(kLoop);
    dbg().set_register(Register(int(Register::kD0) + 3), 0x12345678);
    EXPECT_EQ(m->cpu.ctx.d[3], 0x12345678u);
    // Into user mode: A7 becomes the user stack pointer, the supervisor's is kept.
    const uint32_t ssp = reg(Register::kA7);
    dbg().set_register(Register::kUsp, 0x4000);
    dbg().set_register(Register::kSr, 0x0000);
    EXPECT_EQ(reg(Register::kA7), 0x4000u);
    EXPECT_EQ(reg(Register::kSsp), ssp);
    dbg().set_register(Register::kSr, 0x2700);
    EXPECT_EQ(reg(Register::kA7), ssp);
    EXPECT_EQ(reg(Register::kUsp), 0x4000u);
    dbg().set_register(Register::kPc, kLeaf);
    EXPECT_EQ(pc(), kLeaf);

    EXPECT_TRUE(dbg().write_memory(0x5000, 0xA5));
    uint8_t b = 0;
    EXPECT_TRUE(dbg().read_memory(0x5000, b));
    EXPECT_EQ(b, 0xA5);
    EXPECT_TRUE(dbg().read_memory(kLoop, b));
    EXPECT_EQ(b, 0x70);                            // moveq
    EXPECT_FALSE(dbg().write_memory(kLoop, 0));    // the ROM refuses
    EXPECT_FALSE(dbg().read_memory(0xB00000, b));  // nothing there
    EXPECT_TRUE(Debugger::is_device_register(kGpip));
    EXPECT_FALSE(Debugger::is_device_register(0x5000));
    EXPECT_FALSE(Debugger::is_device_register(0xED0010));  // SRAM
    EXPECT_FALSE(Debugger::is_device_register(kLoop));
}

TEST_F(DebuggerTest, ListingLinesCarryTheirCalls) {
    stop_at(kLoop);
    struct Case {
        uint32_t address;
        const char* text;
        int words;
    };
    const Case cases[] = {
        {kLoop, "moveq #1,%d0", 1},
        {kBsrSub, "bsr.w .+254", 2},
        {kTrap15, "trap #15  ; IOCS _B_PRINT", 1},  // by the MOVEQ before it
        {kDosCall, ".short 0xff09  ; DOS _PRINT", 1},
        {kGpipRead, "move.b (0xe88001).l,(0x301f).w", 4},
    };
    for (const Case& c : cases) {
        const debug::Line line = dbg().line_at(c.address);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.words, c.words);
    }
    // At the PC a TRAP #15 is named by D0 as it stands.
    stop_at(kTrap15);
    dbg().set_register(Register::kD0, 0x10);
    EXPECT_EQ(dbg().line_at(kTrap15).text(), "trap #15  ; IOCS _CRTMOD");
}

// ---- Trace ----

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}
bool is_instruction(const std::string& l) {
    return !l.empty() && l[0] != ' ' && l.find("<interrupt") == std::string::npos;
}

TEST_F(DebuggerTest, TheTraceWritesEachInstructionWithItsChanges) {
    debug::TraceOptions o;
    o.file = dir / "trace.txt";
    o.start_at = kLoop;
    o.limit = 25;
    std::string error;
    ASSERT_TRUE(dbg().start_trace(o, &error)) << error;
    for (int f = 0; f < 5 && dbg().tracing(); ++f) m->run_frame();
    EXPECT_FALSE(dbg().tracing()) << "the limit ends the trace";
    EXPECT_FALSE(dbg().engaged());
    const std::vector<std::string> lines = lines_of(o.file);
    std::vector<std::string> instructions;
    for (const std::string& l : lines)
        if (is_instruction(l)) instructions.push_back(l);
    ASSERT_EQ(instructions.size(), 25u);
    EXPECT_EQ(dbg().traced_instructions(), 25u);
    // Columns: the address, the words from column 9, the text from column 35, the
    // changes after the text's 42 columns.
    const std::string& first = instructions[0];
    EXPECT_EQ(first.substr(0, 34), "fe0100  7001                      ");
    EXPECT_EQ(first.substr(34, 12), "moveq #1,%d0");
    EXPECT_EQ(first.substr(76), " d0=00000001");
    // A call: the new PC and the stack pointer; the others by their contents.
    auto line_at = [&](const char* address) {
        for (const std::string& l : instructions)
            if (l.compare(0, 6, address) == 0) return l;
        return std::string();
    };
    const std::string bsr = line_at("fe0102");
    EXPECT_NE(bsr.find("a7=00001ffc pc=fe0200"), std::string::npos) << bsr;
    EXPECT_NE(line_at("fe010a").find("pc=fe0300 vector=32"), std::string::npos) << line_at("fe010a");
    EXPECT_NE(line_at("fe010e").find("trap #15  ; IOCS _B_PRINT"), std::string::npos) << line_at("fe010e");
    EXPECT_NE(line_at("fe0110").find(".short 0xff09  ; DOS _PRINT"), std::string::npos) << line_at("fe0110");
    EXPECT_NE(line_at("fe0110").find("vector=11"), std::string::npos);
    // The first round reads 0 into D2 (Z set) and adds 1 (Z clear).
    EXPECT_EQ(line_at("fe0116").substr(76), " d2=00000001 sr=2500");
    for (const std::string& l : lines) EXPECT_NE(l.back(), ' ') << "trailing space: " << l;
}

TEST_F(DebuggerTest, TheTraceStartsAndStopsAtItsAddresses) {
    debug::TraceOptions o;
    o.file = dir / "trace.txt";
    o.start_at = kBsrSub;
    o.stop_at = kTrap0;
    ASSERT_TRUE(dbg().start_trace(o));
    for (int f = 0; f < 5 && dbg().tracing(); ++f) m->run_frame();
    EXPECT_FALSE(dbg().tracing());
    std::vector<std::string> addresses;
    for (const std::string& l : lines_of(o.file))
        if (is_instruction(l)) addresses.push_back(l.substr(0, 6));
    const std::vector<std::string> expected = {"fe0102", "fe0200", "fe0240", "fe0242",
                                               "fe0244", "fe0204", "fe0208", "fe0106"};
    EXPECT_EQ(addresses, expected);
}

TEST_F(DebuggerTest, TheTraceShowsTheBusAccessesUnderTheirInstruction) {
    for (const auto bus : {debug::TraceOptions::Bus::kAll, debug::TraceOptions::Bus::kIo}) {
        SetUp();
        debug::TraceOptions o;
        o.file = dir / "bus.txt";
        o.start_at = kLoop;
        o.limit = 25;
        o.bus = bus;
        ASSERT_TRUE(dbg().start_trace(o));
        for (int f = 0; f < 5 && dbg().tracing(); ++f) m->run_frame();
        const std::vector<std::string> lines = lines_of(o.file);
        std::string after_write, after_gpip, after_bsr;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].compare(0, 6, "fe0118") == 0) after_write = lines[i + 1];
            if (lines[i].compare(0, 6, "fe011c") == 0) after_gpip = lines[i + 1];
            if (lines[i].compare(0, 6, "fe0102") == 0) after_bsr = lines[i + 1];
        }
        if (bus == debug::TraceOptions::Bus::kAll) {
            EXPECT_EQ(after_write.substr(0, 24), "          w.w 003010 " + after_write.substr(21, 3));
            EXPECT_EQ(after_bsr, "          w.l 001ffc 00fe0106");
        } else {
            EXPECT_TRUE(is_instruction(after_write)) << "no line for main memory: " << after_write;
        }
        EXPECT_EQ(after_gpip.substr(0, 20), "          r.b e88001");
    }
}

TEST_F(DebuggerTest, ATraceFileThatCannotBeMadeIsRefused) {
    debug::TraceOptions o;
    o.file = dir / "missing" / "trace.txt";
    std::string error;
    EXPECT_FALSE(dbg().start_trace(o, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dbg().tracing());
    EXPECT_FALSE(dbg().engaged());
}

}  // namespace
}  // namespace mivoda
