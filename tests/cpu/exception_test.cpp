// Exception entry, frames, vectors, interrupt acceptance, the exception-raising
// instructions, faults of the bus, and the halt on a fault that cannot be stacked.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

// Runs short 68000 programs on the fixture's CPU and reads back what exception entry left in the
// registers and in guest memory. A test loads code, sets SR and the stacks, runs step() for one
// instruction or exec() for a cycle budget, then checks the PC against the vector's handler and
// the frame under the old stack pointer. The short frame is 6 bytes, SR then PC. The long frame of
// bus and address errors is 14, with the access address at offset 2 and the PC at offset 10.
// exec() still runs an instruction at a budget of 0, while at -1 it only looks at interrupts.
class Exceptions : public ::testing::Test, public CpuFixture {};

// The exception has to save A7 as the USP, load A7 from the SSP and only then push. From 0x2000
// the 6 bytes end at 0x1FFA, with the SR there and the PC at 0x1FFC. TRAP #1 is vector 33, so its
// handler address is read from 33 * 4 = 0x84.
TEST_F(Exceptions, TrapFromUserModeSwitchesStacksAndStacksAShortFrame) {
    program({0x4E41});  // TRAP #1
    cpu.ctx.a[7] = 0x10000;
    cpu.ctx.ssp = 0x2000;
    // The USP expected below is the value just put in A7, which holds only if set_sr clears S
    // without exchanging A7 and the SSP.
    cpu.set_sr(0x0013);
    cpu.ctx.cycles = 0;
    int cost = step_cost();
    EXPECT_EQ(cpu.ctx.usp, 0x10000u);
    EXPECT_EQ(cpu.ctx.a[7], 0x1FFAu);
    EXPECT_EQ(mem.peek16(0x1FFA), 0x0013) << "old SR, S clear";
    EXPECT_EQ(mem.peek32(0x1FFC), kCode + 2) << "the address after the TRAP";
    EXPECT_EQ(cpu.ctx.pc, mem.peek32(0x84));
    EXPECT_EQ(cost, 38);
    // 0x0013 with S (0x2000) added: the mask stays 0 and the flags X, V and C stay set.
    EXPECT_EQ(cpu.ctx.sr(), 0x2013) << "supervisor, mask unchanged";
}

TEST_F(Exceptions, EntryKeepsTheTraceBitAndTheMask) {
    program({0x4E40});
    // 0xA51F is trace (0x8000), supervisor (0x2000), mask 5 (0x0500) and the five condition flags
    // (0x1F). S is already set, so the live SR and the stacked copy must both equal the starting
    // word.
    cpu.set_sr(0xA51F);
    cpu.step();
    EXPECT_EQ(cpu.ctx.sr(), 0xA51F);
    EXPECT_EQ(mem.peek16(cpu.ctx.a[7]), 0xA51F);
}

