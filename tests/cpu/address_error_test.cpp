// Address errors as the MC68000 takes them: the 14-byte frame (status word with
// R/W, I/N and the function code, access address, instruction register, SR, PC as
// the chip's prefetch has it), what the instruction did before the fault, odd
// targets of jumps, branches and returns faulting on their prefetch, the cycles, and
// the faults of the exception processing itself.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

class AddressErrors : public ::testing::Test, public CpuFixture {};

struct Frame {
    uint16_t status;
    uint32_t address;
    uint16_t ir;
    uint16_t sr;
    uint32_t pc;
};
Frame frame_at(const FlatMemory& mem, uint32_t sp) {
    return {mem.peek16(sp), mem.peek32(sp + 2), mem.peek16(sp + 6), mem.peek16(sp + 8), mem.peek32(sp + 10)};
}

// Status words: IR bits 15-5, then R/W (0x10), I/N (0x08) and the function code.
constexpr uint16_t kReadSupervisorData = 0x15, kWriteSupervisorData = 0x05;
constexpr uint16_t kReadSupervisorProgram = 0x16, kReadUserData = 0x11;

// One instruction that faults, from its first word at kCode; the frame is the only
// one on the supervisor stack (a7 = kStack - 14 afterwards) unless `pushed` bytes
// went on it first.
TEST_F(AddressErrors, FramesPartialEffectsAndCycles) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t a0;
        bool user;
        uint16_t status;
        uint32_t address;
        uint16_t ir;
        uint32_t pc;  // stacked PC
        int cycles;
        uint32_t a0_after;
        uint32_t pushed = 0;  // bytes on the stack under the frame
    };
    const uint32_t kOdd = 0x5001;
    // clang-format off
    const Case cases[] = {
        // Reads: the PC is where the prefetch has got, past abs.W and a word -(An).
        {"MOVE.W (A0),D0", {0x3010}, kOdd, false,
         0x3000 | kReadSupervisorData, kOdd, 0x3010, kCode + 2, 58, kOdd},
        {"MOVE.W -(A0),D0 steps A0", {0x3020}, kOdd + 2, false,
         0x3020 | kReadSupervisorData, kOdd, 0x3020, kCode + 4, 60, kOdd},
        {"MOVE.L (A0)+,D0 does not step A0", {0x2018}, kOdd, false,
         0x2000 | kReadSupervisorData, kOdd, 0x2018, kCode + 2, 58, kOdd},
        {"MOVE.W abs.W,D0", {0x3038, 0x5001}, 0, false,
         0x3020 | kReadSupervisorData, kOdd, 0x3038, kCode + 4, 62, 0},
        {"MOVE.W d16(PC),D0 reads program space", {0x303A, 0x0001}, 0, false,
         0x3020 | kReadSupervisorProgram, kCode + 3, 0x303A, kCode + 2, 62, 0},
        {"ADDI.W #1,(A0) after its immediate", {0x0650, 0x0001}, kOdd, false,
         0x0640 | kReadSupervisorData, kOdd, 0x0650, kCode + 4, 62, kOdd},
        {"in user mode", {0x3010}, kOdd, true,
         0x3000 | kReadUserData, kOdd, 0x3010, kCode + 2, 58, kOdd},
        // Writes; CLR reads before it writes.
        {"CLR.W (A0) faults as a read", {0x4250}, kOdd, false,
         0x4240 | kReadSupervisorData, kOdd, 0x4250, kCode + 2, 58, kOdd},
        {"MOVE.L D0,-(A0): low word first, A0 not stepped", {0x2100}, kOdd, false,
         0x2100 | kWriteSupervisorData, kOdd - 2, 0x2100, kCode + 4, 62, kOdd},
        {"MOVE.W D0,-(A0): the next opcode is in IR", {0x3100, 0x4E71}, kOdd, false,
         0x4E60 | kWriteSupervisorData, kOdd - 2, 0x4E71, kCode + 4, 62, kOdd - 2},
        {"MOVEM.L D0-D1,-(A0)", {0x48E0, 0xC000}, kOdd, false,
         0x48E0 | kWriteSupervisorData, kOdd - 2, 0x48E0, kCode + 6, 62, kOdd},
        // Odd targets fault on their first prefetch, in program space.
        {"JMP (A0)", {0x4ED0}, 0x3001, false,
         0x4EC0 | kReadSupervisorProgram, 0x3001, 0x4ED0, kCode + 2, 58, 0x3001},
        {"JSR (A0) faults before its push", {0x4E90}, 0x3001, false,
         0x4E80 | kReadSupervisorProgram, 0x3001, 0x4E90, kCode + 2, 58, 0x3001},
        {"BRA.S to an odd address", {0x6001}, 0, false,
         0x6000 | kReadSupervisorProgram, kCode + 3, 0x6001, kCode + 2, 60, 0},
        {"BRA.W to an odd address", {0x6000, 0x0001}, 0, false,
         0x6000 | kReadSupervisorProgram, kCode + 3, 0x6000, kCode + 2, 60, 0},
        {"BSR.S pushes, then stacks the target", {0x6101}, 0, false,
         0x6100 | kReadSupervisorProgram, kCode + 3, 0x6101, kCode + 3, 68, 0, 4},
    };
    // clang-format on
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        cpu.ctx.a[7] = kStack;
        cpu.set_sr(0x2700);
        cpu.ctx.a[0] = t.a0;
        cpu.ctx.d[0] = 1;  // a MOVE's flags from it are those of SR 0x2700
        if (t.user) to_user_mode(0x6000);
        const uint16_t sr = cpu.ctx.sr();
        cpu.ctx.cycles = 0;
        const int cost = step_cost();
        EXPECT_EQ(cpu.ctx.pc, handler(3));
        ASSERT_EQ(cpu.ctx.a[7], kStack - t.pushed - 14);
        const Frame f = frame_at(mem, cpu.ctx.a[7]);
        EXPECT_EQ(f.status, t.status);
        EXPECT_EQ(f.address, t.address);
        EXPECT_EQ(f.ir, t.ir);
        EXPECT_EQ(f.sr, sr);
        EXPECT_EQ(f.pc, t.pc);
        EXPECT_EQ(cost, t.cycles);
        EXPECT_EQ(cpu.ctx.a[0], t.a0_after);
        if (t.pushed) {
            EXPECT_EQ(mem.peek32(kStack - 4), kCode + 2) << "BSR's return address";
        }
    }
}

