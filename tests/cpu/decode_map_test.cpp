// The accepted opcode set, written a second way: as bit patterns from the
// MC68000 opcode map (plus this CPU's accepted deviations), checked against the
// core's opcode table for all 65536 opcodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace mivoda::test {
namespace {

// Effective-address categories over (mode, register) of a 6-bit field.
enum Category {
    kNone,        // the pattern has no EA field
    kAll,         // every mode
    kAllSized,    // every mode, but not An when the size bits ('s') are 00
    kData,        // all but An
    kDataNoImm,   // data, but not #imm
    kMemAlt,      // (An) .. abs.L
    kDataAlt,     // Dn, (An) .. abs.L
    kAlterable,   // Dn, An, (An) .. abs.L
    kControl,     // (An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn)
    kCtrlAltPre,  // control alterable or -(An)
    kCtrlPost,    // control or (An)+
    kNbcd,        // data alterable, d16(PC), d8(PC,Xn), #imm
};

bool ea_in(int mode, int reg, Category c, bool byte_size) {
    bool dn = mode == 0, an = mode == 1, ind = mode == 2, post = mode == 3, pre = mode == 4;
    bool disp = mode == 5, index = mode == 6, absw = mode == 7 && reg == 0, absl = mode == 7 && reg == 1;
    bool pcd = mode == 7 && reg == 2, pci = mode == 7 && reg == 3, imm = mode == 7 && reg == 4;
    bool memalt = ind || post || pre || disp || index || absw || absl;
    bool valid = !(mode == 7 && reg > 4);
    switch (c) {
    case kNone: return true;
    case kAll: return valid;
    case kAllSized: return valid && !(an && byte_size);
    case kData: return valid && !an;
    case kDataNoImm: return valid && !an && !imm;
    case kMemAlt: return memalt;
    case kDataAlt: return dn || memalt;
    case kAlterable: return dn || an || memalt;
    case kControl: return ind || disp || index || absw || absl || pcd || pci;
    case kCtrlAltPre: return ind || disp || index || absw || absl || pre;
    case kCtrlPost: return ind || disp || index || absw || absl || pcd || pci || post;
    case kNbcd: return dn || memalt || pcd || pci || imm;
    }
    return false;
}

// Pattern characters, bit 15 first: '0' '1' fixed; 'x' any; 's' size bits, not 11;
// 'E' the source EA (bits 5-0: mode, register); 'D' MOVE's destination EA
// (bits 11-6: register, mode), data alterable for bytes, alterable otherwise.
struct Rule {
    const char* pattern;
    Category ea;
};

const Rule kRules[] = {
    // 0000
    // clang-format off
    {"00000000ssEEEEEE", kDataAlt},  {"00000010ssEEEEEE", kDataAlt},  {"00000100ssEEEEEE", kDataAlt},
    {"00000110ssEEEEEE", kDataAlt},  {"00001010ssEEEEEE", kDataAlt},  {"00001100ssEEEEEE", kDataAlt},
    {"0000000000111100", kNone},     {"0000000001111100", kNone},     {"0000001000111100", kNone},
    {"0000001001111100", kNone},     {"0000101000111100", kNone},     {"0000101001111100", kNone},
    {"0000110000111100", kNone},     {"0000110001111100", kNone},  // accepted: no-operation forms
    {"0000100000EEEEEE", kDataNoImm}, {"0000100001EEEEEE", kDataAlt}, {"0000100010EEEEEE", kDataAlt},
    {"0000100011EEEEEE", kDataAlt},  {"0000xxx100EEEEEE", kData},     {"0000xxx101EEEEEE", kDataAlt},
    {"0000xxx110EEEEEE", kDataAlt},  {"0000xxx111EEEEEE", kDataAlt},  {"0000xxx1xx001xxx", kNone},
    // MOVE, MOVEA (MOVE.B An accepted)
    {"0001DDDDDDEEEEEE", kAll},      {"0010DDDDDDEEEEEE", kAll},      {"0011DDDDDDEEEEEE", kAll},
    // 0100
    {"01000000ssEEEEEE", kDataAlt},  {"0100000011EEEEEE", kDataAlt},  {"01000010ssEEEEEE", kDataAlt},
    {"01000100ssEEEEEE", kDataAlt},  {"0100010011EEEEEE", kData},     {"01000110ssEEEEEE", kDataAlt},
    {"0100011011EEEEEE", kData},     {"0100100000EEEEEE", kNbcd},     {"0100100001000xxx", kNone},
    {"0100100001EEEEEE", kControl},  {"010010001x000xxx", kNone},     {"010010001xEEEEEE", kCtrlAltPre},
    {"01001010ssEEEEEE", kDataAlt},  {"0100101011EEEEEE", kDataAlt},  {"010011001xEEEEEE", kCtrlPost},
    {"010011100100xxxx", kNone},     {"0100111001010xxx", kNone},     {"0100111001011xxx", kNone},
    {"010011100110xxxx", kNone},     {"0100111001110000", kNone},     {"0100111001110001", kNone},
    {"0100111001110010", kNone},     {"0100111001110011", kNone},     {"0100111001110101", kNone},
    {"0100111001110110", kNone},     {"0100111001110111", kNone},     {"0100111010EEEEEE", kControl},
    {"0100111011EEEEEE", kControl},  {"0100xxx110EEEEEE", kData},     {"0100xxx111EEEEEE", kControl},
    // 0101 (ADDQ/SUBQ.B to An accepted), 0110, 0111 (bit 8 ignored)
    {"0101xxx0ssEEEEEE", kAlterable}, {"0101xxx1ssEEEEEE", kAlterable}, {"0101xxxx11EEEEEE", kDataAlt},
    {"0101xxxx11001xxx", kNone},     {"0110xxxxxxxxxxxx", kNone},     {"0111xxxxxxxxxxxx", kNone},
    // 1000
    {"1000xxx0ssEEEEEE", kData},     {"1000xxx1ssEEEEEE", kMemAlt},   {"1000xxx011EEEEEE", kData},
    {"1000xxx111EEEEEE", kData},     {"1000xxx10000xxxx", kNone},
    // 1001, 1101
    {"1001xxx0ssEEEEEE", kAllSized}, {"1001xxx1ssEEEEEE", kMemAlt},   {"1001xxxx11EEEEEE", kAll},
    {"1001xxx1ss00xxxx", kNone},     {"1101xxx0ssEEEEEE", kAllSized}, {"1101xxx1ssEEEEEE", kMemAlt},
    {"1101xxxx11EEEEEE", kAll},      {"1101xxx1ss00xxxx", kNone},
    // clang-format on
    // 1011 (CMP.B An accepted)
    {"1011xxx0ssEEEEEE", kAll},
    {"1011xxxx11EEEEEE", kAll},
    {"1011xxx1ssEEEEEE", kDataAlt},
    {"1011xxx1ss001xxx", kNone},
    // 1100
    // clang-format off
    {"1100xxx0ssEEEEEE", kData},     {"1100xxx1ssEEEEEE", kMemAlt},   {"1100xxx011EEEEEE", kData},
    {"1100xxx111EEEEEE", kData},     {"1100xxx10000xxxx", kNone},     {"1100xxx101000xxx", kNone},
    {"1100xxx101001xxx", kNone},     {"1100xxx110001xxx", kNone},
    // clang-format on
    // 1110
    {"1110xxxxssxxxxxx", kNone},
    {"11100xxx11EEEEEE", kMemAlt},
};

bool matches(const Rule& rule, uint16_t op) {
    int s = 0, s_count = 0;
    for (int i = 0; i < 16; ++i) {
        char ch = rule.pattern[i];
        int bit = (op >> (15 - i)) & 1;
        if (ch == '0' && bit) return false;
        if (ch == '1' && !bit) return false;
        if (ch == 's') {
            s = (s << 1) | bit;
            ++s_count;
        }
    }
    if (s_count && s == 3) return false;
    const std::string p = rule.pattern;
    if (p.find('E') != std::string::npos && !ea_in((op >> 3) & 7, op & 7, rule.ea, s_count && s == 0)) return false;
    if (p.find('D') != std::string::npos) {
        bool byte = (op >> 12) == 1;
        if (!ea_in((op >> 6) & 7, (op >> 9) & 7, byte ? kDataAlt : kAlterable, false)) return false;
    }
    return true;
}

bool accepted(uint16_t op) {
    for (const Rule& r : kRules)
        if (matches(r, op)) return true;
    return false;
}

// Compares the CPU's table with the rules for all 65536 opcodes.
void expect_table_matches_rules(const Cpu<FlatMemory>& cpu) {
    std::string mismatches;
    int count = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        bool want = accepted(uint16_t(op));
        if (cpu.accepts(uint16_t(op)) != want) {
            if (++count <= 20) {
                char buf[48];
                std::snprintf(buf, sizeof buf, " %04X(%s)", op, want ? "should be accepted" : "should be illegal");
                mismatches += buf;
            }
        }
    }
    EXPECT_EQ(count, 0) << mismatches;
}

