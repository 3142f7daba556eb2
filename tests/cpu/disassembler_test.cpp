// The disassembler that the opcode map's rows give: a case for every row, the
// opcodes the CPU refuses, and the cross assembler, which must turn each text back
// into the words it was read from (every opcode, every row's case and every
// instruction of the single-step suite, in one assembler run per test).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cpu/disassembler.h"
#include "cpu_fixture.h"
#include "single_step.h"
#include "support/test_support.h"

namespace mivoda::test {
namespace {

using m68k::Disassembler;
using m68k::Disassembly;

// Words at an address, read as the disassembler reads memory (0 past the end).
struct Instruction {
    uint32_t address = 0;
    std::vector<uint16_t> words;
};

Disassembly disassemble(const Disassembler& d, const Instruction& in) {
    auto read = [&](uint32_t a) -> uint16_t {
        const uint32_t i = ((a - in.address) & 0xFFFFFF) / 2;
        return i < in.words.size() ? in.words[i] : 0;
    };
    return d.disassemble(in.address, read);
}

std::string hex_words(const std::vector<uint16_t>& words, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < words.size(); ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%04X", i ? " " : "", words[i]);
        s += buf;
    }
    return s;
}

// Texts the cross assembler refuses although the CPU takes them: the forms this CPU
// accepts beyond the chip's set, and the byte branch by -1, whose displacement 0xFF
// the assembler keeps for the 68020's long branches.
bool assembler_refuses(uint16_t op) {
    return (op & 0xF038) == 0x1008                          // MOVE.B An,<ea>
           || (op & 0xF1F8) == 0xB008                       // CMP.B An,Dn
           || (op & 0xF1F8) == 0x5008                       // ADDQ.B to An (SUBQ.B to An it takes)
           || op == 0x483A || op == 0x483B || op == 0x483C  // NBCD d16(PC), d8(PC,Xn), #imm
           || (op & 0xF0FF) == 0x60FF;                      // Bcc.S, BRA.S, BSR.S by -1
}

// OR, SUB, CMP, AND and ADD of an immediate to Dn: the assembler writes them as ORI,
// SUBI, CMPI, ANDI and ADDI, the same operation in the immediate instruction's words.
std::optional<uint16_t> immediate_instruction(uint16_t op) {
    if ((op & 0x013F) != 0x003C || ((op >> 6) & 3) == 3) return std::nullopt;
    uint16_t base;
    switch (op >> 12) {
    case 0x8: base = 0x0000; break;
    case 0x9: base = 0x0400; break;
    case 0xB: base = 0x0C00; break;
    case 0xC: base = 0x0200; break;
    case 0xD: base = 0x0600; break;
    default: return std::nullopt;
    }
    return uint16_t(base | (op & 0x00C0) | ((op >> 9) & 7));
}

std::filesystem::path assembler() { return MIVODA_M68K_AS; }
std::filesystem::path objcopy() { return MIVODA_M68K_OBJCOPY; }
bool have_assembler() {
    std::error_code ec;
    return std::filesystem::exists(assembler(), ec) && std::filesystem::exists(objcopy(), ec);
}

// Quick forms only where the mnemonic asks for them: MOVE.L #1,D0 stays a MOVE.
constexpr const char* kAssemblerHeader = " .opt noquick\n";

// Assembles every text in one run; out[i] gets the words of texts[i]. Each
// instruction's length is written to a section of its own beside the code.
bool assemble(const std::vector<std::string>& texts, std::vector<std::vector<uint16_t>>& out, std::string& error) {
    TempDir dir;
    std::string source = kAssemblerHeader;
    for (const std::string& t : texts)
        source += "1: " + t + "\n2:\n .pushsection .lengths,\"a\"\n .byte 2b-1b\n .popsection\n";
    write_text(dir / "in.s", source);
    const std::string obj = (dir / "in.o").string();
    std::string err;
    if (run_command(assembler().string() + " -m68000 -o " + obj + " " + (dir / "in.s").string(), nullptr, &err) != 0) {
        error = "the assembler failed: " + err.substr(0, 2000);
        return false;
    }
    if (run_command(objcopy().string() + " -O binary -j .text " + obj + " " + (dir / "code").string()) != 0 ||
        run_command(objcopy().string() + " -O binary -j .lengths " + obj + " " + (dir / "lengths").string()) != 0) {
        error = "objcopy failed";
        return false;
    }
    const std::vector<uint8_t> code = read_file(dir / "code");
    const std::vector<uint8_t> lengths = read_file(dir / "lengths");
    if (lengths.size() != texts.size()) {
        error = "the assembler wrote " + std::to_string(lengths.size()) + " lengths for " +
                std::to_string(texts.size()) + " lines";
        return false;
    }
    out.assign(texts.size(), {});
    size_t at = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t k = 0; k < lengths[i] / 2u && at + 1 < code.size(); ++k, at += 2)
            out[i].push_back(uint16_t(code[at] << 8 | code[at + 1]));
        at += lengths[i] & 1u;
    }
    return true;
}