TEST_F(AddressErrors, JsrToAnOddAddressPushesNothing) {
    program({0x4EB9, 0x0000, 0x3001});  // JSR $3001
    cpu.ctx.a[7] = kStack;
    cpu.step();
    EXPECT_EQ(cpu.ctx.pc, handler(3));
    EXPECT_EQ(cpu.ctx.a[7], kStack - 14) << "the frame right under the stack pointer";
    EXPECT_EQ(frame_at(mem, kStack - 14).pc, kCode + 6) << "past the address words the prefetch has read";
}

TEST_F(AddressErrors, DbccKeepsItsCounterWhenTheTargetIsOdd) {
    program({0x51C8, 0x0001});  // DBF D0,*+3
    cpu.ctx.d[0] = 0x12340005;
    cpu.ctx.a[7] = kStack;
    cpu.step();
    EXPECT_EQ(cpu.ctx.pc, handler(3));
    EXPECT_EQ(cpu.ctx.d[0], 0x12340005u);
    EXPECT_EQ(frame_at(mem, kStack - 14).address, kCode + 3);
    EXPECT_EQ(frame_at(mem, kStack - 14).pc, kCode + 4);
}

TEST_F(AddressErrors, RteToAnOddAddressStacksTheLoadedStatus) {
    program({0x4E73});
    cpu.ctx.a[7] = kStack - 6;
    mem.poke16(kStack - 6, 0x0015);  // user mode, X Z C
    mem.poke32(kStack - 4, 0x3001);
    cpu.ctx.usp = 0x6000;
    cpu.step();
    EXPECT_EQ(cpu.ctx.pc, handler(3));
    EXPECT_EQ(cpu.ctx.usp, 0x6000u);
    ASSERT_EQ(cpu.ctx.a[7], kStack - 14) << "the RTE's pops done, then the frame";
    const Frame f = frame_at(mem, kStack - 14);
    EXPECT_EQ(f.sr, 0x0015);
    EXPECT_EQ(f.status, 0x4E60 | 0x12) << "a user program read";
    EXPECT_EQ(f.address, 0x3001u);
}

