// The run protocol towards the scheduler and the interrupt arbitration, reset,
// the run-end tests, and fetch-region selection.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

// GoogleTest builds a fresh fixture for each TEST_F, so no CPU or memory state passes between
// tests. The cases looped over inside one test do share the CPU and memory, which is why the loops
// set registers, SR and counters again on each pass.
class RunLoop : public ::testing::Test, public CpuFixture {};

// Registers, SR and the interrupt level are made nonzero first, so that the zeros afterwards can
// only come from reset(). The supervisor stack pointer is the long at 0xFF0000 and the PC the long
// at 0xFF0004, both big-endian: 00 FF 00 10 gives 0xFF0010, whose bank is 0xFF.
TEST_F(RunLoop, ResetLoadsStackPointerAndPcFromTheIplRom) {
    const uint8_t rom[8] = {0x00, 0x00, 0x20, 0x00, 0x00, 0xFF, 0x00, 0x10};
    for (int i = 0; i < 8; ++i) mem.poke8(0xFF0000 + uint32_t(i), rom[i]);
    cpu.ctx.d[3] = 5;
    cpu.ctx.a[2] = 7;
    cpu.ctx.usp = 9;
    cpu.ctx.irq_level = 4;
    cpu.set_sr(0x001F);
    mem.rebase_calls = 0;
    cpu.reset();
    EXPECT_EQ(cpu.ctx.a[7], 0x2000u);
    EXPECT_EQ(cpu.ctx.ssp, 0x2000u);
    EXPECT_EQ(cpu.ctx.pc, 0xFF0010u);
    EXPECT_EQ(cpu.ctx.sr(), 0x2700);
    EXPECT_EQ(cpu.ctx.d[3], 0u);
    EXPECT_EQ(cpu.ctx.a[2], 0u);
    EXPECT_EQ(cpu.ctx.usp, 0u);
    EXPECT_EQ(cpu.ctx.irq_level, 0u);
    EXPECT_EQ(cpu.ctx.pc_bank, 0xFFu);
    EXPECT_EQ(mem.rebase_calls, 1);
    EXPECT_EQ(mem.last_rebase, 0xFF0010u);
}

// The run-end test: `cycles` < 0 normally, <= 0 after the exception-raising
// handlers, DIVU/DIVS and MOVEM (An)+; none after RESET.
TEST_F(RunLoop, RunEndsWhereTheBudgetSays) {
    // What is left is the budget minus the cost of what ran. With a NOP at 4 cycles, a budget of 4
    // reaches 0, goes on and ends at -4 after a second NOP. TRAP costs 38, so a budget of 38 ends
    // at 0 without running the handler's first instruction.
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        int32_t budget;
        int32_t cycles_after;
        uint32_t pc_after;  // where the next run would start
    };
    const uint32_t c = kCode;
    const Case cases[] = {
        {"negative budget runs nothing", {0x4E71}, -1, -1, c},
        {"zero budget runs exactly one instruction", {0x4E71, 0x4E71}, 0, -4, c + 2},
        {"the last instruction may overshoot", {0x4E71, 0x4E71}, 3, -1, c + 2},
        {"a run reaching 0 goes on", {0x4E71, 0x4E71, 0x4E71}, 4, -4, c + 4},
        {"TRAP reaching 0 ends the run", {0x4E41}, 38, 0, handler(33)},
        {"illegal reaching 0 ends the run", {0x4AFC}, 38, 0, handler(4)},
        {"line A reaching 0 ends the run", {0xA000}, 38, 0, handler(10)},
        {"DIVU reaching 0 ends the run", {0x80C1, 0x4E71}, 133, 0, c + 2},
        {"DIVU below 0 ends the run", {0x80C1, 0x4E71}, 132, -1, c + 2},
        {"MOVEM (A0)+ reaching 0 ends the run", {0x4C98, 0x0003, 0x4E71}, 8, 0, c + 4},
        {"MOVEM (A0) reaching 0 goes on", {0x4C90, 0x0003, 0x4E71}, 24, -4, c + 6},
        {"STOP drops the rest of the budget", {0x4E72, 0x2700, 0x4E71}, 1000, -4, c + 4},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        // 0x80C1 divides D0 by D1, so D1 must not be 0 or the divide would raise an exception
        // instead. The MOVEM cases load D0 and D1 from A0, and the postincrement form moves A0, so
        // all three are set again for each case.
        cpu.ctx.d[0] = 0;
        cpu.ctx.d[1] = 1;
        cpu.ctx.a[0] = 0x5000;
        cpu.set_sr(0x2700);
        cpu.ctx.cycles = t.budget;
        cpu.exec();
        EXPECT_EQ(cpu.ctx.cycles, t.cycles_after);
        EXPECT_EQ(cpu.ctx.pc, t.pc_after);
    }
}