// The instructions to reassemble, with what the assembler must give back.
class Batch {
public:
    explicit Batch(const Disassembler& d) : d_(d) {}

    // Adds one instruction unless its text is one the assembler refuses.
    void add(const Instruction& in, const std::string& what) {
        const Disassembly dis = disassemble(d_, in);
        const uint16_t op = in.words[0];
        const std::string text(dis.text());
        if (text[0] != '.' && text != "illegal" && assembler_refuses(op)) {
            refused.push_back(text);
            return;
        }
        Entry e{what, text, {}, {}};
        for (int i = 0; i < dis.words; ++i) {
            e.expected.push_back(i < int(in.words.size()) ? in.words[size_t(i)] : 0);
            e.ignored.push_back(dis.ignored[size_t(i)]);
        }
        if (auto form = immediate_instruction(op); form && text[0] != '.') e.expected[0] = *form;
        entries_.push_back(std::move(e));
    }

    // Runs the assembler over everything added and compares.
    void check() {
        ASSERT_FALSE(entries_.empty());
        std::vector<std::string> texts;
        for (const Entry& e : entries_) texts.push_back(e.text);
        std::vector<std::vector<uint16_t>> got;
        std::string error;
        ASSERT_TRUE(assemble(texts, got, error)) << error;
        int failures = 0;
        std::string report;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            bool same = got[i].size() == e.expected.size();
            for (size_t k = 0; same && k < e.expected.size(); ++k)
                same = ((got[i][k] ^ e.expected[k]) & ~e.ignored[k]) == 0;
            if (!same && ++failures <= 20)
                report += "\n  " + e.what + ": \"" + e.text + "\" is " + hex_words(got[i], got[i].size()) + ", want " +
                          hex_words(e.expected, e.expected.size());
        }
        EXPECT_EQ(failures, 0) << failures << " texts do not give their words back:" << report;
    }

    std::vector<std::string> refused;  // texts left out: the assembler refuses them

private:
    struct Entry {
        std::string what;
        std::string text;
        std::vector<uint16_t> expected;
        std::vector<uint16_t> ignored;
    };
    const Disassembler& d_;
    std::vector<Entry> entries_;
};

// Extension words for the sweep: a fixed pseudo-random sequence.
struct Words {
    uint32_t state = 0x12345678;
    uint16_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return uint16_t(state);
    }
};