TEST(DecodeMap, EveryOpcodeIsAcceptedExactlyWhenTheOpcodeMapSaysSo) {
    CpuFixture f;
    expect_table_matches_rules(f.cpu);
}

// The table is built once, by the constructor: it is whole before the first reset,
// and a reset (the machine resets many times) leaves it whole.
TEST(DecodeMap, TheTableIsCompleteBeforeTheFirstResetAndAfterEachReset) {
    FlatMemory mem;
    Cpu<FlatMemory> cpu(mem);
    {
        SCOPED_TRACE("constructed, not reset");
        expect_table_matches_rules(cpu);
    }
    mem.poke32(0xFF0000, CpuFixture::kStack);
    mem.poke32(0xFF0004, CpuFixture::kCode);
    for (int i = 0; i < 2; ++i) {
        cpu.reset();
        SCOPED_TRACE("after reset " + std::to_string(i + 1));
        expect_table_matches_rules(cpu);
    }
}

// The few opcodes whose acceptance this CPU defines against the chip's, and some
// neighbours of them that stay illegal.
TEST(DecodeMap, DeviationsAndTheirNeighbours) {
    struct Case {
        uint16_t op;
        bool accepted;
        const char* what;
    };
    const Case cases[] = {
        // clang-format off
        {0x1008, true, "MOVE.B A0,D0"},          {0x1048, false, "MOVEA.B A0,A0"},
        {0xB009, true, "CMP.B A1,D0"},           {0xD009, false, "ADD.B A1,D0"},
        {0x9009, false, "SUB.B A1,D0"},          {0xD049, true, "ADD.W A1,D0"},
        {0x5208, true, "ADDQ.B #1,A0"},          {0x5308, true, "SUBQ.B #1,A0"},
        {0x7100, true, "MOVEQ with bit 8"},      {0x483A, true, "NBCD d16(PC)"},
        {0x483B, true, "NBCD d8(PC,Xn)"},        {0x483C, true, "NBCD #imm"},
        {0x483D, false, "NBCD mode 7/5"},        {0x0C3C, true, "0x0C3C"},
        {0x0C7C, true, "0x0C7C"},                {0x0CBC, false, "CMPI.L #,#"},
        {0x4E7A, false, "MOVEC"},                {0x4E7B, false, "MOVEC"},
        {0x4E74, false, "RTD"},                  {0x42C0, false, "MOVE from CCR"},
        {0x4AFC, false, "ILLEGAL"},              {0x4AC0, true, "TAS D0"},
        {0x4B83, true, "CHK D3,D5"},             {0x4A48, false, "TST.W A0"},
        {0x4A7A, false, "TST.W d16(PC)"},        {0x0C3A, false, "CMPI.B #,d16(PC)"},
        {0x083C, false, "BTST #,#imm"},          {0x013C, true, "BTST D0,#imm"},
        {0x0108, true, "MOVEP.W d16(A0),D0"},    {0x4E60, true, "MOVE A0,USP"},
        {0xA000, false, "line A"},               {0xF000, false, "line F"},
        // clang-format on
    };
    CpuFixture f;
    for (const Case& c : cases) EXPECT_EQ(f.cpu.accepts(c.op), c.accepted) << c.what;
}

}  // namespace
}  // namespace mivoda::test