// RESET takes the budget from 0 to -132, which would end the run after another instruction. With
// no test there, the first MOVEQ runs too and brings it to -136, where the usual test stops before
// the second.
TEST_F(RunLoop, ResetInstructionSkipsTheRunEndTestOnce) {
    program({0x4E70, 0x7001, 0x7202});  // RESET; MOVEQ #1,D0; MOVEQ #2,D1
    cpu.ctx.cycles = 0;
    cpu.exec();
    EXPECT_EQ(cpu.ctx.cycles, -136);
    EXPECT_EQ(cpu.ctx.d[0], 1u) << "the instruction after RESET ran";
    EXPECT_EQ(cpu.ctx.d[1], 0u) << "the one after it did not";
    EXPECT_EQ(cpu.ctx.pc, kCode + 4);
}

// No interrupt is raised here, yet the next run executes the MOVEQ: once the run has ended, STOP
// does not hold the CPU. The remaining budget is dropped, so 50 ends at -4 just as 1000 does in
// the table above, and adding 10 gives the second run 6 cycles.
TEST_F(RunLoop, StopContinuesAfterItselfOnTheNextRun) {
    program({0x4E72, 0x2700, 0x7005});
    cpu.ctx.cycles = 50;
    cpu.exec();
    EXPECT_EQ(cpu.ctx.cycles, -4);
    cpu.ctx.cycles += 10;
    cpu.exec();
    EXPECT_EQ(cpu.ctx.d[0], 5u);
}

// The interrupt arbitration's side of a raise: present the level and park the budget.
struct ParkingIrq : TestIrq {
    // The exact byte address that triggers the raise. Tests that store a word at 0x5000 watch
    // 0x5001, its second byte.
    uint32_t watch = 0;
    int level = 0;
    bool park = true;
    // The memory calls this through a plain function pointer, so the object arrives as an untyped
    // owner. The owner must point to a ParkingIrq whose ctx is already set, since both are used
    // without a check.
    static void on_write(void* owner, uint32_t address) {
        auto* self = static_cast<ParkingIrq*>(owner);
        if (address != self->watch) return;
        self->raise(*self->ctx, self->level);
        // A budget already parked leaves cycles at 0. Without this test, a second raise at that
        // point would overwrite the saved 100 with 0 and lose the rest of the time slice.
        if (self->park && self->ctx->cycles != 0) {
            self->ctx->parked_cycles = self->ctx->cycles;
            self->ctx->cycles = 0;
        }
    }
};

// The write hook moves the budget of 100 to parked_cycles while the MOVE is still executing. The
// MOVE then charges its 8 cycles against 0, and the run ends at -8 with the interrupt pending but
// not acknowledged. Restoring the budget gives 92, and the second run takes the interrupt before
// fetching the MOVEQ.
TEST_F(RunLoop, InterruptRaisedByADeviceWriteEndsTheRunAfterTheInstruction) {
    // MOVE.W D0,(A0); MOVEQ #1,D1; MOVEQ #2,D2
    program({0x3080, 0x7201, 0x7402});
    cpu.ctx.a[0] = 0x5000;
    cpu.set_sr(0x2000);
    ParkingIrq irq;
    irq.ctx = &cpu.ctx;
    irq.watch = 0x5001;
    irq.level = 5;
    mem.write_hook = &ParkingIrq::on_write;
    mem.write_hook_owner = &irq;

    cpu.ctx.cycles = 100;
    cpu.exec();
    EXPECT_EQ(cpu.ctx.cycles, -8);  // the MOVE completed on the parked budget
    EXPECT_EQ(cpu.ctx.parked_cycles, 100);
    EXPECT_EQ(cpu.ctx.pc, kCode + 2);
    EXPECT_EQ(irq.acks, 0);

    // The scheduler restores the parked budget and resumes.
    cpu.ctx.cycles += cpu.ctx.parked_cycles;
    cpu.ctx.parked_cycles = 0;
    // Read before the run, because exception entry moves A7. The PC is pushed first, so it lies at
    // the old stack pointer minus 4, with SR below it.
    uint32_t sp = cpu.ctx.a[7];
    cpu.exec();
    EXPECT_EQ(irq.acks, 1);
    EXPECT_EQ(irq.last_level, 5);
    EXPECT_EQ(cpu.ctx.d[1], 0u) << "no instruction ran before the interrupt";
    EXPECT_EQ(mem.peek32(sp - 4), kCode + 2) << "stacked PC";
    EXPECT_EQ(cpu.ctx.sr_high & 7, 5u);
}