// Which exception, which stacked PC: the opcode's address for the illegal, line
// and privilege exceptions, the next instruction's for the others.
TEST_F(Exceptions, StackedPcAndVectorPerException) {
    // d0, d1 and ccr are the state before the step. Rows that need no operands leave them 0.
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        bool user;
        uint32_t d0, d1;
        uint8_t ccr;
        unsigned vector;
        uint32_t stacked_pc;  // offset from kCode
    };
    // Offset 0 is the opcode itself, 2 the word after a one-word instruction. DIVS #0 gives 4
    // because its immediate word has been consumed too. TRAP #15 is vector 32 + 15 = 47. The CHK
    // row is CHK D0,D1: the word 0x8000 in D1 is negative, so it traps whatever the bound in D0.
    const Case cases[] = {
        {"ILLEGAL", {0x4AFC}, false, 0, 0, 0, 4, 0},
        {"MOVEC is illegal", {0x4E7A, 0x0801}, false, 0, 0, 0, 4, 0},
        {"RTD is illegal", {0x4E74, 0x0004}, false, 0, 0, 0, 4, 0},
        {"MOVE from CCR is illegal", {0x42C0}, false, 0, 0, 0, 4, 0},
        {"MOVES is illegal", {0x0E50, 0x0000}, false, 0, 0, 0, 4, 0},
        {"EXTB.L is illegal", {0x49C0}, false, 0, 0, 0, 4, 0},
        {"BKPT is illegal", {0x4848}, false, 0, 0, 0, 4, 0},
        {"CHK.L is illegal", {0x4100}, false, 0, 0, 0, 4, 0},
        {"ADDI #imm,#imm is illegal", {0x067C, 0x0000}, false, 0, 0, 0, 4, 0},
        {"line A", {0xA5A5}, false, 0, 0, 0, 10, 0},
        {"line F", {0xFFFF}, false, 0, 0, 0, 11, 0},
        {"TRAP #15", {0x4E4F}, false, 0, 0, 0, 47, 2},
        {"TRAPV with V", {0x4E76}, false, 0, 0, 0x02, 7, 2},
        {"DIVU by zero", {0x82C0}, false, 0, 5, 0, 5, 2},
        {"DIVS #0 stacks past the immediate", {0x83FC, 0x0000}, false, 0, 5, 0, 5, 4},
        {"CHK below zero", {0x4380}, false, 3, 0xFFFF8000, 0, 6, 2},
        {"MOVE to SR in user mode", {0x46FC, 0x2700}, true, 0, 0, 0, 8, 0},
        {"RTE in user mode", {0x4E73}, true, 0, 0, 0, 8, 0},
        {"MOVE USP in user mode", {0x4E68}, true, 0, 0, 0, 8, 0},
        {"0x0C7C in user mode", {0x0C7C, 0x0000}, true, 0, 0, 0, 8, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        // The previous case left its handler's PC, a lowered A7 and perhaps other flags, so the
        // state is set again before each step.
        cpu.set_sr(uint16_t(0x2700 | t.ccr));
        cpu.ctx.a[7] = kStack;
        cpu.ctx.d[0] = t.d0;
        cpu.ctx.d[1] = t.d1;
        // This comes after A7 is set to kStack, so that kStack becomes the supervisor stack. The
        // same frame checks then serve both modes: a frame pushed on the user stack at 0x6000
        // would fail them.
        if (t.user) to_user_mode(0x6000);
        cpu.step();
        EXPECT_EQ(cpu.ctx.pc, handler(t.vector));
        EXPECT_EQ(cpu.ctx.a[7], kStack - 6);
        EXPECT_EQ(mem.peek32(kStack - 4), kCode + t.stacked_pc);
        EXPECT_TRUE(cpu.ctx.supervisor());
    }
}

// The PC alone would not prove the order: an address error taken first could still be followed by
// the privilege violation. Its 14-byte frame would show in A7, so the stack depth is checked as
// well.
TEST_F(Exceptions, PrivilegeViolationComesBeforeTheOperandIsRead) {
    program({0x46D0});      // MOVE (A0),SR
    cpu.ctx.a[0] = 0x5001;  // an odd operand address would be an address error
    to_user_mode(0x6000);
    cpu.step();
    EXPECT_EQ(cpu.ctx.pc, handler(8));
    EXPECT_EQ(cpu.ctx.a[7], kStack - 6) << "one short frame: no address error before it";
}

