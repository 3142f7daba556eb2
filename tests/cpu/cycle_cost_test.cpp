// Cycle costs, family by family. The expected numbers are the cost tables written
// out by hand (base + addressing-mode component), including the places where this
// CPU's costs differ from the chip's published timing on purpose.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

// Builds single instructions as machine words, runs them on a CPU over flat memory and compares
// the cycles charged with tables written out by hand. A table row goes through run_rows, which
// joins a base opcode with the addressing-mode bits and extension words from source_ea; MOVE has
// its own source by destination grid, and instructions without a mode column are listed as plain
// word lists. The rows of a test share one CPU and one memory, so prepare() has to come before a
// case's own register or memory changes, and cost() last. Interrupts are the exception: they run
// through exec() with the cycle budget already spent.
constexpr int X = -1;  // mode not accepted by the instruction

// Columns of every per-mode row.
enum Col { cDn, cAn, cInd, cPost, cPre, cDisp, cIndex, cAbsW, cAbsL, cPcDisp, cPcIndex, cImm };
// Indexed by Col, as are the cycle arrays of EaRow and the source rows of the MOVE tables, so a
// column that moves in one of them has to move in all. The text serves failure messages.
const char* const kColName[12] = {"Dn",        "An",    "(An)",  "(An)+",   "-(An)",     "d16(An)",
                                  "d8(An,Xn)", "abs.W", "abs.L", "d16(PC)", "d8(PC,Xn)", "#imm"};

// Effective-address bits (register 2 where the mode has one) and extension words.
// Addresses land in the data area around 0x4200; index register D3 holds 0.
struct EaForm {
    // The low six bits of an opcode, mode in bits 5-3 and register in bits 2-0: 0x2A is mode 5,
    // register 2, which is d16(A2). They are ORed into an opcode that has these bits clear.
    uint16_t bits;
    // Follows the opcode, but after an immediate or register mask when the instruction has one of
    // those.
    std::vector<uint16_t> ext;
};
// Size matters to the immediate form alone, where a long takes two extension words and a byte or
// word takes one. The addresses are even and non-zero, so that a row measures its own instruction
// and not an address error.
EaForm source_ea(int col, int size) {
    switch (col) {
    case cDn: return {0x02, {}};
    case cAn: return {0x0A, {}};
    case cInd: return {0x12, {}};
    case cPost: return {0x1A, {}};
    // Steps down from A2 = 0x4200, so a word operand is read at 0x41FE and a long one at 0x41FC.
    case cPre: return {0x22, {}};
    case cDisp: return {0x2A, {0x0010}};
    // The extension word 0x3000 selects D3 as a word index with displacement 0. With D3 = 0 the
    // operand is at A2 itself, 0x4200.
    case cIndex: return {0x32, {0x3000}};
    case cAbsW: return {0x38, {0x4000}};
    case cAbsL: return {0x39, {0x0000, 0x4100}};
    case cPcDisp: return {0x3A, {0x2FFE}};  // 0x1002 + 0x2FFE = 0x4000
    // Index and displacement are both 0, so the operand is the extension word itself, read from
    // the code: 0x3000 at 0x1002. That is still a non-zero divisor, an upper bound above D1's 1
    // for CHK, and an even jump target.
    case cPcIndex: return {0x3B, {0x3000}};
    // Also reached for cImm. A byte instruction takes the low half of its word, 0x01.
    default: return {0x3C, size == 4 ? std::vector<uint16_t>{0x0101, 0x0101} : std::vector<uint16_t>{0x0101}};
    }
}

// GoogleTest makes a new fixture for each TEST_F but not for each row, so what one row leaves in
// registers, memory or status is there for the next until prepare() runs. Its methods are public
// because run_rows and the setup lambdas, which are not members, call into it.
class CycleCosts : public ::testing::Test, public CpuFixture {
public:
    // Registers and memory every row starts from: supervisor mode, no flags, data
    // registers 0x00010001 (non-zero divisors, in-bounds CHK), D3 = 0 (index),
    // A0-A6 in the data area, data words 0x0101.
    void prepare() {
        // The low word is 1, so CHK D2,D1 compares 1 with a bound of 1 and does not trap. DIVU
        // D2,D1 divides 0x00010001 by 1, which overflows a 16-bit quotient, while dividing by the
        // data word 0x0101 gives 255; the tables expect the same base cost for both.
        for (int i = 0; i < 8; ++i) cpu.ctx.d[i] = 0x00010001;
        // Has to follow the loop. With the loop's value the index word would be 1, and indexed
        // word and long operands would lie at odd addresses and fault.
        cpu.ctx.d[3] = 0;
        // A0 = 0x4000 up to A6 = 0x4600, 0x100 apart. Sources use A2 = 0x4200 and MOVE
        // destinations A4 = 0x4400, so the two operands of a MOVE stay clear of each other.
        for (int i = 0; i < 7; ++i) cpu.ctx.a[i] = 0x4000 + uint32_t(i) * 0x100;
        cpu.ctx.a[7] = kStack;
        cpu.ctx.usp = 0x7000;
        // Supervisor mode has to be restored for each row: MOVE (A2),SR, for one, loads 0x0101,
        // whose supervisor bit is clear. Clear condition codes make the conditional cases depend
        // on their setup alone.
        cpu.set_sr(0x2700);
        cpu.ctx.irq_level = 0;
        cpu.ctx.cycles = 0;
        // Undoes what earlier rows stored. The range starts below A0 and ends above the absolute
        // destinations of MOVE at 0x4800 and 0x4900; the stacks at 0x7000 and 0x8000 lie outside
        // it and keep their contents.
        for (uint32_t a = 0x3E00; a < 0x4A00; a += 2) mem.poke16(a, 0x0101);
    }
    // Changes nothing but the code words and pc, so the state set up beforehand is what the
    // instruction sees. Words of an earlier, longer instruction may remain after these; they do
    // not matter, as a single instruction is stepped.
    int cost(const std::vector<uint16_t>& words) {
        program(words);
        return step_cost();
    }
};

