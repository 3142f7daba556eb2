// Instruction semantics where this CPU's rules are specific: the accepted
// deviations, flag rules, shift counts, divide overflow, BCD, MOVEM, branches.
// One table row per case: initial registers, flags and memory, one instruction,
// and the registers, flags, memory, pc and cycles expected afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

// The numbering matters to reg(): 0 to 7 select D0 to D7 and 8 to 15 select A0 to A7, so A2 is 10
// and reaches a[2]. Reordering these names would silently redirect table rows to other registers.
enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };
// These are the processor's own CCR bit positions, so they can be ORed straight into SR. The rows
// also use plain masks built from them: 0x1F is all five flags, 0x0F leaves out X, and 0x1D leaves
// out V.
constexpr uint8_t kX = 0x10, kN = 0x08, kZ = 0x04, kV = 0x02, kC = 0x01;
// Marks an expected pc or cycle count as not checked. For want_pc it takes the place of offset -1,
// which costs nothing because instructions start at even addresses and kCode is even.
constexpr int kAny = -1;

// One register and its full 32-bit value, used both to set up and to check. Byte and word rows
// therefore also pin the upper bits: EXT.W on 0x12345680 must give 0x1234FF80, with 0x1234
// untouched.
struct Reg {
    int r;
    uint32_t v;
};
// One big-endian word in memory. A byte operand at an even address is the upper half of the value,
// so {0x5000, 0x4200} supplies 0x42 to a MOVE.B from 0x5000, and a byte at 0x5001 would be the
// lower half.
struct Word {
    uint32_t address;
    uint16_t value;
};

// Rows fill this struct by position, so a new field belongs at the end with a default. Inserted
// earlier, it would shift the values of the existing rows.
struct Case {
    const char* name;
    // The opcode, then its extension words. Many rows contain literal addresses that assume kCode
    // is 0x1000: d16(PC) with displacement 0x10 reads 0x1002 + 0x10 = 0x1012, and the BSR.W row
    // expects 0x1004 on the stack. Moving kCode means recalculating those rows.
    std::vector<uint16_t> code;
    std::vector<Reg> regs;
    uint8_t ccr;               // initial CCR
    std::vector<Word> memory;  // initial words
    // Only listed registers are compared. One that must stay unchanged has to be listed with its
    // initial value, as D0 is in the DIVU overflow row.
    std::vector<Reg> want;     // registers afterwards
    uint8_t want_ccr;          // compared under want_ccr_mask
    // Bits left out of the mask are not compared, and a mask of 0 skips the flags altogether, as
    // many branch and stack rows do. The ORI to CCR row uses 0xFF so that bits 7 to 5 must read as
    // zero.
    uint8_t want_ccr_mask;
    // Only listed words are compared. Code words can be listed too: the NBCD #imm row names kCode
    // + 2 to show that the immediate itself is not overwritten with the result.
    std::vector<Word> want_memory;
    // Counted from the opcode, so straight-line code expects its own length in bytes and a jump
    // expects target minus kCode: RTS to 0x3000 is 0x2000. Backward branches give negative values.
    int want_pc = kAny;  // bytes past kCode
    int want_cycles = kAny;
};

// Returns a reference so that the same lookup serves both setup and checks. There is no range
// check: r must be one of the enum values, 0 to 15.
uint32_t& reg(CpuContext& c, int r) { return r < 8 ? c.d[r] : c.a[r - 8]; }