// One case for every row of the map at least (an instruction of the row and the
// text it must give), with the operand forms spread over them.
struct RowCase {
    std::vector<uint16_t> words;
    const char* text;
};
const RowCase kRowCases[] = {
    {{0x0008}, ".short 0x0008"},
    {{0xAEEF}, ".short 0xaeef"},
    {{0xFDDE}, ".short 0xfdde"},
    {{0x0047, 0x7FFF}, "ori.w #0x7fff,%d7"},
    {{0x003C, 0xFF1F}, "ori.b #0x1f,%ccr"},
    {{0x007C, 0xC0DE}, "ori.w #0xc0de,%sr"},
    {{0x0296, 0x0010, 0x8000}, "andi.l #0x108000,(%a6)"},
    {{0x023C, 0xFFFE}, "andi.b #0xfe,%ccr"},
    {{0x027C, 0x1234}, "andi.w #0x1234,%sr"},
    {{0x041D, 0x7FFF}, "subi.b #0xff,(%a5)+"},
    {{0x06B0, 0x0000, 0x0100, 0xFF80}, "addi.l #0x100,(-128,%a0,%a7.l)"},
    {{0x0A91, 0xC0DE, 0x4E71}, "eori.l #0xc0de4e71,(%a1)"},
    {{0x0A3C, 0x0010}, "eori.b #0x10,%ccr"},
    {{0x0A7C, 0xFFFE}, "eori.w #0xfffe,%sr"},
    {{0x0C18, 0x1234}, "cmpi.b #0x34,(%a0)+"},
    {{0x0C3C, 0x7FFF}, ".short 0x0c3c,0x7fff"},
    {{0x0C7C, 0x0000}, ".short 0x0c7c,0x0"},
    {{0x083B, 0xC0DE, 0x4E71}, "btst #0xde,(113,%pc,%d4.l)"},
    {{0x0872, 0x0010, 0x8000}, "bchg #0x10,(0,%a2,%a0.w)"},
    {{0x0893, 0xFFFE}, "bclr #0xfe,(%a3)"},
    {{0x08E6, 0x1234}, "bset #0x34,-(%a6)"},
    {{0x032E, 0x7FFF}, "btst %d1,(32767,%a6)"},
    {{0x095A}, "bchg %d4,(%a2)+"},
    {{0x05AD, 0xC0DE}, "bclr %d2,(-16162,%a5)"},
    {{0x03C6}, "bset %d1,%d6"},
    {{0x050F, 0xFFFE}, "movep.w (-2,%a7),%d2"},
    {{0x014E, 0x1234}, "movep.l (4660,%a6),%d0"},
    {{0x0D8D, 0x7FFF}, "movep.w %d6,(32767,%a5)"},
    {{0x09CC, 0x0000}, "movep.l %d4,(0,%a4)"},
    {{0x142F, 0xC0DE}, "move.b (-16162,%a7),%d2"},
    {{0x3E24}, "move.w -(%a4),%d7"},
    {{0x307C, 0xFFFF}, "movea.w #0xffff,%a0"},
    {{0x214E, 0x1234}, "move.l %a6,(4660,%a0)"},
    {{0x287C, 0x1234, 0x5678}, "movea.l #0x12345678,%a4"},
    {{0x40B6, 0x0000}, "negx.l (0,%a6,%d0.w)"},
    {{0x40D7}, "move.w %sr,(%a7)"},
    {{0x426A, 0x0010}, "clr.w (16,%a2)"},
    {{0x4443}, "neg.w %d3"},
    {{0x44FC, 0x001F}, "move.w #0x1f,%ccr"},
    {{0x46B1, 0x7FFF}, "not.l (-1,%a1,%d7.l)"},
    {{0x46E8, 0x0000}, "move.w (0.w,%a0),%sr"},
    {{0x4801}, "nbcd %d1"},
    {{0x4846}, "swap %d6"},
    {{0x4869, 0xFFFE}, "pea (-2,%a1)"},
    {{0x4884}, "ext.w %d4"},
    {{0x48C3}, "ext.l %d3"},
    {{0x48B8, 0x0000, 0x0100}, "movem.w #0,(0x100).w"},
    {{0x48F5, 0xC0DE, 0x4E71}, "movem.l %d1-%d4/%d6-%d7/%a6-%a7,(113,%a5,%d4.l)"},
    {{0x4A14}, "tst.b (%a4)"},
    {{0x4AE7}, "tas -(%a7)"},
    {{0x4AFC}, "illegal"},
    {{0x4CAD, 0x7FFF, 0xA5A5}, "movem.w (-23131,%a5),%d0-%d7/%a0-%a6"},
    {{0x4CEC, 0x0000, 0x0100}, "movem.l (256,%a4),#0"},
    {{0x4E4F}, "trap #15"},
    {{0x4E52, 0x0010}, "link.w %a2,#16"},
    {{0x4E59}, "unlk %a1"},
    {{0x4E60}, "move.l %a0,%usp"},
    {{0x4E6F}, "move.l %usp,%a7"},
    {{0x4E70}, "reset"},
    {{0x4E71}, "nop"},
    {{0x4E72, 0x2700}, "stop #0x2700"},
    {{0x4E73}, "rte"},
    {{0x4E75}, "rts"},
    {{0x4E76}, "trapv"},
    {{0x4E77}, "rtr"},
    {{0x4EAB, 0xC0DE}, "jsr (-16162,%a3)"},
    {{0x4EF8, 0x8000}, "jmp (0xffff8000).w"},
    {{0x45B3, 0xFFFE}, "chk.w (-2,%a3,%a7.l),%d2"},
    {{0x4FF8, 0x1234}, "lea (0x1234).w,%a7"},
    {{0x5833, 0x7FFF}, "addq.b #4,(-1,%a3,%d7.l)"},
    {{0x5398}, "subq.l #1,(%a0)+"},
    {{0x5CF9, 0xC0DE, 0x4E71}, "sge (0xc0de4e71).l"},
    {{0x57C8, 0x0010}, "dbeq %d0,.+18"},
    {{0x6003}, "bra.s .+5"},
    {{0x6411}, "bcc.s .+19"},
    {{0x6000, 0x7FFF}, "bra.w .+32769"},
    {{0x6E00, 0x0000}, "bgt.w .+2"},
    {{0x613B}, "bsr.s .+61"},
    {{0x6100, 0x0010}, "bsr.w .+18"},
    {{0x7BC1}, "moveq #-63,%d5"},
    {{0x8053}, "or.w (%a3),%d0"},
    {{0x859F}, "or.l %d2,(%a7)+"},
    {{0x88C2}, "divu.w %d2,%d4"},
    {{0x83E0}, "divs.w -(%a0),%d1"},
    {{0x8B04}, "sbcd %d4,%d5"},
    {{0x870B}, "sbcd -(%a3),-(%a3)"},
    {{0x9678, 0x1234}, "sub.w (0x1234).w,%d3"},
    {{0x97AB, 0x7FFF}, "sub.l %d3,(32767,%a3)"},
    {{0x90C8}, "suba.w %a0,%a0"},
    {{0x93FA, 0xC0DE}, "suba.l (-16162,%pc),%a1"},
    {{0x9106}, "subx.b %d6,%d0"},
    {{0x950D}, "subx.b -(%a5),-(%a2)"},
    {{0xBA19}, "cmp.b (%a1)+,%d5"},
    {{0xB2CE}, "cmpa.w %a6,%a1"},
    {{0xB7C3}, "cmpa.l %d3,%a3"},
    {{0xBF45}, "eor.w %d7,%d5"},
    {{0xB908}, "cmpm.b (%a0)+,(%a4)+"},
    {{0xCE16}, "and.b (%a6),%d7"},
    {{0xCF2C, 0x1234}, "and.b %d7,(4660,%a4)"},
    {{0xC0C5}, "mulu.w %d5,%d0"},
    {{0xCBE3}, "muls.w -(%a3),%d5"},
    {{0xC303}, "abcd %d3,%d1"},
    {{0xCF0A}, "abcd -(%a2),-(%a7)"},
    {{0xCB41}, "exg %d5,%d1"},
    {{0xC748}, "exg %a3,%a0"},
    {{0xC18F}, "exg %d0,%a7"},
    {{0xD880}, "add.l %d0,%d4"},
    {{0xD9A9, 0xC0DE}, "add.l %d4,(-16162,%a1)"},
    {{0xD8E0}, "adda.w -(%a0),%a4"},
    {{0xDDD5}, "adda.l (%a5),%a6"},
    {{0xDF42}, "addx.w %d2,%d7"},
    {{0xD349}, "addx.w -(%a1),-(%a1)"},
    {{0xE640}, "asr.w #3,%d0"},
    {{0xEA27}, "asr.b %d5,%d7"},
    {{0xEF06}, "asl.b #7,%d6"},
    {{0xE325}, "asl.b %d1,%d5"},
    {{0xE60C}, "lsr.b #3,%d4"},
    {{0xEA2B}, "lsr.b %d5,%d3"},
    {{0xEF0A}, "lsl.b #7,%d2"},
    {{0xE329}, "lsl.b %d1,%d1"},
    {{0xE610}, "roxr.b #3,%d0"},
    {{0xE8B7}, "roxr.l %d4,%d7"},
    {{0xED96}, "roxl.l #6,%d6"},
    {{0xE1B5}, "roxl.l %d0,%d5"},
    {{0xE49C}, "ror.l #2,%d4"},
    {{0xE8BB}, "ror.l %d4,%d3"},
    {{0xED9A}, "rol.l #6,%d2"},
    {{0xE1B9}, "rol.l %d0,%d1"},
    {{0xE0D4}, "asr.w (%a4)"},
    {{0xE1EB, 0x7FFF}, "asl.w (32767,%a3)"},
    {{0xE2D8}, "lsr.w (%a0)+"},
    {{0xE3EF, 0xC0DE}, "lsl.w (-16162,%a7)"},
    {{0xE4DC}, "roxr.w (%a4)+"},
    {{0xE5F3, 0xFFFE}, "roxl.w (-2,%a3,%a7.l)"},
    {{0xE6E0}, "ror.w -(%a0)"},
    {{0xE7F7, 0x7FFF}, "rol.w (-1,%a7,%d7.l)"},
    // Beyond one case a row: forms of their own.
    {{0x23F9, 0x0012, 0x3456, 0x00FF, 0x0000}, "move.l (0x123456).l,(0xff0000).l"},
    {{0x3B7B, 0x9002, 0x1000}, "move.w (2,%pc,%a1.w),(4096,%a5)"},
    {{0x48E7, 0xFFFE}, "movem.l %d0-%d7/%a0-%a6,-(%a7)"},
    {{0x4C9F, 0x0081}, "movem.w (%a7)+,%d0/%d7"},
    {{0x66FE}, "bne.s .+0"},
    {{0x6680}, "bne.s .-126"},
    {{0x6700, 0x8000}, "beq.w .-32766"},
    {{0x51CF, 0xFFFC}, "dbf %d7,.-2"},
    {{0x7000}, "moveq #0,%d0"},
    {{0xD049}, "add.w %a1,%d0"},
    {{0xD27C, 0x8000}, "add.w #0x8000,%d1"},
    {{0x0C80, 0xFFFF, 0xFFFF}, "cmpi.l #0xffffffff,%d0"},
    {{0x4E56, 0xFFFC}, "link.w %a6,#-4"},
    {{0x4E40}, "trap #0"},
    {{0x5E48}, "addq.w #7,%a0"},
    {{0x5040}, "addq.w #8,%d0"},
    {{0xE000}, "asr.b #8,%d0"},
    // The forms this CPU accepts beyond the chip.
    {{0x1008}, "move.b %a0,%d0"},
    {{0xB009}, "cmp.b %a1,%d0"},
    {{0x5208}, "addq.b #1,%a0"},
    {{0x5308}, "subq.b #1,%a0"},
    {{0x483A, 0xFFFC}, "nbcd (-4,%pc)"},
    {{0x483B, 0x0000}, "nbcd (0,%pc,%d0.w)"},
    {{0x483C, 0x0012}, "nbcd #0x12"},
    {{0x61FF}, "bsr.s .+1"},
};