// MOVE.L to memory sets the flags while it forms the destination; a fault on the
// write shows as much of them as the chip has set.
TEST_F(AddressErrors, MoveLongShowsTheFlagsTheChipHasSet) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t a1;  // the source address, even
        uint16_t ccr_after;
    };
    // D0 = $00008000, and the same long at $4000: N only in the low word.
    const Case cases[] = {
        {"register to (A0): none yet", {0x2080}, 0, 0x1F},
        {"register to d16(A0): the upper word's N and Z", {0x2140, 0x0000}, 0, 0x17},
        {"register to -(A0): all", {0x2100}, 0, 0x10},
        {"memory to (A0): the lower word's", {0x2091}, 0x4000, 0x18},
        {"memory to d16(A0): all", {0x2151, 0x0000}, 0x4000, 0x10},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        program(t.code);
        mem.poke32(0x4000, 0x00008000);
        cpu.ctx.a[7] = kStack;
        cpu.set_sr(0x271F);
        cpu.ctx.d[0] = 0x00008000;
        cpu.ctx.a[0] = 0x5001;
        cpu.ctx.a[1] = t.a1;
        cpu.step();
        EXPECT_EQ(cpu.ctx.pc, handler(3));
        EXPECT_EQ(frame_at(mem, kStack - 14).sr, 0x2700 | t.ccr_after);
    }
}

// The first prefetch at an odd handler address faults. After a TRAP that is an
// address error of the exception processing (I/N set), stacked with the handler's
// address; after an address error it is a double fault, which halts the chip.
TEST_F(AddressErrors, OddHandlerAddressOfATrapTakesAnAddressError) {
    mem.poke32(33 * 4, 0x30001);  // TRAP #1
    program({0x4E41});
    cpu.ctx.a[7] = kStack;
    cpu.ctx.cycles = 0;
    const int cost = step_cost();
    EXPECT_FALSE(cpu.halted());
    EXPECT_EQ(cpu.ctx.pc, handler(3));
    ASSERT_EQ(cpu.ctx.a[7], kStack - 6 - 14);
    const Frame f = frame_at(mem, cpu.ctx.a[7]);
    EXPECT_EQ(f.status, 0x4E40 | 0x1E) << "TRAP in IR, a supervisor program read, I/N set";
    EXPECT_EQ(f.address, 0x30001u);
    EXPECT_EQ(f.pc, 0x30001u);
    EXPECT_EQ(mem.peek32(kStack - 4), kCode + 2) << "the TRAP's own frame is below";
    EXPECT_EQ(cost, 38 + 58);
}

TEST_F(AddressErrors, DoubleFaultsHalt) {
    struct Case {
        const char* name;
        uint32_t address_error_vector;
        uint32_t ssp;
        std::vector<uint16_t> code;
    };
    const Case cases[] = {
        {"odd address-error handler", 0x30001, kStack, {0x3010}},
        {"odd supervisor stack under the frame", handler(3), 0x7001, {0x3010}},
        {"odd handler of a TRAP, then of the address error", 0x30001, kStack, {0x4E41}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CpuFixture f;
        f.mem.poke32(3 * 4, t.address_error_vector);
        f.mem.poke32(33 * 4, 0x30003);
        f.program(t.code);
        f.cpu.ctx.a[7] = t.ssp;
        f.cpu.ctx.a[0] = 0x5001;
        f.cpu.ctx.cycles = 100;
        f.cpu.exec();
        EXPECT_TRUE(f.cpu.halted());
        EXPECT_LT(f.cpu.ctx.cycles, 0);
    }
}

TEST_F(AddressErrors, OddResetPcHalts) {
    mem.poke32(0xFF0004, kCode + 1);
    cpu.reset();
    EXPECT_TRUE(cpu.halted());
    mem.poke32(0xFF0004, kCode);
    cpu.reset();
    EXPECT_FALSE(cpu.halted());
}

// The run goes on in the handler after the fault, with the exception's cycles spent.
TEST_F(AddressErrors, TheRunContinuesInTheHandler) {
    load(handler(3), {0x7201, 0x60FE});  // MOVEQ #1,D1; BRA.S *
    program({0x3010});
    cpu.ctx.a[0] = 0x5001;
    cpu.ctx.a[7] = kStack;
    cpu.ctx.cycles = 70;
    cpu.exec();
    EXPECT_EQ(cpu.ctx.d[1], 1u);
    EXPECT_EQ(cpu.ctx.cycles, 70 - 58 - 4 - 10);
}

}  // namespace
}  // namespace mivoda::test