// Only A7 and usp are given values, so the 0x7000 expected in ssp has to be the old A7, saved when
// the write to SR left supervisor mode. A7 then takes the user stack pointer, and usp agrees with
// it once the run is over.
TEST_F(RunLoop, RunEndingInUserModeLeavesBothStackPointersValid) {
    program({0x46FC, 0x0000, 0x4E71});  // MOVE #$0000,SR
    cpu.ctx.a[7] = 0x7000;
    cpu.ctx.usp = 0x6000;
    cpu.ctx.cycles = 0;
    cpu.exec();
    EXPECT_FALSE(cpu.ctx.supervisor());
    EXPECT_EQ(cpu.ctx.a[7], 0x6000u);
    EXPECT_EQ(cpu.ctx.usp, 0x6000u);
    EXPECT_EQ(cpu.ctx.ssp, 0x7000u);
}

// Level 3 is pending throughout but blocked by mask 7 until the instruction lowers the mask to 0,
// for example 0x2700 EOR 0x0700 = 0x2000. The interrupt must then enter within the same run, with
// the address of the following instruction stacked. Level 3 uses autovector 24 + 3 = 27.
TEST_F(RunLoop, LoweringTheMaskLetsAPendingInterruptInBeforeTheNextInstruction) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t after_sr_write;  // address of the instruction after the SR write
    };
    const Case cases[] = {
        {"MOVE #$2000,SR", {0x46FC, 0x2000, 0x7201}, kCode + 4},
        {"ANDI #$F8FF,SR", {0x027C, 0xF8FF, 0x7201}, kCode + 4},
        {"EORI #$0700,SR", {0x0A7C, 0x0700, 0x7201}, kCode + 4},
        {"RTE to mask 0", {0x4E73}, 0x3000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        cpu.ctx.d[1] = 0;
        cpu.ctx.a[7] = 0x7000;
        // RTE pops this SR and then the PC at 0x7002, so it lands on a MOVEQ at 0x3000, matching
        // the instruction that follows the SR write in the other cases.
        mem.poke16(0x7000, 0x2000);  // RTE frame
        mem.poke32(0x7002, 0x3000);
        mem.poke16(0x3000, 0x7201);
        // The mask has to be 7 when the run starts. A lower one would let level 3 in before the
        // instruction under test.
        cpu.set_sr(0x2700);
        TestIrq irq;
        irq.raise(cpu.ctx, 3);
        cpu.ctx.cycles = 60;
        cpu.exec();
        EXPECT_EQ(irq.acks, 1);
        EXPECT_EQ(cpu.ctx.d[1], 0u) << "the next instruction ran before the interrupt";
        EXPECT_EQ(cpu.ctx.pc, handler(27));
        EXPECT_EQ(cpu.ctx.sr_high & 7, 3u);
        uint32_t frame = cpu.ctx.a[7];
        EXPECT_EQ(mem.peek16(frame) & 0x0700, 0x0000) << "the stacked SR holds the old mask";
        EXPECT_EQ(mem.peek32(frame + 2), t.after_sr_write);
    }
}