const std::filesystem::path kSuiteDir = std::filesystem::path(MIVODA_TESTDATA) / "m68000";

TEST(Disassembler, EveryRowHasACaseAndEachCaseReadsAsWritten) {
    Disassembler d;
    std::vector<bool> covered(d.rows().size());
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(hex_words(c.words, c.words.size()));
        Instruction in{0x1000, c.words};
        in.words.resize(Disassembly::kMaxWords + 1, 0x4E71);
        const Disassembly dis = disassemble(d, in);
        EXPECT_EQ(dis.text(), c.text);
        EXPECT_EQ(dis.words, int(c.words.size()));
        covered[d.row_of(c.words[0])] = true;
    }
    for (size_t i = 0; i < covered.size(); ++i)
        EXPECT_TRUE(covered[i]) << "no case for row " << i << " \"" << d.rows()[i].syntax << "\"";
}

// What the text cannot show, by word: MOVEQ's bit 8, the high byte of a byte
// immediate, bits 10-8 of an index word; nothing elsewhere.
TEST(Disassembler, ReportsTheBitsTheTextCannotShow) {
    struct Case {
        std::vector<uint16_t> words;
        std::vector<uint16_t> ignored;
    };
    const Case cases[] = {
        {{0x7BC1}, {0x0100}},                                                  // moveq
        {{0x041D, 0x7FFF}, {0x0000, 0xFF00}},                                  // subi.b #,(a5)+
        {{0x023C, 0xFFFE}, {0x0000, 0xFF00}},                                  // andi.b #,ccr
        {{0x027C, 0xFFFE}, {0x0000, 0x0000}},                                  // andi.w #,sr
        {{0x46B1, 0x7FFF}, {0x0000, 0x0700}},                                  // not.l (d8,a1,d7.l)
        {{0x06B0, 0x0000, 0x0100, 0xFF80}, {0x0000, 0x0000, 0x0000, 0x0700}},  // addi.l #,(d8,a0,a7.l)
        {{0x0837, 0xC0DE, 0x4E71}, {0x0000, 0xFF00, 0x0700}},                  // btst #,(d8,a7,d4.l)
        {{0x3B7B, 0x9002, 0x1000}, {0x0000, 0x0700, 0x0000}},                  // move.w (d8,pc,a1.w),(d16,a5)
        {{0x4E71}, {0x0000}},                                                  // nop
    };
    Disassembler d;
    for (const Case& c : cases) {
        SCOPED_TRACE(hex_words(c.words, c.words.size()));
        Instruction in{0x1000, c.words};
        in.words.resize(Disassembly::kMaxWords, 0);
        const Disassembly dis = disassemble(d, in);
        ASSERT_EQ(dis.words, int(c.ignored.size()));
        for (size_t i = 0; i < c.ignored.size(); ++i) EXPECT_EQ(dis.ignored[i], c.ignored[i]) << "word " << i;
    }
}