// CHK compares the low words as signed numbers and traps when D0 is below 0 or above D1. N tells
// the two apart: set for below zero, cleared for above the bound. The other flags keep their old
// values.
TEST_F(Exceptions, ChkChangesOnlyNAndOnlyWhenItTraps) {
    struct Case {
        const char* name;
        uint32_t d0, d1;
        uint8_t ccr;
        bool traps;
        uint8_t want_ccr;
    };
    // Worked flags: 0x17 with N (0x08) added is 0x1F, and 0x1F with N removed is 0x17. In the last
    // row the bound 0xFFFF is -1 as a word, so 0x7FFF lies above it. Read as unsigned or as a
    // long, the bound would be 65535 and nothing would trap.
    const Case cases[] = {
        {"negative: N set", 0xFFFF8000, 3, 0x00, true, 0x08},
        {"negative keeps Z V C", 0xFFFF8000, 3, 0x17, true, 0x1F},
        {"above the bound: N cleared", 5, 3, 0x1F, true, 0x17},
        {"in bounds: nothing changes", 2, 3, 0x1F, false, 0x1F},
        {"in bounds, flags clear", 2, 3, 0x00, false, 0x00},
        {"equal to the bound", 3, 3, 0x08, false, 0x08},
        {"signed bound", 0x7FFF, 0xFFFF, 0x00, true, 0x00},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program({0x4181});  // CHK D1,D0
        cpu.set_sr(uint16_t(0x2700 | t.ccr));
        cpu.ctx.a[7] = kStack;
        cpu.ctx.d[0] = t.d0;
        cpu.ctx.d[1] = t.d1;
        cpu.ctx.cycles = 0;
        int cost = step_cost();
        EXPECT_EQ(cpu.ctx.pc, t.traps ? handler(6) : kCode + 2);
        EXPECT_EQ(cpu.ctx.ccr(), t.want_ccr);
        // The check itself costs 10 cycles either way, and the exception adds 44.
        EXPECT_EQ(cost, t.traps ? 10 + 44 : 10);
        if (t.traps) {
            // N has to change before the SR is pushed, so that the handler finds the new value in
            // its frame.
            EXPECT_EQ(mem.peek16(kStack - 6) & 0x1F, t.want_ccr) << "stacked CCR";
        }
    }
}

// The flags start as X, Z and C (0x15) and the dividend as 1234. Both must survive, because the
// division is given up before it writes a result.
TEST_F(Exceptions, ZeroDivideLeavesTheFlagsAndStacksTheNextInstruction) {
    program({0x80C2});  // DIVU D2,D0
    cpu.set_sr(0x2715);
    cpu.ctx.d[0] = 1234;
    cpu.ctx.d[2] = 0;
    cpu.ctx.cycles = 0;
    EXPECT_EQ(step_cost(), 80);
    EXPECT_EQ(cpu.ctx.pc, handler(5));
    EXPECT_EQ(cpu.ctx.ccr(), 0x15);
    EXPECT_EQ(cpu.ctx.d[0], 1234u);
    EXPECT_EQ(mem.peek32(kStack - 4), kCode + 2);
}

// The SR word at 0x7000 and the PC at 0x7002 both come off the supervisor stack, which ends at
// 0x7006. Only then may the new SR, with S clear, bring in the USP. Swapping after the SR word
// would take the PC from 0x6000.
TEST_F(Exceptions, RteRestoresTheUserStack) {
    program({0x4E73});
    cpu.ctx.a[7] = 0x7000;
    cpu.ctx.usp = 0x6000;
    mem.poke16(0x7000, 0x0015);
    mem.poke32(0x7002, 0x3000);
    cpu.ctx.cycles = 0;
    EXPECT_EQ(step_cost(), 20);
    EXPECT_FALSE(cpu.ctx.supervisor());
    EXPECT_EQ(cpu.ctx.ssp, 0x7006u);
    EXPECT_EQ(cpu.ctx.a[7], 0x6000u);
    EXPECT_EQ(cpu.ctx.pc, 0x3000u);
    EXPECT_EQ(cpu.ctx.sr(), 0x0015);
}

// 0xDFFF clears bit 13 (S) alone, so the stacks must change over while the interrupt mask stays at
// 7.
TEST_F(Exceptions, AndiToSrClearingSSwapsTheStacks) {
    program({0x027C, 0xDFFF});
    cpu.ctx.a[7] = 0x7000;
    cpu.ctx.usp = 0x8000;
    cpu.step();
    EXPECT_EQ(cpu.ctx.ssp, 0x7000u);
    EXPECT_EQ(cpu.ctx.a[7], 0x8000u);
    EXPECT_FALSE(cpu.ctx.supervisor());
    EXPECT_EQ(cpu.ctx.sr_high & 7, 7u);
}