// Runs each row as set up, one step, then checks. The checks are EXPECTs, so a mismatch is
// reported and the remaining checks and rows still run.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& t : cases) {
        // Adds the row's name to any failure below; without it a message would show only a
        // register or address shared by many rows.
        SCOPED_TRACE(t.name);
        // Built inside the loop so that no registers, flags or memory carry over from one row to
        // the next.
        CpuFixture f;
        f.program(t.code);
        for (const Reg& r : t.regs) reg(f.cpu.ctx, r.r) = r.v;
        // 0x2700 is supervisor state with trace off and the interrupt mask at 7; the row's flags
        // fill the low byte. The 0x0C7C row depends on the supervisor state.
        f.cpu.set_sr(uint16_t(0x2700 | t.ccr));
        for (const Word& w : t.memory) f.mem.poke16(w.address, w.value);
        // Gives every row the same starting count, whatever the setup above did to it.
        f.cpu.ctx.cycles = 0;
        int cycles = f.step_cost();
        for (const Reg& r : t.want) EXPECT_EQ(reg(f.cpu.ctx, r.r), r.v) << "register " << r.r;
        // Both sides are masked, so bits outside the mask cannot fail the row. The message prints
        // the unmasked CCR to show the other flags as well.
        EXPECT_EQ(f.cpu.ctx.ccr() & t.want_ccr_mask, t.want_ccr & t.want_ccr_mask) << "CCR " << f.cpu.ctx.ccr();
        for (const Word& w : t.want_memory) EXPECT_EQ(f.mem.peek16(w.address), w.value) << "word at " << w.address;
        if (t.want_pc != kAny) {
            // The cast makes negative offsets work through unsigned wraparound: -2 becomes
            // 0xFFFFFFFE, and adding kCode gives kCode - 2.
            EXPECT_EQ(f.cpu.ctx.pc, CpuFixture::kCode + uint32_t(t.want_pc));
        }
        if (t.want_cycles != kAny) {
            EXPECT_EQ(cycles, t.want_cycles);
        }
        // Checked for every row, so no table can hold an instruction that is meant to change the
        // mode, trace or interrupt mask. It gives the RTR row its point: the popped word 0xFF1F
        // may alter the flags only.
        EXPECT_EQ(f.cpu.ctx.sr_high, 0x27u) << "SR high byte";
    }
}