// Only the SR writers (and 0x0C7C) look at irq_level inside a run: a level raised
// without parking the budget gets in at 0x0C7C, but not at a NOP.
TEST_F(RunLoop, OnlySrWritersAndTheSkipWordCheckInterruptsInsideARun) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;  // MOVE.W D0,(A0) raises level 3; then the instruction under test
        bool taken_before_moveq;
    };
    const Case cases[] = {
        {"0x0C7C", {0x3080, 0x0C7C, 0x1234, 0x7201}, true},
        {"NOP", {0x3080, 0x4E71, 0x7201, 0x4E71}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        cpu.ctx.a[0] = 0x5000;
        cpu.ctx.d[1] = 0;
        cpu.set_sr(0x2200);
        ParkingIrq irq;
        irq.ctx = &cpu.ctx;
        irq.watch = 0x5001;
        irq.level = 3;
        // With parking on, the run would end after the MOVE and the next run would take the
        // interrupt, whatever instruction followed. Leaving the budget alone keeps the run going
        // into the instruction under test.
        irq.park = false;
        mem.write_hook = &ParkingIrq::on_write;
        mem.write_hook_owner = &irq;
        cpu.ctx.cycles = 100;
        cpu.exec();
        // The hook's owner is local to this pass while the memory lives on, so the hook is removed
        // before the owner is destroyed. In the NOP case level 3 is still pending, and clearing it
        // keeps it out of later runs.
        mem.write_hook = nullptr;
        cpu.ctx.irq_level = 0;
        EXPECT_EQ(cpu.ctx.d[1], t.taken_before_moveq ? 0u : 1u);
        EXPECT_EQ(irq.acks, t.taken_before_moveq ? 1 : 0);
    }
}

// 0x2705 OR 0xFF00 is 0xFF05, so the unimplemented bits 14, 12 and 11 read back as written. D0 is
// cleared first because MOVE from SR writes just the low word, and the check compares all 32 bits.
TEST_F(RunLoop, WritingSrKeepsAllEightHighBits) {
    program({0x007C, 0xFF00, 0x40C0});  // ORI #$FF00,SR; MOVE SR,D0
    cpu.ctx.d[0] = 0;
    cpu.set_sr(0x2705);
    cpu.step();
    cpu.step();
    EXPECT_EQ(cpu.ctx.d[0], 0xFF05u);
    EXPECT_EQ(cpu.ctx.sr_high, 0xFFu);
}

// A bank is the PC shifted right by 16, and a jump asks the memory for a new fetch region when its
// target's bank differs from pc_bank. The target is cut to 24 bits first: 0xFF001100 becomes
// 0x001100, which is still bank 0.
TEST_F(RunLoop, ChangesOfFlowReselectTheFetchRegionOnlyOnABankChange) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t target;
        int rebases;
    };
    const Case cases[] = {
        {"JMP in the same bank", {0x4EF9, 0x0000, 0x1100}, 0x1100, 0},
        {"JMP to another bank", {0x4EF9, 0x0003, 0x0000}, 0x30000, 1},
        {"JSR to another bank", {0x4EB9, 0x0003, 0x0000}, 0x30000, 1},
        {"JMP with bits above 23 is masked", {0x4EF9, 0xFF00, 0x1100}, 0x1100, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        // Cleared after the program is set up, so the count covers the stepped instruction alone.
        mem.rebase_calls = 0;
        cpu.step();
        EXPECT_EQ(cpu.ctx.pc, t.target);
        EXPECT_EQ(mem.rebase_calls, t.rebases);
        EXPECT_EQ(cpu.ctx.pc_bank, t.rebases ? t.target >> 16 : kCode >> 16);
    }
    // A relative branch leaves pc_bank behind; the next jump compares against it.
    load(0x1FFF0, {0x6000, 0x0100});  // BRA.W to 0x200F2, bank 2
    cpu.set_pc(0x1FFF0);
    // The branch target is 0x1FFF0 + 2 + 0x100 = 0x200F2. The counter is not cleared again before
    // the JMP, so the final count of 1 belongs to the JMP and shows that pc_bank was still 1 when
    // it compared.
    mem.rebase_calls = 0;
    cpu.step();
    EXPECT_EQ(cpu.ctx.pc, 0x200F2u);
    EXPECT_EQ(mem.rebase_calls, 0);
    load(0x200F2, {0x4EF9, 0x0002, 0x0200});  // JMP $20200: same bank as pc, not as pc_bank
    cpu.step();
    EXPECT_EQ(mem.rebase_calls, 1);
    EXPECT_EQ(cpu.ctx.pc_bank, 2u);
}