TEST_F(Exceptions, InterruptAcceptanceFollowsTheMask) {
    struct Case {
        const char* name;
        int level;
        unsigned mask;
        int ack;  // acknowledge result
        bool taken;
        unsigned vector;
    };
    // An acknowledge result of -1 asks for the autovector, 24 + level, so level 3 gives 27. Any
    // other result is the vector number, of which the low 8 bits count: 0x140 becomes 0x40. A
    // level must exceed the mask to be taken, except level 7, which mask 7 does not hold back.
    const Case cases[] = {
        {"level 3 over mask 2, autovector", 3, 2, -1, true, 27},
        {"level 3 at mask 3 waits", 3, 3, -1, false, 0},
        {"level 2 below mask 3 waits", 2, 3, -1, false, 0},
        {"level 7 at mask 7 is taken", 7, 7, -1, true, 31},
        {"level 1 over mask 0", 1, 0, -1, true, 25},
        {"a device vector", 6, 0, 0x45, true, 0x45},
        {"vector taken modulo 256", 6, 0, 0x140, true, 0x40},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program({0x7201});  // MOVEQ #1,D1
        cpu.ctx.d[1] = 0;
        cpu.ctx.a[7] = kStack;
        cpu.set_sr(uint16_t(0x2000 | (t.mask << 8)));
        TestIrq irq;
        irq.vector = t.ack;
        irq.raise(cpu.ctx, t.level);
        // With a budget of 0 an accepted interrupt takes it to -46 and the run ends before MOVEQ,
        // so D1 stays 0. When the interrupt waits, the same budget lets MOVEQ run and D1 becomes
        // 1.
        cpu.ctx.cycles = 0;
        cpu.exec();
        EXPECT_EQ(irq.acks, t.taken ? 1 : 0);
        if (t.taken) {
            EXPECT_EQ(irq.last_level, t.level);
            EXPECT_EQ(cpu.ctx.pc, handler(t.vector));
            EXPECT_EQ(cpu.ctx.sr_high & 7, unsigned(t.level)) << "the mask takes the level";
            EXPECT_EQ(mem.peek16(kStack - 6) >> 8 & 7, t.mask) << "the stacked SR has the old mask";
            EXPECT_EQ(mem.peek32(kStack - 4), kCode) << "the next instruction";
            EXPECT_EQ(cpu.ctx.irq_level & 7, 0u);
            EXPECT_EQ(cpu.ctx.d[1], 0u);
            EXPECT_EQ(cpu.ctx.cycles, -46);
        } else {
            EXPECT_EQ(cpu.ctx.irq_level, unsigned(t.level)) << "still presented";
            EXPECT_EQ(cpu.ctx.d[1], 1u);
        }
        // A request that was not taken is still pending here and would otherwise carry over into
        // the next case.
        cpu.ctx.irq_level = 0;
    }
}

TEST_F(Exceptions, OneInterruptPerCheck) {
    // The acknowledge presents the next level at once; it is looked at only at the
    // next check (here: the next exec).
    struct Chain {
        CpuContext* ctx;
        int acks = 0;
    } chain{&cpu.ctx};
    cpu.ctx.irq_level = 6;
    // Acknowledging level 6 raises level 7, which gets past the mask of 6 just set. If exec looked
    // again before returning, the first call would already count two acknowledges. Acknowledging
    // level 7 then drops the request.
    cpu.ctx.irq_ack = IrqAck{[](void* o, int level) {
                                 auto* c = static_cast<Chain*>(o);
                                 ++c->acks;
                                 c->ctx->irq_level = level == 6 ? 7 : 0;
                                 return -1;
                             },
                             &chain};
    cpu.set_sr(0x2000);
    // A negative budget keeps instructions from running, so the PC stays at the handler address
    // for the check.
    cpu.ctx.cycles = -1;
    cpu.exec();
    EXPECT_EQ(chain.acks, 1);
    EXPECT_EQ(cpu.ctx.pc, handler(30));
    cpu.exec();
    EXPECT_EQ(chain.acks, 2);
    EXPECT_EQ(cpu.ctx.pc, handler(31));
}