// The words come from the bus addresses after the opcode, 24 bits wide: an
// instruction at the top of the address space goes on at 0.
TEST(Disassembler, ReadsTheWordsAtTheBusAddressesAfterTheOpcode) {
    Disassembler d;
    std::vector<uint32_t> asked;
    const std::map<uint32_t, uint16_t> memory = {
        {0xFFFFFC, 0x23F9}, {0xFFFFFE, 0x0012}, {0x000000, 0x3456}, {0x000002, 0x00FF}, {0x000004, 0x0000}};
    auto read = [&](uint32_t a) -> uint16_t {
        asked.push_back(a);
        auto it = memory.find(a);
        return it == memory.end() ? 0xFFFF : it->second;
    };
    const Disassembly dis = d.disassemble(0x7FFFFFFC, read);
    EXPECT_EQ(dis.text(), "move.l (0x123456).l,(0xff0000).l");
    EXPECT_EQ(dis.words, 5);
    EXPECT_EQ(asked, (std::vector<uint32_t>{0xFFFFFC, 0xFFFFFE, 0x000000, 0x000002, 0x000004}));
}

TEST(Disassembler, OpcodesTheCpuRefusesAreData) {
    Disassembler d;
    CpuFixture f;
    int mismatches = 0;
    std::string report;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        const Disassembly dis = disassemble(d, {0x1000, {uint16_t(op), 0, 0, 0, 0}});
        const std::string text(dis.text());
        // The two words with no mnemonic of the chip's, which the CPU still runs.
        const bool no_mnemonic = op == 0x0C3C || op == 0x0C7C;
        const bool as_data = text.starts_with(".short ") || text == "illegal";
        if (as_data != (!f.cpu.accepts(uint16_t(op)) || no_mnemonic) && ++mismatches <= 10) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "\n  %04X: ", op);
            report += buf + text;
        }
    }
    EXPECT_EQ(mismatches, 0) << report;
}