// The indexed rows differ only in how the index is read. With A0 = 0x10000, D1 = 0x18000 and
// displacement 0xFE (-2), the word form takes 0x8000 as -0x8000 and reads 0x7FFE, while the long
// form reads 0x27FFE. In SUBQ.B #8 a count field of 0 stands for 8, and the whole address register
// changes: 0x00010004 becomes 0x0000FFFC. Byte steps through A7 are 2, which keeps the stack
// pointer even, but 1 through A6.
TEST(Instructions, AcceptedDeviationsAndAddressing) {
    run_cases({
        // clang-format off
        {"MOVE.B A0,D0 copies the low byte of A0", {0x1008}, {{A0, 0x12345680}, {D0, 0xFFFFFFFF}}, 0, {},
         {{D0, 0xFFFFFF80}}, kN, 0x0F, {}, 2, 4},
        {"MOVE.B A0,D0 with a zero low byte sets Z", {0x1008}, {{A0, 0x00001200}, {D0, 0x11111111}}, kN, {},
         {{D0, 0x11111100}}, kZ, 0x0F, {}, 2, 4},
        {"ADDQ.B #1,A0 adds to all 32 bits, no flags", {0x5208}, {{A0, 0x000000FF}}, 0x1F, {},
         {{A0, 0x00000100}}, 0x1F, 0x1F, {}, 2, 8},
        {"SUBQ.B #8,A1 subtracts from all 32 bits", {0x5109}, {{A1, 0x00010004}}, 0, {}, {{A1, 0x0000FFFC}}, 0,
         0x1F, {}, 2, 8},
        {"CMP.B A1,D0 compares the low byte of A1", {0xB009}, {{A1, 0xFFFFFF05}, {D0, 0x05}}, 0, {}, {}, kZ, 0x0F,
         {}, 2, 4},
        // clang-format on
        {"MOVEQ with bit 8 set (0x7100)", {0x7100}, {{D0, 0x12345678}}, 0, {}, {{D0, 0}}, kZ, 0x0F, {}, 2, 4},
        {"MOVEQ #-128,D7 (0x7F80)", {0x7F80}, {}, 0, {}, {{D7, 0xFFFFFF80}}, kN, 0x0F, {}, 2, 4},
        {"0x0C3C steps over one word", {0x0C3C, 0x1234}, {{D0, 0x55}}, 0x15, {}, {{D0, 0x55}}, 0x15, 0x1F, {}, 4, 20},
        {"0x0C7C steps over one word in supervisor mode", {0x0C7C, 0xFFFF}, {}, 0x0A, {}, {}, 0x0A, 0x1F, {}, 4, 20},
        // clang-format off
        {"MOVE.B (A7)+,D0 steps A7 by 2", {0x101F}, {{A7, 0x5000}}, 0, {{0x5000, 0x4200}}, {{A7, 0x5002}, {D0, 0x42}},
         0, 0x0F, {}, 2, 8},
        {"MOVE.B (A6)+,D0 steps A6 by 1", {0x101E}, {{A6, 0x5000}}, 0, {{0x5000, 0x4200}}, {{A6, 0x5001}, {D0, 0x42}},
         0, 0x0F, {}, 2, 8},
        {"MOVE.B -(A7),D0 steps A7 by 2", {0x1027}, {{A7, 0x5002}}, 0, {{0x5000, 0x4200}}, {{A7, 0x5000}, {D0, 0x42}},
         0, 0x0F, {}, 2, 10},
        {"d8(A0,D1.W): the index word is sign-extended", {0x3430, 0x10FE}, {{A0, 0x00010000}, {D1, 0x00018000}}, 0,
         {{0x7FFE, 0xABCD}}, {{D2, 0xABCD}}, kN, 0x0F, {}, 4, 14},
        {"d8(A0,D1.L): the whole index register", {0x3430, 0x18FE}, {{A0, 0x00010000}, {D1, 0x00018000}}, 0,
         {{0x27FFE, 0x1234}}, {{D2, 0x1234}}, 0, 0x0F, {}, 4, 14},
        {"d8(A0,A1.W), bits 10-8 ignored", {0x3430, 0x9704}, {{A0, 0x5000}, {A1, 0xFFFF0010}}, 0, {{0x5014, 0x0777}},
         {{D2, 0x0777}}, 0, 0x0F, {}, 4, 14},
        {"d16(PC): relative to the extension word", {0x303A, 0x0010}, {}, 0, {{0x1012, 0x8001}}, {{D0, 0x8001}}, kN,
         0x0F, {}, 4, 12},
        {"abs.W is sign-extended (and masked to 24 bits)", {0x3038, 0x8000}, {}, 0, {{0xFF8000, 0x2222}},
         {{D0, 0x2222}}, 0, 0x0F, {}, 4, 12},
        {"MOVE.W #imm,(A0) costs 8", {0x30BC, 0xBEEF}, {{A0, 0x5000}}, 0, {}, {}, kN, 0x0F, {{0x5000, 0xBEEF}}, 4, 8},
        {"MOVE.L #imm,D0 costs 4", {0x203C, 0x1234, 0x5678}, {}, 0, {}, {{D0, 0x12345678}}, 0, 0x0F, {}, 6, 4},
        {"CHK D3,D5 (0x4B83) is CHK: in bounds, no change", {0x4B83}, {{D5, 2}, {D3, 3}}, 0x1F, {}, {}, 0x1F, 0x1F,
         {}, 2, 10},
        {"NBCD d16(PC) writes back at the PC-relative address", {0x483A, 0x0010}, {}, 0, {{0x1012, 0x0100}}, {}, kC | kX,
         0x11, {{0x1012, 0x9900}}, 4, 16},
        {"NBCD #imm only sets the flags", {0x483C, 0x0001}, {}, kZ, {}, {}, kX | kC | kN, 0x1D,
         {{CpuFixture::kCode + 2, 0x0001}}, 4, 8},
        {"EXG D1,A2", {0xC38A}, {{D1, 1}, {A2, 2}}, 0, {}, {{D1, 2}, {A2, 1}}, 0, 0, {}, 2, 6},
        {"ADDA.W sign-extends its source", {0xD0C1}, {{A0, 0x10000}, {D1, 0xFFFF}}, 0x1F, {}, {{A0, 0xFFFF}}, 0x1F,
         0x1F, {}, 2, 4},
        {"CMPA.W compares 32 bits of the sign-extended word", {0xB0C1}, {{A0, 0xFFFF8000}, {D1, 0x8000}}, 0, {}, {},
         kZ, 0x0F, {}, 2, 4},
        // clang-format on
    });
}

