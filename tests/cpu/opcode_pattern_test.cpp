// The bit patterns the opcode map is written in: what a pattern's letters become,
// and where an addressing mode lands in an E or D field.
#include <gtest/gtest.h>

#include "cpu/opcode_table.h"

namespace mivoda::test {
namespace {

using m68k::OpcodeField;
using m68k::OpcodePattern;

// Letters are read from bit 15 down. A 0 or 1 sets its bit in mask and, for a 1, in match; an x
// sets its bit in free. A run of s, E, D or c is in neither mask nor free, but becomes a field of
// shift (its lowest bit) and width, so the cccc of Bcc.S in bits 11-8 is {8, 4}.
TEST(OpcodePattern, LettersBecomeFixedBitsFreeBitsAndFields) {
    struct Case {
        const char* what;
        OpcodePattern pattern;
        uint16_t mask, match, free;
        OpcodeField size, ea, dest, cond;
    };
    const Case cases[] = {
        {"NOP", "0100111001110001", 0xFFFF, 0x4E71, 0x0000, {}, {}, {}, {}},
        {"TRAP #n", "010011100100xxxx", 0xFFF0, 0x4E40, 0x000F, {}, {}, {}, {}},
        {"ADD <ea>,Dn", "1101xxx0ssEEEEEE", 0xF100, 0xD000, 0x0E00, {6, 2}, {0, 6}, {}, {}},
        {"MOVE.W", "0011DDDDDDEEEEEE", 0xF000, 0x3000, 0x0000, {}, {0, 6}, {6, 6}, {}},
        {"Bcc.S", "0110ccccxxxxxxxx", 0xF000, 0x6000, 0x00FF, {}, {}, {}, {8, 4}},
        {"DBcc", "0101cccc11001xxx", 0xF0F8, 0x50C8, 0x0007, {}, {}, {}, {8, 4}},
        {"ROL Dx,Dy", "1110xxx1ss111xxx", 0xF138, 0xE138, 0x0E07, {6, 2}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pattern.mask, c.mask);
        EXPECT_EQ(c.pattern.match, c.match);
        EXPECT_EQ(c.pattern.free, c.free);
        const OpcodeField* got[] = {&c.pattern.size, &c.pattern.ea, &c.pattern.dest, &c.pattern.cond};
        const OpcodeField* want[] = {&c.size, &c.ea, &c.dest, &c.cond};
        const char* names[] = {"s", "E", "D", "c"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i]->width, want[i]->width) << names[i];
            // A letter the pattern lacks gives a field of width 0, whose shift has no meaning and
            // is not compared.
            if (want[i]->width) {
                EXPECT_EQ(got[i]->shift, want[i]->shift) << names[i];
            }
        }
    }
}

// E holds mode then register, D (MOVE's destination, bits 11-6) register then mode;
// abs.W, abs.L, d16(PC), d8(PC,Xn) and #imm are mode 7 with registers 0-4.
TEST(OpcodePattern, AddressingModesLandInTheirFields) {
    using namespace m68k;
    // The initialisers are shift, then width: E is bits 5-0 and D is bits 11-6.
    constexpr OpcodeField kE{0, 6}, kD{6, 6};
    struct Case {
        const char* what;
        FieldBits got;
        uint16_t bits, free;
    };
    // For abs.L, mode 7 and register 1 give 7 << 3 | 1 = 0x0039 in E, but 1 << 9 | 7 << 6 = 0x03C0
    // in D. Modes that name a register leave its three bits free, 0x0007 in E and 0x0E00 in D.
    // Under mode 7 those bits select the mode itself, so nothing is free.
    const Case cases[] = {
        {"E Dn", ea_field(kDn, kE), 0x0000, 0x0007},           {"E An", ea_field(kAn, kE), 0x0008, 0x0007},
        {"E -(An)", ea_field(kPreDec, kE), 0x0020, 0x0007},    {"E d8(An,Xn)", ea_field(kIndex, kE), 0x0030, 0x0007},
        {"E abs.W", ea_field(kAbsW, kE), 0x0038, 0x0000},      {"E abs.L", ea_field(kAbsL, kE), 0x0039, 0x0000},
        {"E d16(PC)", ea_field(kPcDisp, kE), 0x003A, 0x0000},  {"E d8(PC,Xn)", ea_field(kPcIndex, kE), 0x003B, 0x0000},
        {"E #imm", ea_field(kImm, kE), 0x003C, 0x0000},        {"D Dn", dest_field(kDn, kD), 0x0000, 0x0E00},
        {"D (An)+", dest_field(kPostInc, kD), 0x00C0, 0x0E00}, {"D d16(An)", dest_field(kDisp, kD), 0x0140, 0x0E00},
        {"D abs.W", dest_field(kAbsW, kD), 0x01C0, 0x0000},    {"D abs.L", dest_field(kAbsL, kD), 0x03C0, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.bits, c.bits);
        EXPECT_EQ(c.got.free, c.free);
    }
}

}  // namespace
}  // namespace mivoda::test