// STOP loads SR with 0x2000, which lowers the mask to 0 and lets level 4 in. The stacked PC of
// kCode + 4 also shows that the request waited until STOP had run.
TEST_F(Exceptions, StopTakesAPendingInterruptAtOnce) {
    program({0x4E72, 0x2000, 0x7201});
    TestIrq irq;
    irq.raise(cpu.ctx, 4);
    cpu.ctx.cycles = 0;
    cpu.exec();
    EXPECT_EQ(irq.acks, 1);
    EXPECT_EQ(cpu.ctx.pc, handler(28));
    EXPECT_EQ(mem.peek32(kStack - 4), kCode + 4) << "the address after the STOP";
    EXPECT_EQ(cpu.ctx.cycles, -46) << "STOP's own 4 cycles are not charged";
    EXPECT_EQ(cpu.ctx.d[1], 0u);
}

TEST_F(Exceptions, AddressErrorStacksTheLongFrame) {
    program({0x3010});  // MOVE.W (A0),D0
    cpu.ctx.a[0] = 0x000001;
    // Fills the frame's place, and one word below it, with a pattern, so a field that the
    // exception fails to write cannot pass by chance.
    for (uint32_t a = kStack - 16; a < kStack; a += 2) mem.poke16(a, 0xAAAA);
    cpu.set_sr(0x2704);
    cpu.ctx.cycles = 0;
    int cost = step_cost();
    uint32_t sp = cpu.ctx.a[7];
    EXPECT_EQ(sp, kStack - 14);
    // The opcode 0x3010 keeps its bits above the low five (0x3000). The low five become 0x10 for a
    // read plus function code 5 for supervisor data: 0x3015.
    EXPECT_EQ(mem.peek16(sp), 0x3015) << "IR's upper bits, a read, supervisor data";
    EXPECT_EQ(mem.peek32(sp + 2), 0x000001u) << "access address";
    EXPECT_EQ(mem.peek16(sp + 6), 0x3010) << "instruction register";
    EXPECT_EQ(mem.peek16(sp + 8), 0x2704) << "SR";
    EXPECT_EQ(mem.peek32(sp + 10), kCode + 2) << "PC";
    EXPECT_EQ(cpu.ctx.pc, handler(3));
    EXPECT_EQ(cost, 58) << "the exception's cycles; the MOVE ended at the fault";
}

TEST_F(Exceptions, BusErrorsReportTheLastByteAndThePcSoFar) {
    mem.set_bus_error_range(0xA00000, 0xC00000);
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t fault;
        uint32_t stacked_pc;  // offset from kCode
    };
    // The fault address is that of the access's last byte: a long at 0xBFFFFC reports 0xBFFFFF,
    // and one at 0x9FFFFE, only half inside the range, reports 0xA00001. The stacked PC lies past
    // the opcode and its two address words, hence 6, or 2 where there are none.
    const Case cases[] = {
        {"read8", {0x1039, 0x00A0, 0x0000}, 0xA00000, 6},
        {"read16", {0x3039, 0x00A0, 0x0000}, 0xA00001, 6},
        {"read32", {0x2039, 0x00BF, 0xFFFC}, 0xBFFFFF, 6},
        {"write16", {0x33C0, 0x00A0, 0x0010}, 0xA00011, 6},
        {"write32 straddling into the range", {0x23C0, 0x009F, 0xFFFE}, 0xA00001, 6},
        {"read through (A0)", {0x3010}, 0xA00001, 2},
    };
    // Clears the bytes just under the range, so that the 0x1122 found there at the end can only
    // come from the straddling write, the high half of D0.
    mem.poke32(0x9FFFFC, 0);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        cpu.set_sr(0x2700);
        cpu.ctx.a[0] = 0xA00000;
        cpu.ctx.a[7] = kStack;
        cpu.ctx.d[0] = 0x11223344;
        cpu.step();
        EXPECT_EQ(cpu.ctx.pc, handler(2));
        EXPECT_EQ(mem.peek32(kStack - 14 + 2), t.fault);
        EXPECT_EQ(mem.peek32(kStack - 14 + 10), kCode + t.stacked_pc);
    }
    // The bytes before the failing one were written, the ones after it not.
    EXPECT_EQ(mem.peek16(0x9FFFFE), 0x1122);
    EXPECT_EQ(mem.peek16(0xA00000), 0x0000);
}