// NEGX, ADDX, SUBX and the BCD operations clear Z on a non-zero result and otherwise leave it, so
// that a multi-part number can be tested as a whole; this is why similar rows start with Z both
// set and clear. The BCD rows expect N to follow the decimal carry, not bit 7: 0x45 + 0x38 = 0x83
// leaves N clear, while 0x65 + 0x38 gives 0x03 with N set. Division puts the remainder in the
// upper word: 7 by 2 is 0x00010003, and -7 by 2 is 0xFFFFFFFD, remainder -1 and quotient -3.
TEST(Instructions, ArithmeticFlags) {
    run_cases({
        // clang-format off
        {"ADD.B #1,D0 overflows into N and V", {0xD03C, 0x0001}, {{D0, 0x7F}}, kX | kC, {}, {{D0, 0x80}},
         kN | kV, 0x1F, {}, 4, 4},
        {"NEGX.B of 1 with X clear: 0xFF, C = X = 1, Z (clear) unchanged", {0x4000}, {{D0, 0x01}}, 0, {},
         {{D0, 0xFF}}, kX | kN | kC, 0x1D, {}, 2, 4},
        {"NEGX.B with a non-zero result clears Z", {0x4000}, {{D0, 0x01}}, kZ, {}, {{D0, 0xFF}}, kX | kN | kC, 0x1D,
         {}, 2, 4},
        {"NEGX.B of 0 with X clear: 0, C = X = 0, Z kept set", {0x4000}, {{D0, 0x00}}, kZ, {}, {{D0, 0}}, kZ, 0x1D, {},
         2, 4},
        {"NEGX.B of 0 with X clear: Z kept clear", {0x4000}, {{D0, 0x00}}, 0, {}, {{D0, 0}}, 0, 0x1D, {}, 2, 4},
        {"ADDX.L giving zero keeps Z", {0xD181}, {{D0, 0xFFFFFFFF}, {D1, 1}}, kZ, {}, {{D0, 0}}, kX | kZ | kC, 0x1D,
         {}, 2, 8},
        {"ADDX.L giving non-zero clears Z", {0xD181}, {{D0, 1}, {D1, 1}}, kZ, {}, {{D0, 2}}, 0, 0x1F, {}, 2, 8},
        {"SUBX.W -(A1),-(A0) uses X", {0x9149}, {{A0, 0x5004}, {A1, 0x6004}}, kX, {{0x5002, 0x0010}, {0x6002, 0x0005}},
         {{A0, 0x5002}, {A1, 0x6002}}, 0, 0x1F, {{0x5002, 0x000A}}, 2, 18},
        {"CMP.W leaves X alone", {0xB041}, {{D0, 1}, {D1, 2}}, 0, {}, {}, kN | kC, 0x1F, {}, 2, 4},
        {"NEG.L of 0x80000000 overflows", {0x4480}, {{D0, 0x80000000}}, 0, {}, {{D0, 0x80000000}},
         kX | kN | kV | kC, 0x1F, {}, 2, 6},
        {"CLR.W sets only Z; X kept", {0x4240}, {{D0, 0xFFFFFFFF}}, kX | kN | kV | kC, {}, {{D0, 0xFFFF0000}},
         kX | kZ, 0x1F, {}, 2, 4},
        {"MULU is unsigned 16x16", {0xC0C1}, {{D0, 0xFFFF}, {D1, 0xFFFF}}, kV | kC, {}, {{D0, 0xFFFE0001}}, kN, 0x0F,
         {}, 2, 70},
        {"MULS is signed 16x16", {0xC1C1}, {{D0, 0x0000FFFF}, {D1, 0x00000002}}, 0, {}, {{D0, 0xFFFFFFFE}}, kN, 0x0F,
         {}, 2, 70},
        {"MULU (A0),D0 costs 74", {0xC0D0}, {{A0, 0x5000}, {D0, 3}}, 0, {{0x5000, 5}}, {{D0, 15}}, 0, 0x0F, {}, 2, 74},
        {"DIVU quotient overflow: V, D0 unchanged", {0x80C1}, {{D0, 0x00020000}, {D1, 1}}, kN | kZ | kC, {},
         {{D0, 0x00020000}}, kN | kZ | kV | kC, 0x0F, {}, 2, 133},
        {"DIVU 7 by 2", {0x80C1}, {{D0, 7}, {D1, 2}}, kV | kC, {}, {{D0, 0x00010003}}, 0, 0x0F, {}, 2, 133},
        {"DIVS 0x80000000 by -1 overflows", {0x81C1}, {{D0, 0x80000000}, {D1, 0xFFFF}}, 0, {}, {{D0, 0x80000000}},
         kV, 0x0F, {}, 2, 150},
        {"DIVS -7 by 2: remainder takes the dividend's sign", {0x81C1}, {{D0, 0xFFFFFFF9}, {D1, 2}}, 0, {},
         {{D0, 0xFFFFFFFD}}, kN, 0x0F, {}, 2, 150},
        {"ABCD 0x45 + 0x38 clears Z", {0xC101}, {{D0, 0x45}, {D1, 0x38}}, kZ, {}, {{D0, 0x83}}, 0, 0x1F, {}, 2, 6},
        {"ABCD 0x65 + 0x38 carries", {0xC101}, {{D0, 0x65}, {D1, 0x38}}, 0, {}, {{D0, 0x03}}, kX | kN | kC, 0x1F, {},
         2, 6},
        {"ABCD adds X", {0xC101}, {{D0, 0x09}, {D1, 0x00}}, kX, {}, {{D0, 0x10}}, 0, 0x1F, {}, 2, 6},
        {"SBCD 0x42 - 0x15", {0x8101}, {{D0, 0x42}, {D1, 0x15}}, 0, {}, {{D0, 0x27}}, 0, 0x1D, {}, 2, 6},
        {"SBCD 0x15 - 0x42 borrows", {0x8101}, {{D0, 0x15}, {D1, 0x42}}, 0, {}, {{D0, 0x73}}, kX | kN | kC, 0x1D, {},
         2, 6},
        {"SBCD -(A1),-(A0)", {0x8109}, {{A0, 0x5001}, {A1, 0x6001}}, kX, {{0x5000, 0x5000}, {0x6000, 0x1900}},
         {{A0, 0x5000}, {A1, 0x6000}}, 0, 0x1D, {{0x5000, 0x3000}}, 2, 18},
        // clang-format on
        {"NBCD of 0 with X clear keeps Z", {0x4800}, {{D0, 0}}, kZ, {}, {{D0, 0}}, kZ, 0x1D, {}, 2, 6},
        {"NBCD of 1", {0x4800}, {{D0, 1}}, kZ, {}, {{D0, 0x99}}, kX | kN | kC, 0x1D, {}, 2, 6},
        {"TAS sets bit 7 after testing", {0x4AC0}, {{D0, 0x00}}, kV | kC, {}, {{D0, 0x80}}, kZ, 0x0F, {}, 2, 4},
        {"EXT.W", {0x4880}, {{D0, 0x12345680}}, 0, {}, {{D0, 0x1234FF80}}, kN, 0x0F, {}, 2, 4},
        {"EXT.L", {0x48C0}, {{D0, 0x12348000}}, 0, {}, {{D0, 0xFFFF8000}}, kN, 0x0F, {}, 2, 4},
        {"SWAP sets N from bit 31", {0x4840}, {{D0, 0x80001234}}, 0, {}, {{D0, 0x12348000}}, 0, 0x0F, {}, 2, 4},
    });
}