TEST(Disassembler, EveryOpcodeAndEveryRowsCaseAssembleBackToTheirWords) {
    if (!have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    Disassembler d;
    Batch batch(d);
    for (const RowCase& c : kRowCases) batch.add({0x10000, c.words}, c.text);
    Words random;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        Instruction in{0x10000, {uint16_t(op)}};
        for (int i = 1; i < Disassembly::kMaxWords; ++i) in.words.push_back(random.next());
        char what[16];
        std::snprintf(what, sizeof what, "%04X", op);
        batch.add(in, what);
    }
    batch.check();
}

TEST(Disassembler, SingleStepSuiteInstructionsAssembleBackToTheirWords) {
    if (!have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    const auto files = sst::suite_files(kSuiteDir);
    if (files.empty()) GTEST_SKIP() << "no single-step suite in " << kSuiteDir;
    Disassembler d;
    Batch batch(d);
    std::set<std::vector<uint16_t>> seen;
    for (const auto& file : files) {
        std::vector<sst::Case> cases;
        std::string error;
        ASSERT_TRUE(sst::load_file(file, cases, error)) << file << ": " << error;
        for (const sst::Case& c : cases) {
            // The instruction starts 4 bytes before the suite's pc; its words are the
            // prefetch queue and the memory after it.
            const uint32_t start = (c.initial.pc - 4) & 0xFFFFFF;
            std::map<uint32_t, uint16_t> memory;
            for (const auto& [address, word] : c.initial.ram) memory[address & 0xFFFFFF] = word;
            memory[start] = uint16_t(c.initial.prefetch[0]);
            memory[(start + 2) & 0xFFFFFF] = uint16_t(c.initial.prefetch[1]);
            Instruction in{start, {}};
            for (int i = 0; i < Disassembly::kMaxWords; ++i) {
                auto it = memory.find((start + 2 * uint32_t(i)) & 0xFFFFFF);
                in.words.push_back(it == memory.end() ? 0 : it->second);
            }
            const Disassembly dis = disassemble(d, in);
            if (!seen.insert({in.words.begin(), in.words.begin() + dis.words}).second) continue;
            batch.add(in, file.filename().string() + " " + c.name);
        }
    }
    batch.check();
}

// What the assembler refuses is what the chip lacks: every text left out of the
// reassembly above is refused, one error each.
TEST(Disassembler, TheTextsLeftOutAreOnesTheAssemblerRefuses) {
    if (!have_assembler()) GTEST_SKIP() << "no m68k cross assembler";
    Disassembler d;
    Batch batch(d);
    Words random;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        if (!assembler_refuses(uint16_t(op))) continue;
        batch.add({0x10000, {uint16_t(op), random.next(), random.next(), random.next(), random.next()}}, "");
    }
    ASSERT_FALSE(batch.refused.empty());
    TempDir dir;
    std::string source = kAssemblerHeader;
    for (const std::string& t : batch.refused) source += " " + t + "\n";
    write_text(dir / "in.s", source);
    std::string err;
    const std::string command =
        assembler().string() + " -m68000 -o " + (dir / "in.o").string() + " " + (dir / "in.s").string();
    EXPECT_NE(run_command(command, nullptr, &err), 0);
    // The assembler reports "in.s:LINE: Error: ..."; the texts start on line 2.
    std::set<size_t> refused_lines;
    for (size_t at = 0; (at = err.find("in.s:", at)) != std::string::npos;) {
        at += 5;
        size_t line = 0, end = at;
        while (end < err.size() && std::isdigit(static_cast<unsigned char>(err[end])))
            line = line * 10 + size_t(err[end++] - '0');
        if (end > at && err.compare(end, 8, ": Error:") == 0) refused_lines.insert(line);
    }
    std::string accepted;
    for (size_t i = 0; i < batch.refused.size(); ++i)
        if (!refused_lines.count(i + 2) && accepted.size() < 400) accepted += "\n  " + batch.refused[i];
    EXPECT_EQ(refused_lines.size(), batch.refused.size()) << "accepted:" << accepted;
}

}  // namespace
}  // namespace mivoda::test