// One instruction over the twelve addressing modes, at a fixed size and with fixed other operands.
struct EaRow {
    const char* name;
    // The mode and register bits (5-0) must be 0, because run_rows ORs them in and cannot clear a
    // bit that is already set.
    uint16_t opcode;
    // Operand size in bytes. It decides the length of an immediate source and nothing else; the
    // size the CPU uses is encoded in the opcode, and the two have to agree.
    int size;
    std::vector<uint16_t> before_ea;  // extension words that precede the operand's own
    // In the order of Col. A mode marked X is skipped, so no test here shows what the CPU does
    // with it.
    std::array<int, 12> cycles;
};

// Prepares the machine again for each cell, since an earlier mode may have stepped A2 or written
// its operand. ADDI.L to abs.W, for example, becomes 0x06B8, 0x0000, 0x0011, 0x4000: opcode with
// mode bits, long immediate, then the operand's address.
void run_rows(CycleCosts& t, const std::vector<EaRow>& rows) {
    for (const EaRow& row : rows) {
        for (int col = 0; col < 12; ++col) {
            if (row.cycles[col] == X) continue;
            t.prepare();
            EaForm ea = source_ea(col, row.size);
            std::vector<uint16_t> words{uint16_t(row.opcode | ea.bits)};
            // The CPU reads an immediate, bit number or register mask before the operand's
            // extension words. In the other order it would take the address for the immediate.
            words.insert(words.end(), row.before_ea.begin(), row.before_ea.end());
            words.insert(words.end(), ea.ext.begin(), ea.ext.end());
            EXPECT_EQ(t.cost(words), row.cycles[col]) << row.name << " with " << kColName[col];
        }
    }
}