// Shift costs follow the count, not the operand width: 6 + 2n for bytes and words in registers, 8
// + 2n for longs, so LSL.L by 40 costs 88 although nothing is left after 32. ROXL.W turns through
// 17 bits because X takes part, hence a count of 17 restores D0. ASL sets V if the sign changes at
// any step, as in 0x2000, 0x4000, 0x8000. Bit numbers wrap at 32 in a data register (33 is bit 1)
// and at 8 for memory and immediates (9 is bit 1, 12 is bit 4); Z reports the bit before it
// changes.
TEST(Instructions, ShiftsAndBits) {
    run_cases({
        // clang-format off
        {"LSL.L D1,D0 by 0: flags from D0, X kept", {0xE3A8}, {{D1, 0}, {D0, 0x80000000}}, kX | kV | kC, {},
         {{D0, 0x80000000}}, kX | kN, 0x1F, {}, 2, 8},
        {"LSL.L D1,D0 by 32: C = X = old bit 0", {0xE3A8}, {{D1, 32}, {D0, 0x00000001}}, 0, {}, {{D0, 0}},
         kX | kZ | kC, 0x1F, {}, 2, 72},
        {"LSL.L D1,D0 by 40", {0xE3A8}, {{D1, 40}, {D0, 0xFFFFFFFF}}, kX, {}, {{D0, 0}}, kZ, 0x1F, {}, 2, 88},
        {"LSR.W D1,D0 by 16: C = X = old bit 15", {0xE268}, {{D1, 16}, {D0, 0x12348000}}, 0, {}, {{D0, 0x12340000}},
         kX | kZ | kC, 0x1F, {}, 2, 38},
        {"ROXR.B D1,D0 by 0: C takes X", {0xE230}, {{D1, 0}, {D0, 0x01}}, kX, {}, {{D0, 0x01}}, kX | kC, 0x1F, {}, 2,
         // clang-format on
         6},
        {"ROR.B D1,D0 by 0: C cleared", {0xE238}, {{D1, 0}, {D0, 0x01}}, kX | kC, {}, {{D0, 0x01}}, kX, 0x1F, {}, 2, 6},
        {"ROXL.B #1 shifts X in", {0xE310}, {{D0, 0x80}}, kX, {}, {{D0, 0x01}}, kX | kC, 0x1F, {}, 2, 8},
        {"ROXL.W D1 by 17 is a full turn",
         {0xE370},
         {{D1, 17}, {D0, 0x1234}},
         0,
         {},
         {{D0, 0x1234}},
         0,
         0x1F,
         {},
         2,
         40},
        {"ROL.L #8", {0xE198}, {{D0, 0x12345678}}, 0, {}, {{D0, 0x34567812}}, 0, 0x1F, {}, 2, 24},
        // clang-format off
        {"ROR.W #1 keeps X, C from the bit rotated in", {0xE258}, {{D0, 0x0001}}, kX, {}, {{D0, 0x8000}},
         kX | kN | kC, 0x1F, {}, 2, 8},
        {"ASL.B #1 of 0x40 sets V", {0xE300}, {{D0, 0x40}}, 0, {}, {{D0, 0x80}}, kN | kV, 0x1F, {}, 2, 8},
        {"ASL.B #1 of 0xC0: V clear, C set", {0xE300}, {{D0, 0xC0}}, 0, {}, {{D0, 0x80}}, kX | kN | kC, 0x1F, {}, 2, 8},
        {"ASL.W #2 of 0x2000: the sign changed on the way", {0xE540}, {{D0, 0x2000}}, 0, {}, {{D0, 0x8000}},
         kN | kV, 0x1F, {}, 2, 10},
        {"ASR.B #3 of 0x80 keeps the sign", {0xE600}, {{D0, 0x80}}, 0, {}, {{D0, 0xF0}}, kN, 0x1F, {}, 2, 12},
        {"ASR.L D1 by 40 fills with the sign", {0xE2A0}, {{D1, 40}, {D0, 0x80000000}}, 0, {}, {{D0, 0xFFFFFFFF}},
         kX | kN | kC, 0x1F, {}, 2, 88},
        {"LSR memory by one", {0xE2D0}, {{A0, 0x5000}}, 0, {{0x5000, 0x8001}}, {}, kX | kC, 0x1F, {{0x5000, 0x4000}},
         2, 12},
        // clang-format on
        {"BTST D2,#$10 with D2 = 4", {0x053C, 0x0010}, {{D2, 4}}, kZ, {}, {}, 0, kZ, {}, 4, 10},
        {"BTST D2,#$10 with D2 = 12 tests bit 4", {0x053C, 0x0010}, {{D2, 12}}, kZ, {}, {}, 0, kZ, {}, 4, 10},
        {"BTST D2,#$10 with D2 = 3", {0x053C, 0x0010}, {{D2, 3}}, 0, {}, {}, kZ, kZ, {}, 4, 10},
        {"BCHG D1,D0 with D1 = 33 toggles bit 1", {0x0340}, {{D1, 33}, {D0, 0}}, 0, {}, {{D0, 2}}, kZ, 0x1F, {}, 2, 8},
        // clang-format off
        {"BSET #9 on memory takes it modulo 8", {0x08D0, 0x0009}, {{A0, 0x5000}}, 0x0B, {{0x5000, 0x0000}}, {},
         0x0B | kZ, 0x1F, {{0x5000, 0x0200}}, 4, 16},
        // clang-format on
        {"BCLR #31,D0", {0x0880, 0x001F}, {{D0, 0x80000001}}, 0, {}, {{D0, 0x00000001}}, 0, 0x1F, {}, 4, 14},
    });
}