// Bank comparison alone is not enough: the last two cases jump within bank 0 and still have to
// notice that the target lies outside the current store. The fetch then selects a region again,
// which succeeds at 0x4000, the first address past the range, and raises a bus error at 0x3800.
TEST_F(RunLoop, FetchLeavingTheStoreReselectsOrFaults) {
    struct Case {
        const char* name;
        uint32_t lo, hi;  // unexecutable range
        uint32_t start;
        std::vector<uint16_t> code;
        uint32_t fault;  // 0: none
    };
    const Case cases[] = {
        {"JMP into an unexecutable region", 0xE80000, 0xEA0000, kCode, {0x4EF9, 0x00E8, 0x8000}, 0xE88000},
        {"sequential execution into it", 0xE80000, 0xEA0000, 0xE7FFFC, {0x4E71, 0x4E71}, 0xE80000},
        {"a relative branch into it", 0xE80000, 0xEA0000, 0xE7FF00, {0x6000, 0x0200}, 0xE80102},
        {"a same-bank jump into it", 0x3000, 0x4000, kCode, {0x4EF8, 0x3800}, 0x3800},
        {"a same-bank jump past it", 0x3000, 0x4000, kCode, {0x4EF8, 0x4000}, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        mem.set_unexecutable_range(t.lo, t.hi);
        load(t.start, t.code);
        // The closing branch jumps to itself, so the PC is 0x4002 wherever the budget runs out.
        load(0x4000, {0x7005, 0x60FE});  // MOVEQ #5,D0; BRA.S *
        cpu.set_pc(t.start);
        cpu.set_sr(0x2700);
        cpu.ctx.a[7] = kStack;
        cpu.ctx.d[0] = 0;
        mem.bus_errors = 0;
        cpu.ctx.cycles = 30;
        cpu.exec();
        if (t.fault) {
            EXPECT_EQ(mem.bus_errors, 1);
            EXPECT_EQ(cpu.ctx.pc, handler(2));
            // The bus error frame is 14 bytes, with the fault address at offset 2 and the PC at
            // offset 10. Both hold the target, for example 0xE7FF00 + 2 + 0x200 = 0xE80102 for the
            // relative branch.
            EXPECT_EQ(mem.peek32(kStack - 14 + 2), t.fault) << "fault address";
            EXPECT_EQ(mem.peek32(kStack - 14 + 10), t.fault) << "stacked PC: the unreachable address";
        } else {
            EXPECT_EQ(mem.bus_errors, 0);
            EXPECT_EQ(cpu.ctx.d[0], 5u);
            EXPECT_EQ(cpu.ctx.pc, 0x4002u);
        }
    }
}

// The 32 values cover every combination of X, N, Z, V and C. Bits 7-5 of the operand must be
// dropped, and ccr_to_flags must produce the same internal flag word as the instruction does. X is
// kept apart from that word, in bit 0 of x_flag.
TEST_F(RunLoop, CcrValuesRoundTrip) {
    for (uint32_t v = 0; v < 32; ++v) {
        program({0x44FC, uint16_t(0xE0 | v)});  // MOVE #v,CCR with bits 7-5 set
        cpu.step();
        EXPECT_EQ(cpu.ctx.ccr(), v);
        CcrFlags f = ccr_to_flags(v);
        EXPECT_EQ(f.x_flag & 1, (v >> 4) & 1);
        EXPECT_EQ(cpu.ctx.flag_word, f.flag_word);
    }
}

// The runs are interleaved so that any state shared between the two CPUs would disturb their
// counts.
TEST(RunLoopMachines, SeveralCpusRunIndependently) {
    CpuFixture a, b;
    a.program({0x7001, 0x5280, 0x60FC});  // MOVEQ #1,D0; loop: ADDQ.L #1,D0; BRA loop
    b.program({0x7064, 0x5380, 0x60FC});  // MOVEQ #100,D0; loop: SUBQ.L #1,D0; BRA loop
    for (int i = 0; i < 10; ++i) {
        // Adding to cycles rather than setting it carries each run's overshoot into the next, so
        // the totals stay near 180 and 360 cycles. That is about 10 and 20 loops at 18 cycles
        // each, putting D0 near 11 and 80; the bounds below leave room for the first MOVEQ and the
        // last overshoot.
        a.cpu.ctx.cycles += 18;
        a.cpu.exec();
        b.cpu.ctx.cycles += 36;
        b.cpu.exec();
    }
    // 8 + 10 cycles per iteration: a ran ~10 loops, b ~20.
    EXPECT_GT(a.cpu.ctx.d[0], 5u);
    EXPECT_LT(a.cpu.ctx.d[0], 15u);
    EXPECT_GT(b.cpu.ctx.d[0], 75u);
    EXPECT_LT(b.cpu.ctx.d[0], 85u);
}

}  // namespace
}  // namespace mivoda::test