TEST_F(Exceptions, RtsStacksItsOwnAddressWhenThePopFaults) {
    mem.set_bus_error_range(0xA00000, 0xC00000);
    program({0x4E75});
    // The faulting stack is the user one. The frame needs a working supervisor stack, since a
    // fault while stacking halts the CPU.
    to_user_mode(0xA00000);
    cpu.step();
    EXPECT_FALSE(cpu.halted());
    EXPECT_EQ(cpu.ctx.pc, handler(2));
    EXPECT_EQ(mem.peek32(kStack - 14 + 10), kCode) << "the RTS itself";
    EXPECT_EQ(cpu.ctx.usp, 0xA00004u) << "the stack pointer moved before the read";
}

// The TRAP completes its 6-byte frame before the fetch at the handler fails, and the bus error
// adds 14 bytes below it. A depth of exactly 20 bytes shows that the fault was taken once.
TEST_F(Exceptions, UnexecutableHandlerGivesOneBusErrorAtTheHandlerAddress) {
    mem.set_unexecutable_range(0xE80000, 0xEA0000);
    mem.poke32(33 * 4, 0xE84000);  // TRAP #1 handler
    program({0x4E41});
    cpu.step();
    EXPECT_FALSE(cpu.halted());
    EXPECT_EQ(cpu.ctx.pc, handler(2));
    uint32_t sp = cpu.ctx.a[7];
    EXPECT_EQ(sp, kStack - 6 - 14);
    EXPECT_EQ(mem.peek32(sp + 2), 0xE84000u) << "fault address";
    EXPECT_EQ(mem.peek32(sp + 10), 0xE84000u) << "stacked PC: the handler address";
    EXPECT_EQ(mem.peek32(kStack - 4), kCode + 2) << "the TRAP's own frame is below";
}