// Branch displacements count from the word after the opcode: 0x60FC is -4 from kCode + 2, so pc
// ends at -2. DBF decrements only the low word and leaves the loop when it becomes 0xFFFF. For
// -(A0) the MOVEM mask is reversed, with bit 15 for D0 and bit 7 for A0, so 0xC080 means D0, D1
// and A0, stored upward from 0x4FF4. When (A0)+ also loads A0, the final address wins over the
// loaded word. LINK A6,#-8 pushes at 0x5FFC, copies that to A6, then lowers A7 to 0x5FF4.
TEST(Instructions, ProgramControl) {
    run_cases({
        // clang-format off
        {"BSR.W pushes the next address", {0x6100, 0x0100}, {{A7, 0x6000}}, 0, {}, {{A7, 0x5FFC}}, 0, 0,
         {{0x5FFC, 0x0000}, {0x5FFE, 0x1004}}, 0x102, 18},
        // clang-format on
        {"BSR.S", {0x6110}, {{A7, 0x6000}}, 0, {}, {{A7, 0x5FFC}}, 0, 0, {{0x5FFE, 0x1002}}, 0x12, 18},
        {"BRA.S backwards", {0x60FC}, {}, 0, {}, {}, 0, 0, {}, -2, 10},
        {"BEQ.W not taken", {0x6700, 0x0010}, {}, 0, {}, {}, 0, 0, {}, 4, 8},
        {"BEQ.W taken", {0x6700, 0x0010}, {}, kZ, {}, {}, 0, 0, {}, 0x12, 10},
        {"BGT.S taken with N = V", {0x6E10}, {}, kN | kV, {}, {}, 0, 0, {}, 0x12, 10},
        {"BLE.S taken with Z", {0x6F10}, {}, kZ, {}, {}, 0, 0, {}, 0x12, 10},
        {"BHI.S not taken with C", {0x6210}, {}, kC, {}, {}, 0, 0, {}, 2, 8},
        // clang-format off
        {"DBF with D0.W = 0 leaves the loop", {0x51C8, 0xFFFE}, {{D0, 0x12340000}}, 0, {}, {{D0, 0x1234FFFF}}, 0, 0,
         {}, 4, 12},
        {"DBF with D0.W = 3 loops", {0x51C8, 0xFFFC}, {{D0, 3}}, 0, {}, {{D0, 2}}, 0, 0, {}, -2, 10},
        {"DBEQ with Z set falls through", {0x57C8, 0xFFFC}, {{D0, 3}}, kZ, {}, {{D0, 3}}, 0, 0, {}, 4, 12},
        {"MOVEM.L D0-D1/A0,-(A0) stores the old A0", {0x48E0, 0xC080},
         {{A0, 0x5000}, {D0, 0x11111111}, {D1, 0x22222222}}, 0, {}, {{A0, 0x4FF4}}, 0, 0,
         {{0x4FF4, 0x1111}, {0x4FF6, 0x1111}, {0x4FF8, 0x2222}, {0x4FFA, 0x2222}, {0x4FFC, 0x0000}, {0x4FFE, 0x5000}},
         4, 8 + 3 * 8},
        {"MOVEM.W (A0)+,D0/A0: A0 ends four above", {0x4C98, 0x0101}, {{A0, 0x5000}}, 0,
         {{0x5000, 0x1234}, {0x5002, 0x5678}}, {{D0, 0x00001234}, {A0, 0x5004}}, 0, 0, {}, 4, 8},
        {"MOVEM.W (A0)+,D0 sign-extends into D0", {0x4C98, 0x0001}, {{A0, 0x5000}, {D0, 0}}, 0, {{0x5000, 0x8000}},
         {{D0, 0xFFFF8000}, {A0, 0x5002}}, 0, 0, {}, 4, 4},
        {"MOVEM.L (A0),D1/A6 in mask order", {0x4CD0, 0x4002}, {{A0, 0x5000}}, 0,
         {{0x5000, 0x0001}, {0x5002, 0x0002}, {0x5004, 0x0003}, {0x5006, 0x0004}},
         {{D1, 0x00010002}, {A6, 0x00030004}}, 0, 0, {}, 4, 16 + 16},
        {"MOVEM.W D0/A1,(A0) stores low words", {0x4890, 0x0201}, {{A0, 0x5000}, {D0, 0xAAAA1111}, {A1, 0xBBBB2222}},
         0, {}, {}, 0, 0, {{0x5000, 0x1111}, {0x5002, 0x2222}}, 4, 16 + 8},
        {"RTR sets all five flags, SR high byte kept", {0x4E77}, {{A7, 0x6000}}, 0,
         {{0x6000, 0xFF1F}, {0x6002, 0x0000}, {0x6004, 0x3000}}, {{A7, 0x6006}}, 0x1F, 0x1F, {}, 0x2000, 20},
        {"RTS", {0x4E75}, {{A7, 0x6000}}, 0, {{0x6000, 0x0000}, {0x6002, 0x3000}}, {{A7, 0x6004}}, 0, 0, {}, 0x2000,
         16},
        {"JMP d16(A0)", {0x4EE8, 0x0100}, {{A0, 0x3000}}, 0, {}, {}, 0, 0, {}, 0x2100, 22},
        {"JSR (A0) pushes the next address", {0x4E90}, {{A0, 0x3000}, {A7, 0x6000}}, 0, {}, {{A7, 0x5FFC}}, 0, 0,
         {{0x5FFE, 0x1002}}, 0x2000, 24},
        {"LEA d8(A0,D0.L),A1", {0x43F0, 0x0804}, {{A0, 0x3000}, {D0, 0x100}}, 0, {}, {{A1, 0x3104}}, 0, 0, {}, 4, 26},
        {"PEA abs.L", {0x4879, 0x0012, 0x3456}, {{A7, 0x6000}}, 0, {}, {{A7, 0x5FFC}}, 0, 0,
         {{0x5FFC, 0x0012}, {0x5FFE, 0x3456}}, 6, 32},
        {"LINK A6,#-8", {0x4E56, 0xFFF8}, {{A6, 0x12345678}, {A7, 0x6000}}, 0, {}, {{A6, 0x5FFC}, {A7, 0x5FF4}}, 0, 0,
         {{0x5FFC, 0x1234}, {0x5FFE, 0x5678}}, 4, 16},
        {"LINK A7 stacks A7 from before the push", {0x4E57, 0x0000}, {{A7, 0x6000}}, 0, {}, {{A7, 0x5FFC}}, 0, 0,
         {{0x5FFC, 0x0000}, {0x5FFE, 0x6000}}, 4, 16},
        {"UNLK A6", {0x4E5E}, {{A6, 0x5FFC}}, 0, {{0x5FFC, 0x1234}, {0x5FFE, 0x5678}}, {{A6, 0x12345678}, {A7, 0x6000}},
         0, 0, {}, 2, 12},
        {"MOVEP.L D0,0(A0)", {0x01C8, 0x0000}, {{D0, 0x11223344}, {A0, 0x5000}}, 0, {},
         {}, 0, 0, {{0x5000, 0x1100}, {0x5002, 0x2200}, {0x5004, 0x3300}, {0x5006, 0x4400}}, 4, 36},
        {"MOVEP.W 1(A0),D0", {0x0108, 0x0001}, {{D0, 0xFFFFFFFF}, {A0, 0x5000}}, 0, {{0x5000, 0x00AB}, {0x5002, 0x00CD}},
         {{D0, 0xFFFFABCD}}, 0, 0, {}, 4, 28},
        // clang-format on
        {"Scc true on Dn", {0x57C0}, {{D0, 0x12345600}}, kZ, {}, {{D0, 0x123456FF}}, 0, 0, {}, 2, 6},
        {"Scc false on Dn", {0x56C0}, {{D0, 0x123456AA}}, kZ, {}, {{D0, 0x12345600}}, 0, 0, {}, 2, 4},
        {"ORI to CCR drops bits 7-5", {0x003C, 0x00FF}, {}, 0, {}, {}, 0x1F, 0xFF, {}, 4, 20},
        {"EORI to CCR", {0x0A3C, 0x0011}, {}, 0x1F, {}, {}, 0x0E, 0x1F, {}, 4, 20},
        {"MOVE to CCR uses the low byte", {0x44C0}, {{D0, 0xFF0A}}, 0x1F, {}, {}, 0x0A, 0x1F, {}, 2, 12},
    });
}

}  // namespace
}  // namespace mivoda::test