//                                          Dn  An (An) (An)+ -(An) d16  d8 absW absL d16PC d8PC #imm
TEST_F(CycleCosts, ArithmeticAndLogicToRegister) {
    // A byte or word row is 4 plus the mode: (An) 4, -(An) 6, d16 8, d8 10, abs.L 12. A long row
    // other than MOVEA.L is 6 plus the mode, whose memory component is 4 higher, so ADD.L (A2),D1
    // is 6 + 8 = 14; from a register it is 8. An immediate adds nothing to the base.
    run_rows(*this, {
                        {"ADD.B <ea>,D1", 0xD200, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"ADD.W <ea>,D1", 0xD240, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"ADD.L <ea>,D1", 0xD280, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"SUB.B <ea>,D1", 0x9200, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"SUB.W <ea>,D1", 0x9240, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"SUB.L <ea>,D1", 0x9280, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"AND.B <ea>,D1", 0xC200, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"AND.W <ea>,D1", 0xC240, 2, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"AND.L <ea>,D1", 0xC280, 4, {}, {8, X, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"OR.B <ea>,D1", 0x8200, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"OR.W <ea>,D1", 0x8240, 2, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"OR.L <ea>,D1", 0x8280, 4, {}, {8, X, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        // CMP.B An,Dn is accepted; CMP.L from a register costs 8.
                        {"CMP.B <ea>,D1", 0xB200, 1, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"CMP.W <ea>,D1", 0xB240, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"CMP.L <ea>,D1", 0xB280, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        // ADDA.W, SUBA.W, CMPA.W from a register cost 4.
                        {"ADDA.W <ea>,A1", 0xD2C0, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"ADDA.L <ea>,A1", 0xD3C0, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"SUBA.W <ea>,A1", 0x92C0, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"SUBA.L <ea>,A1", 0x93C0, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"CMPA.W <ea>,A1", 0xB2C0, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"CMPA.L <ea>,A1", 0xB3C0, 4, {}, {8, 8, 14, 14, 16, 18, 20, 18, 22, 18, 20, 6}},
                        {"MOVEA.W <ea>,A1", 0x3240, 2, {}, {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 4}},
                        {"MOVEA.L <ea>,A1", 0x2240, 4, {}, {4, 4, 12, 12, 14, 16, 18, 16, 20, 16, 18, 4}},
                    });
}

TEST_F(CycleCosts, ArithmeticAndLogicToMemory) {
    run_rows(*this, {
                        {"ADD.B D1,<ea>", 0xD300, 1, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ADD.W D1,<ea>", 0xD340, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ADD.L D1,<ea>", 0xD380, 4, {}, {X, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        {"SUB.W D1,<ea>", 0x9340, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"SUB.L D1,<ea>", 0x9380, 4, {}, {X, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        {"AND.B D1,<ea>", 0xC300, 1, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"AND.L D1,<ea>", 0xC380, 4, {}, {X, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        {"OR.W D1,<ea>", 0x8340, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"OR.L D1,<ea>", 0x8380, 4, {}, {X, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        // EOR to a data register costs 8 (byte, word) and 12 (long).
                        {"EOR.B D1,<ea>", 0xB300, 1, {}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"EOR.W D1,<ea>", 0xB340, 2, {}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"EOR.L D1,<ea>", 0xB380, 4, {}, {12, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                    });
}

// To memory, ADDI and its like cost 12 plus the mode (20 for a long), CMPI 8 (12), as it writes
// nothing back. ADDQ and SUBQ hold their operand in the opcode and also start from 8 (12). The
// long immediates need two words in before_ea, high word first; with one, the CPU would take the
// operand's address as the low half.
TEST_F(CycleCosts, ImmediateAndQuick) {
    run_rows(*this, {
                        {"ADDI.B #,<ea>", 0x0600, 1, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"ADDI.W #,<ea>", 0x0640, 2, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"ADDI.L #,<ea>", 0x0680, 4, {0x0000, 0x0011}, {16, X, 28, 28, 30, 32, 34, 32, 36, X, X, X}},
                        {"SUBI.W #,<ea>", 0x0440, 2, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"SUBI.L #,<ea>", 0x0480, 4, {0x0000, 0x0011}, {16, X, 28, 28, 30, 32, 34, 32, 36, X, X, X}},
                        {"ORI.B #,<ea>", 0x0000, 1, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"ORI.L #,<ea>", 0x0080, 4, {0x0000, 0x0011}, {16, X, 28, 28, 30, 32, 34, 32, 36, X, X, X}},
                        {"EORI.W #,<ea>", 0x0A40, 2, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"EORI.L #,<ea>", 0x0A80, 4, {0x0000, 0x0011}, {16, X, 28, 28, 30, 32, 34, 32, 36, X, X, X}},
                        {"ANDI.W #,<ea>", 0x0240, 2, {0x0011}, {8, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"ANDI.L #,<ea>", 0x0280, 4, {0x0000, 0x0011}, {14, X, 28, 28, 30, 32, 34, 32, 36, X, X, X}},
                        {"CMPI.B #,<ea>", 0x0C00, 1, {0x0011}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"CMPI.W #,<ea>", 0x0C40, 2, {0x0011}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"CMPI.L #,<ea>", 0x0C80, 4, {0x0000, 0x0011}, {14, X, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        // ADDQ.B and SUBQ.B to An are accepted and cost 8 like the other sizes.
                        {"ADDQ.B #1,<ea>", 0x5200, 1, {}, {4, 8, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ADDQ.W #1,<ea>", 0x5240, 2, {}, {4, 8, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ADDQ.L #1,<ea>", 0x5280, 4, {}, {8, 8, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                        {"SUBQ.B #1,<ea>", 0x5300, 1, {}, {4, 8, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"SUBQ.L #1,<ea>", 0x5380, 4, {}, {8, 8, 20, 20, 22, 24, 26, 24, 28, X, X, X}},
                    });
}

// ST and SF differ on a data register, 6 against 4, because the condition is true for one and
// false for the other; in memory they cost the same. The CHK row stays free of traps because D1's
// low word is 1 and the bounds used are 1, 0x0101 and 0x3000.
TEST_F(CycleCosts, SingleOperand) {
    run_rows(*this, {
                        // CLR, NEG, NEGX, NOT on memory cost 4 + ea (6 + ea.L).
                        {"CLR.B <ea>", 0x4200, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"CLR.W <ea>", 0x4240, 2, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"CLR.L <ea>", 0x4280, 4, {}, {6, X, 14, 14, 16, 18, 20, 18, 22, X, X, X}},
                        {"NEG.B <ea>", 0x4400, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"NEG.L <ea>", 0x4480, 4, {}, {6, X, 14, 14, 16, 18, 20, 18, 22, X, X, X}},
                        {"NEGX.W <ea>", 0x4040, 2, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"NEGX.L <ea>", 0x4080, 4, {}, {6, X, 14, 14, 16, 18, 20, 18, 22, X, X, X}},
                        {"NOT.W <ea>", 0x4640, 2, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"NOT.L <ea>", 0x4680, 4, {}, {6, X, 14, 14, 16, 18, 20, 18, 22, X, X, X}},
                        {"TST.B <ea>", 0x4A00, 1, {}, {4, X, 8, 8, 10, 12, 14, 12, 16, X, X, X}},
                        {"TST.L <ea>", 0x4A80, 4, {}, {4, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"TAS <ea>", 0x4AC0, 1, {}, {4, X, 18, 18, 20, 22, 24, 22, 26, X, X, X}},
                        // NBCD is also accepted PC-relative (16, 18) and immediate (8).
                        {"NBCD <ea>", 0x4800, 1, {}, {6, X, 12, 12, 14, 16, 18, 16, 20, 16, 18, 8}},
                        {"ST <ea>", 0x50C0, 1, {}, {6, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"SF <ea>", 0x51C0, 1, {}, {4, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"MOVE SR,<ea>", 0x40C0, 2, {}, {6, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        // MOVE to CCR or SR from an immediate costs 12.
                        {"MOVE <ea>,CCR", 0x44C0, 2, {}, {12, X, 16, 16, 18, 20, 22, 20, 24, 20, 22, 12}},
                        {"MOVE <ea>,SR", 0x46C0, 2, {}, {12, X, 16, 16, 18, 20, 22, 20, 24, 20, 22, 12}},
                        {"CHK <ea>,D1", 0x4380, 2, {}, {10, X, 14, 14, 16, 18, 20, 18, 22, 18, 20, 10}},
                    });
}

// The divide rows use two mode components of their own: d8(An,Xn) adds 12 instead of 10, and an
// immediate adds 4 instead of 0. DIVU is thus 133 + 12 = 145 and 133 + 4 = 137 there, while
// d8(PC,Xn) keeps its 10.
TEST_F(CycleCosts, MultiplyAndDivideDoNotDependOnOperands) {
    run_rows(*this, {
                        {"MULU <ea>,D1", 0xC2C0, 2, {}, {70, X, 74, 74, 76, 78, 80, 78, 82, 78, 80, 70}},
                        {"MULS <ea>,D1", 0xC3C0, 2, {}, {70, X, 74, 74, 76, 78, 80, 78, 82, 78, 80, 70}},
                        {"DIVU <ea>,D1", 0x82C0, 2, {}, {133, X, 137, 137, 139, 141, 145, 141, 145, 141, 143, 137}},
                        {"DIVS <ea>,D1", 0x83C0, 2, {}, {150, X, 154, 154, 156, 158, 162, 158, 162, 158, 160, 154}},
                    });
    // The opcodes name D2 as the source and D1 as the destination, so d1 is the multiplicand or
    // dividend and d2 the multiplier or divisor.
    struct Case {
        const char* name;
        uint16_t opcode;
        uint32_t d1, d2;
        int cycles;
    };
    // Operands at the extremes: all zeros and all ones, a quotient of 0x20000 that does not fit 16
    // bits, 0x80000000 / -1, whose result does not even fit a signed long, and -7 / 2. Each has to
    // cost the same as the register column above.
    const Case cases[] = {
        {"MULU zero", 0xC2C2, 0, 0, 70},
        {"MULU all ones", 0xC2C2, 0xFFFF, 0xFFFF, 70},
        {"MULS mixed signs", 0xC3C2, 0x8000, 0x7FFF, 70},
        {"DIVU quotient overflow", 0x82C2, 0x00020000, 1, 133},
        {"DIVU small", 0x82C2, 7, 2, 133},
        {"DIVS 0x80000000 by -1", 0x83C2, 0x80000000, 0xFFFF, 150},
        {"DIVS negative", 0x83C2, 0xFFFFFFF9, 2, 150},
    };
    for (const Case& c : cases) {
        prepare();
        // After prepare(), which would overwrite both registers.
        cpu.ctx.d[1] = c.d1;
        cpu.ctx.d[2] = c.d2;
        EXPECT_EQ(cost({c.opcode}), c.cycles) << c.name;
    }
}

// With the bit number in D1 the memory forms cost 4 plus the mode for BTST and 8 for the three
// that write back; a bit number in an extension word adds 4 to each. On a data register BCLR costs
// 2 more than BCHG and BSET.
TEST_F(CycleCosts, BitOperations) {
    run_rows(*this, {
                        {"BTST D1,<ea>", 0x0300, 1, {}, {6, X, 8, 8, 10, 12, 14, 12, 16, 12, 14, 10}},
                        {"BCHG D1,<ea>", 0x0340, 1, {}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"BCLR D1,<ea>", 0x0380, 1, {}, {10, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"BSET D1,<ea>", 0x03C0, 1, {}, {8, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"BTST #,<ea>", 0x0800, 1, {0x0003}, {10, X, 12, 12, 14, 16, 18, 16, 20, 16, 18, X}},
                        {"BCHG #,<ea>", 0x0840, 1, {0x0003}, {12, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"BCLR #,<ea>", 0x0880, 1, {0x0003}, {14, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                        {"BSET #,<ea>", 0x08C0, 1, {0x0003}, {12, X, 16, 16, 18, 20, 22, 20, 24, X, X, X}},
                    });
}

// JSR is JMP plus 8 and PEA is LEA plus 8 in each column, the price of the long they push. The
// mask 0x0007 means D0-D2 except with -(An), where the chip reads mask bits in reverse and stores
// A5-A7; the count is still three, and the cost depends on the count. The jumps are stepped once,
// so nothing at their targets runs.
TEST_F(CycleCosts, ControlAddressing) {
    run_rows(*this, {
                        {"JMP <ea>", 0x4EC0, 4, {}, {X, X, 16, X, X, 22, 28, 22, 26, 22, 24, X}},
                        {"JSR <ea>", 0x4E80, 4, {}, {X, X, 24, X, X, 30, 36, 30, 34, 30, 32, X}},
                        {"LEA <ea>,A1", 0x43C0, 4, {}, {X, X, 12, X, X, 20, 26, 20, 24, 20, 22, X}},
                        {"PEA <ea>", 0x4840, 4, {}, {X, X, 20, X, X, 28, 34, 28, 32, 28, 30, X}},
                        // Three registers: + 3 x 4 (word) or 3 x 8 (long).
                        {"MOVEM.W D0-D2,<ea>", 0x4880, 2, {0x0007}, {X, X, 28, X, 20, 36, 40, 36, 40, X, X, X}},
                        {"MOVEM.L D0-D2,<ea>", 0x48C0, 4, {0x0007}, {X, X, 40, X, 32, 48, 52, 48, 52, X, X, X}},
                        {"MOVEM.W <ea>,D4-D6", 0x4C80, 2, {0x0070}, {X, X, 28, 12, X, 36, 40, 36, 40, 36, 38, X}},
                        {"MOVEM.L <ea>,D4-D6", 0x4CC0, 4, {0x0070}, {X, X, 40, 24, X, 48, 52, 48, 52, 48, 50, X}},
                        {"ASL <ea>", 0xE1C0, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"LSR <ea>", 0xE2C0, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ROXL <ea>", 0xE5C0, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                        {"ROR <ea>", 0xE6C0, 2, {}, {X, X, 12, 12, 14, 16, 18, 16, 20, X, X, X}},
                    });
}

// MOVE src,dst: 4 + ea(src) + ea(dst); a -(An) destination costs 6 (10 long).
TEST_F(CycleCosts, MoveEverySourceAndDestination) {
    // A destination mode in the form MOVE encodes it. Unlike the source field, it has the register
    // above the mode, so source_ea cannot supply it.
    struct Dst {
        const char* name;
        uint16_t bits;  // bits 11-6, register 4 where the mode has one
        std::vector<uint16_t> ext;
    };
    // (A4) is register 4 in bits 11-9 and mode 2 in bits 8-6: 0x0800 + 0x0080. The order is that
    // of the columns in the two tables below. An is absent as a destination because that is MOVEA,
    // which has its rows among the register tests.
    const Dst dsts[8] = {
        // clang-format off
        {"D4", 0x0800, {}},         {"(A4)", 0x0880, {}},     {"(A4)+", 0x08C0, {}},
        {"-(A4)", 0x0900, {}},      {"d16(A4)", 0x0940, {0x0010}}, {"d8(A4,D3)", 0x0980, {0x3000}},
        {"abs.W", 0x01C0, {0x4800}}, {"abs.L", 0x03C0, {0x0000, 0x4900}},
        // clang-format on
    };
    //                                Dn (An) (An)+ -(An) d16 d8 absW absL
    const int word[12][8] = {{4, 8, 8, 10, 12, 14, 12, 16},     // Dn
                             {4, 8, 8, 10, 12, 14, 12, 16},     // An (MOVE.B An accepted)
                             {8, 12, 12, 14, 16, 18, 16, 20},   // (An)
                             {8, 12, 12, 14, 16, 18, 16, 20},   // (An)+
                             {10, 14, 14, 16, 18, 20, 18, 22},  // -(An)
                             {12, 16, 16, 18, 20, 22, 20, 24},  // d16(An)
                             {14, 18, 18, 20, 22, 24, 22, 26},  // d8(An,Xn)
                             {12, 16, 16, 18, 20, 22, 20, 24},  // abs.W
                             {16, 20, 20, 22, 24, 26, 24, 28},  // abs.L
                             {12, 16, 16, 18, 20, 22, 20, 24},  // d16(PC)
                             {14, 18, 18, 20, 22, 24, 22, 26},  // d8(PC,Xn)
                             {4, 8, 8, 10, 12, 14, 12, 16}};    // #imm
    // The same rows as the word table, three to a line. -(An) to abs.L, the fifth row's last
    // entry, is 4 + 10 + 16 = 30.
    const int lng[12][8] = {
        {4, 12, 12, 14, 16, 18, 16, 20},  {4, 12, 12, 14, 16, 18, 16, 20},  {12, 20, 20, 22, 24, 26, 24, 28},
        {12, 20, 20, 22, 24, 26, 24, 28}, {14, 22, 22, 24, 26, 28, 26, 30}, {16, 24, 24, 26, 28, 30, 28, 32},
        {18, 26, 26, 28, 30, 32, 30, 34}, {16, 24, 24, 26, 28, 30, 28, 32}, {20, 28, 28, 30, 32, 34, 32, 36},
        {16, 24, 24, 26, 28, 30, 28, 32}, {18, 26, 26, 28, 30, 32, 30, 34}, {4, 12, 12, 14, 16, 18, 16, 20}};
    struct Size {
        const char* name;
        uint16_t bits;
        int size;
        // Points at the first of the twelve source rows, so table[src][dst] is the expected cost.
        // MOVE.B and MOVE.W share one table.
        const int (*table)[8];
    };
    // MOVE has its own size code in bits 13-12: 1 is byte, 3 is word and 2 is long, so the values
    // do not rise with the size.
    const Size sizes[3] = {{"MOVE.B", 0x1000, 1, word}, {"MOVE.W", 0x3000, 2, word}, {"MOVE.L", 0x2000, 4, lng}};
    for (const Size& sz : sizes) {
        for (int src = 0; src < 12; ++src) {
            for (int dst = 0; dst < 8; ++dst) {
                prepare();
                EaForm s = source_ea(src, sz.size);
                // The three fields do not overlap: MOVE.W (A2),d16(A4) is 0x3000 | 0x0940 | 0x12 =
                // 0x3952.
                std::vector<uint16_t> words{uint16_t(sz.bits | dsts[dst].bits | s.bits)};
                // Source words go first, as the CPU fetches them in that order. Swapping them
                // would go unnoticed for equal words but would mix up an immediate and an absolute
                // address.
                words.insert(words.end(), s.ext.begin(), s.ext.end());
                words.insert(words.end(), dsts[dst].ext.begin(), dsts[dst].ext.end());
                EXPECT_EQ(cost(words), sz.table[src][dst]) << sz.name << " " << kColName[src] << "," << dsts[dst].name;
            }
        }
    }
}

// Register shifts: 6 + 2n (byte, word) and 8 + 2n (long), n the count (Dn mod 64).
TEST_F(CycleCosts, RegisterShiftsAndRotates) {
    struct Case {
        const char* name;
        uint16_t opcode;
        // Ignored by the cases with the count in the opcode, where it is 0.
        uint32_t d1;  // count register
        int cycles;
    };
    // A count of 8 in the opcode is encoded as 0, as in LSR.W #8: 6 + 2 x 8 = 22. A register count
    // is reduced by 64 and not by the operand's width: LSL.L by 40 costs 8 + 80 = 88, 64 counts as
    // 0 and costs the bare 6, and 0x105 counts as 5, giving 16.
    const Case cases[] = {
        // clang-format off
        {"ASL.B #1,D2", 0xE302, 0, 8},          {"LSR.W #8,D2", 0xE04A, 0, 22},
        {"ROL.L #3,D2", 0xE79A, 0, 14},         {"ASR.L #8,D2", 0xE082, 0, 24},
        {"ROXR.L D1,D2 count 0", 0xE2B2, 0, 8}, {"LSL.L D1,D2 count 32", 0xE3AA, 32, 72},
        {"LSL.L D1,D2 count 40", 0xE3AA, 40, 88}, {"ASR.W D1,D2 count 63", 0xE262, 63, 132},
        {"ROR.B D1,D2 count 64 (mod 64)", 0xE23A, 64, 6}, {"ROXL.W D1,D2 count 0x105 (mod 64)", 0xE372, 0x105, 16},
        // clang-format on
        {"LSL.B D1,D2 count 9", 0xE32A, 9, 24},
    };
    for (const Case& c : cases) {
        prepare();
        cpu.ctx.d[1] = c.d1;
        EXPECT_EQ(cost({c.opcode}), c.cycles) << c.name;
    }
}

// Instructions whose cost has no addressing-mode column.
TEST_F(CycleCosts, FixedCosts) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        // Runs between prepare() and the instruction, to change what differs from the common
        // state.
        std::function<void(CycleCosts&)> setup;
        int cycles;
    };
    auto none = [](CycleCosts&) {};
    // Keeps supervisor mode and the interrupt mask and adds the condition codes: 0x04 is Z for the
    // branches, 0x02 is V for TRAPV. The value is captured by copy because the returned lambda
    // outlives this call.
    auto flags = [](uint16_t ccr) { return [ccr](CycleCosts& t) { t.cpu.set_sr(uint16_t(0x2700 | ccr)); }; };
    // D2 is the loop counter of the DBcc cases and the divisor of the register zero divides.
    auto d2 = [](uint32_t v) { return [v](CycleCosts& t) { t.cpu.ctx.d[2] = v; }; };
    // The frame RTE pops: the status word at 0x7000, still supervisor mode, and an even return
    // address above it, so that no address error joins the cost.
    auto rte_frame = [](CycleCosts& t) {
        t.cpu.ctx.a[7] = 0x7000;
        t.mem.poke16(0x7000, 0x2700);
        t.mem.poke32(0x7002, 0x1100);
    };
    // Serves both RTS, which pops a long at 0x7000, and RTR, which pops a condition code word
    // there and its address at 0x7002. The second write overlaps the first, so RTS pops 0 and RTR
    // pops 0x1100, both even.
    auto stacked = [](CycleCosts& t) {
        t.cpu.ctx.a[7] = 0x7000;
        t.mem.poke32(0x7000, 0x1100);
        t.mem.poke32(0x7002, 0x1100);
    };
    // Sums keep the instruction's own cost apart from the exception's: TRAPV with V is 4 + 38, a
    // trapping CHK (A2) is 14 + 44. The divide by zero from -(A2) clears the word at 0x41FE, where
    // the decrement lands, and costs 156 - 112 + 42 = 86. DBF expires from a counter of 0, and DBT
    // ends at once whatever its counter.
    const Case cases[] = {
        {"MOVEQ", {0x7201}, none, 4},
        {"SWAP", {0x4842}, none, 4},
        {"EXT.W", {0x4882}, none, 4},
        {"EXT.L", {0x48C2}, none, 4},
        {"EXG D1,D2", {0xC342}, none, 6},
        {"EXG A1,A2", {0xC34A}, none, 6},
        {"EXG D1,A2", {0xC38A}, none, 6},
        {"ADDX.B D2,D1", {0xD302}, none, 4},
        {"ADDX.W D2,D1", {0xD342}, none, 4},
        {"ADDX.L D2,D1", {0xD382}, none, 8},
        {"ADDX.B -(A2),-(A1)", {0xD30A}, none, 18},
        {"ADDX.L -(A2),-(A1)", {0xD38A}, none, 30},
        {"SUBX.W D2,D1", {0x9342}, none, 4},
        {"SUBX.L D2,D1", {0x9382}, none, 8},
        {"SUBX.W -(A2),-(A1)", {0x934A}, none, 18},
        {"SUBX.L -(A2),-(A1)", {0x938A}, none, 30},
        {"ABCD D2,D1", {0xC302}, none, 6},
        {"ABCD -(A2),-(A1)", {0xC30A}, none, 18},
        {"SBCD D2,D1", {0x8302}, none, 6},
        {"SBCD -(A2),-(A1)", {0x830A}, none, 18},
        {"CMPM.B", {0xB30A}, none, 12},
        {"CMPM.W", {0xB34A}, none, 12},
        {"CMPM.L", {0xB38A}, none, 20},
        // MOVEP costs 12 more than published.
        {"MOVEP.W d16(A2),D1", {0x030A, 0x0002}, none, 28},
        {"MOVEP.L d16(A2),D1", {0x034A, 0x0002}, none, 36},
        {"MOVEP.W D1,d16(A2)", {0x038A, 0x0002}, none, 28},
        {"MOVEP.L D1,d16(A2)", {0x03CA, 0x0000}, none, 36},
        {"BEQ.S taken", {0x6702}, flags(0x04), 10},
        {"BEQ.S not taken", {0x6702}, flags(0), 8},
        {"BEQ.W taken", {0x6700, 0x0010}, flags(0x04), 10},
        {"BEQ.W not taken", {0x6700, 0x0010}, flags(0), 8},  // published: 12
        {"BRA.S", {0x6002}, none, 10},
        {"BRA.W", {0x6000, 0x0010}, none, 10},
        {"BSR.S", {0x6102}, none, 18},
        {"BSR.W", {0x6100, 0x0010}, none, 18},
        {"DBF taken", {0x51CA, 0xFFFE}, d2(3), 10},
        {"DBF expired", {0x51CA, 0xFFFE}, d2(0), 12},  // published: 14
        {"DBT (condition true)", {0x50CA, 0xFFFE}, d2(3), 12},
        {"RTS", {0x4E75}, stacked, 16},
        {"RTR", {0x4E77}, stacked, 20},
        {"RTE", {0x4E73}, rte_frame, 20},
        {"LINK", {0x4E52, 0xFFF8}, none, 16},
        {"UNLK", {0x4E5A}, none, 12},
        {"MOVE A2,USP", {0x4E62}, none, 4},
        {"MOVE USP,A2", {0x4E6A}, none, 4},
        {"NOP", {0x4E71}, none, 4},
        {"RESET", {0x4E70}, none, 132},
        {"TRAP #3", {0x4E43}, none, 38},
        {"TRAPV without V", {0x4E76}, flags(0), 4},
        {"TRAPV with V", {0x4E76}, flags(0x02), 4 + 38},
        {"ORI to CCR", {0x003C, 0x0010}, none, 20},
        {"ANDI to CCR", {0x023C, 0x0010}, none, 20},
        {"EORI to CCR", {0x0A3C, 0x0010}, none, 20},
        {"ORI to SR", {0x007C, 0x0000}, none, 20},
        {"ANDI to SR", {0x027C, 0xFFFF}, none, 20},
        {"EORI to SR", {0x0A7C, 0x0000}, none, 20},
        {"0x0C3C", {0x0C3C, 0x1234}, none, 20},
        {"0x0C7C", {0x0C7C, 0x1234}, none, 20},
        {"ILLEGAL", {0x4AFC}, none, 38},
        {"MOVEC (illegal)", {0x4E7A, 0x0000}, none, 38},
        {"line A", {0xA123}, none, 38},
        {"line F", {0xF123}, none, 38},
        {"CHK D2,D1 below zero", {0x4382}, [](CycleCosts& t) { t.cpu.ctx.d[1] = 0xFFFF8000; }, 10 + 44},
        {"CHK (A2),D1 above the bound", {0x4392}, [](CycleCosts& t) { t.cpu.ctx.d[1] = 0x7000; }, 14 + 44},
        // Zero divide: the mode's divide cost less 95 (DIVU) or 112 (DIVS), + 42.
        {"DIVU D2,D1 by zero", {0x82C2}, d2(0), 80},
        {"DIVU #0,D1", {0x82FC, 0x0000}, none, 84},
        {"DIVS D2,D1 by zero", {0x83C2}, d2(0), 80},
        {"DIVS -(A2),D1 by zero", {0x83E2}, [](CycleCosts& t) { t.mem.poke16(0x41FE, 0); }, 156 - 112 + 42},
        {"DIVU d8(A2,D3),D1 by zero", {0x82F2, 0x3000}, [](CycleCosts& t) { t.mem.poke16(0x4200, 0); }, 145 - 95 + 42},
    };
    for (const Case& c : cases) {
        prepare();
        // In this order, since prepare() would undo the setup.
        c.setup(*this);
        EXPECT_EQ(cost(c.words), c.cycles) << c.name;
    }
}

// In user mode a privileged instruction costs the exception's 38 plus its own cost.
TEST_F(CycleCosts, PrivilegeViolations) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        int cycles;
    };
    // The second term is the instruction's supervisor cost, mode included: MOVE (A2),SR is 38 +
    // (12 + 4). STOP can be stepped here like the rest because in user mode it traps instead of
    // stopping the CPU.
    const Case cases[] = {
        {"MOVE D2,SR", {0x46C2}, 38 + 12},           {"MOVE (A2),SR", {0x46D2}, 38 + 16},
        {"MOVE #imm,SR", {0x46FC, 0x2700}, 38 + 12}, {"ANDI to SR", {0x027C, 0x2700}, 38 + 20},
        {"ORI to SR", {0x007C, 0x2700}, 38 + 20},    {"EORI to SR", {0x0A7C, 0x2700}, 38 + 20},
        {"0x0C7C", {0x0C7C, 0x2700}, 38 + 20},       {"MOVE A2,USP", {0x4E62}, 38 + 4},
        {"MOVE USP,A2", {0x4E6A}, 38 + 4},           {"RESET", {0x4E70}, 38 + 132},
        {"STOP", {0x4E72, 0x2700}, 38 + 4},          {"RTE", {0x4E73}, 38 + 20},
    };
    for (const Case& c : cases) {
        prepare();
        // Has to follow prepare(): it saves the current a7, kStack, as the supervisor stack
        // pointer, and the exception frame goes there.
        to_user_mode(0x6000);
        EXPECT_EQ(cost(c.words), c.cycles) << c.name;
        // Vector 8 is the privilege violation. Without this check a different exception of equal
        // cost would pass.
        EXPECT_EQ(cpu.ctx.pc, handler(8)) << c.name;
    }
}

TEST_F(CycleCosts, Interrupts) {
    struct Case {
        const char* name;
        int level;
        // A negative result asks for the autovector, which is 24 plus the level: level 3 takes
        // vector 27 and level 7 takes 31. Other results are used as the vector number itself.
        int vector;  // acknowledge result
        unsigned taken;
        int cycles;
    };
    const Case cases[] = {
        {"autovector level 3", 3, -1, 27, 46},
        {"autovector level 7", 7, -1, 31, 46},
        {"vector 0x45", 4, 0x45, 0x45, 46},
        {"vector 0x40", 6, 0x40, 0x40, 46},
    };
    for (const Case& c : cases) {
        prepare();
        program({0x4E71});
        // Lowers the interrupt mask to 0. Under the 7 set by prepare(), levels 3, 4 and 6 would
        // stay pending and only level 7 would get through.
        cpu.set_sr(0x2000);
        // raise() leaves a pointer to this object in the CPU context, so it has to live until
        // exec() has acknowledged the interrupt. The acknowledge also drops the request, which
        // keeps the same interrupt from being taken twice.
        TestIrq irq;
        irq.vector = c.vector;
        irq.raise(cpu.ctx, c.level);
        cpu.ctx.cycles = -1;  // nothing runs, but the entry check takes the interrupt
        cpu.exec();
        // The budget goes from -1 to -47. Had the NOP at kCode run as well, its 4 cycles would
        // show here.
        EXPECT_EQ(cpu.ctx.cycles, -1 - c.cycles) << c.name;
        EXPECT_EQ(cpu.ctx.pc, handler(c.taken)) << c.name;
    }
}

}  // namespace
}  // namespace mivoda::test