// A handler address that cannot be fetched from: an unexecutable one takes a bus
// error, an odd one an address error stacked with it as the PC.
TEST_F(Exceptions, InterruptWithAHandlerThatFaultsStillSetsTheMask) {
    struct Case {
        const char* name;
        uint32_t handler_address;
        unsigned vector;
    };
    const Case cases[] = {
        {"unexecutable", 0xE84000, 2},
        {"odd", 0x30001, 3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CpuFixture f;
        f.mem.set_unexecutable_range(0xE80000, 0xEA0000);
        // Level 3 is autovectored, 24 + 3 = 27, so this entry is the one the interrupt uses.
        f.mem.poke32(27 * 4, t.handler_address);
        f.program({0x4E71});
        f.cpu.set_sr(0x2000);
        TestIrq irq;
        irq.raise(f.cpu.ctx, 3);
        f.cpu.ctx.cycles = -1;
        f.cpu.exec();
        EXPECT_EQ(irq.acks, 1);
        EXPECT_EQ(f.cpu.ctx.pc, handler(t.vector));
        EXPECT_EQ(f.cpu.ctx.sr_high & 7, 3u);
        EXPECT_FALSE(f.cpu.halted());
        // The interrupt's 6-byte frame lies on top and the fault's 14-byte frame under it, with
        // its PC at offset 10.
        EXPECT_EQ(f.mem.peek32(kStack - 6 - 14 + 10), t.handler_address) << "the stacked PC";
    }
}

// Outside step and exec there is no instruction to blame, so a fault is only counted and the read
// returns 0. The word read and the byte write in the range make two bus errors, the odd read one
// address error. No frame may be pushed.
TEST_F(Exceptions, FaultsOutsideARunLeaveTheCpuAlone) {
    mem.set_bus_error_range(0xA00000, 0xC00000);
    cpu.ctx.a[7] = kStack;
    uint32_t pc = cpu.ctx.pc;
    EXPECT_EQ(mem.read16(0xA00000), 0);  // machine code reading guest memory between runs
    EXPECT_EQ(mem.read16(0x000001), 0);
    mem.write8(0xA00000, 1);
    EXPECT_EQ(mem.bus_errors, 2);
    EXPECT_EQ(mem.address_errors, 1);
    EXPECT_EQ(cpu.ctx.a[7], kStack);
    EXPECT_EQ(cpu.ctx.pc, pc);
    EXPECT_FALSE(cpu.halted());
}

// A fault while a frame is stacked or a vector read would recurse without end:
// the CPU halts until the next reset, and exec only spends the budget.
TEST_F(Exceptions, FaultsThatCannotBeStackedHalt) {
    struct Case {
        const char* name;
        uint32_t ssp;
        uint32_t bus_error_lo, bus_error_hi;
        uint32_t noexec_lo, noexec_hi;
        uint32_t bus_error_vector;  // 0: keep
        std::vector<uint16_t> code;
    };
    // The rows fail at different stages: pushing the frame, reading TRAP #1's vector at 0x84 after
    // the frame is stacked, stacking an address error, and entering the bus error handler itself.
    // In the last row JMP goes to unexecutable 0xE80000, and the bus error vector points into the
    // same range.
    const Case cases[] = {
        {"odd supervisor stack", 0x7001, 0, 0, 0, 0, 0, {0x4E41}},
        {"unmapped supervisor stack", 0xA00100, 0xA00000, 0xC00000, 0, 0, 0, {0x4E41}},
        {"unreadable vector", kStack, 0x84, 0x88, 0, 0, 0, {0x4E41}},
        {"odd stack under an address error", 0x7001, 0, 0, 0, 0, 0, {0x3010}},
        {"bus error vector unexecutable too", kStack, 0, 0, 0xE80000, 0xEA0000, 0xE80010, {0x4EF9, 0x00E8, 0x0000}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CpuFixture f;
        f.mem.set_bus_error_range(t.bus_error_lo, t.bus_error_hi);
        f.mem.set_unexecutable_range(t.noexec_lo, t.noexec_hi);
        // Address 8 is the entry of vector 2, the bus error.
        if (t.bus_error_vector) f.mem.poke32(8, t.bus_error_vector);
        f.program(t.code);
        f.cpu.ctx.a[7] = t.ssp;
        // Only the MOVE (A0),D0 row uses this: the odd address raises the address error that the
        // odd stack then cannot take.
        f.cpu.ctx.a[0] = 0x5001;
        f.cpu.ctx.cycles = 100;
        f.cpu.exec();
        EXPECT_TRUE(f.cpu.halted());
        EXPECT_LT(f.cpu.ctx.cycles, 0) << "the run ended";
        // A fresh budget shows that the halt outlasts the run in which it happened. The step below
        // must not end it either.
        f.cpu.ctx.cycles = 500;
        f.cpu.ctx.d[1] = 0;
        f.cpu.exec();
        EXPECT_EQ(f.cpu.ctx.cycles, -1) << "a halted CPU spends the whole budget";
        f.cpu.step();
        EXPECT_TRUE(f.cpu.halted());
        // An empty range switches the faults off, so the run after the reset meets none of this
        // case's traps.
        f.mem.set_bus_error_range(0, 0);
        f.mem.set_unexecutable_range(0, 0);
        f.cpu.reset();
        EXPECT_FALSE(f.cpu.halted()) << "reset ends the halt";
        f.load(kCode, {0x7201});  // MOVEQ #1,D1 at the reset PC
        f.cpu.ctx.cycles = 0;
        f.cpu.exec();
        EXPECT_EQ(f.cpu.ctx.cycles, -4) << "runs again";
        // D1 was cleared while the CPU was halted, so the 1 proves that MOVEQ ran after the reset.
        EXPECT_EQ(f.cpu.ctx.d[1], 1u);
    }
}

}  // namespace
}  // namespace mivoda::test
