// The disassembler that falls out of the opcode map: the rows the CPU's table is
// filled from carry each instruction's syntax (cpu/opcode_table.h), so one
// instruction is decoded by finding the row that claims its opcode and writing the
// row's template out, in Motorola syntax as GNU as for m68k reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cpu/opcode_table.h"

namespace mivoda::m68k {

// The opcode map's rows in map order: the sink that records them.
struct OpcodeRows {
    std::vector<OpcodeRow> rows;
    void record(const OpcodeRow& row) { rows.push_back(row); }
};

// Reads the big-endian word at a (24-bit) bus address. It refers to the callable it
// is made from, which must outlive it: pass one straight to Disassembler::disassemble.
class WordReader {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, WordReader>) WordReader(const F& f)
        : fn_([](const void* owner, uint32_t address) -> uint16_t { return (*static_cast<const F*>(owner))(address); }),
          owner_(&f) {}
    uint16_t operator()(uint32_t address) const { return fn_(owner_, address); }

private:
    uint16_t (*fn_)(const void* owner, uint32_t address);
    const void* owner_;
};

// One instruction: its text, its length and the bits the text cannot show.
class Disassembly {
public:
    static constexpr int kMaxWords = 5;     // MOVE.L abs.L,abs.L; ORI.L #,abs.L
    static constexpr size_t kMaxText = 80;  // the longest text has 56 characters

    std::string_view text() const { return {text_.data(), length_}; }
    // The instruction's length in words, the opcode included.
    int words = 0;
    // Per word, the bits the instruction ignores, which no text shows: MOVEQ's bit 8,
    // the high byte of a byte immediate, bits 10-8 of an index extension word.
    std::array<uint16_t, kMaxWords> ignored{};

private:
    friend class Disassembler;
    std::array<char, kMaxText> text_{};
    size_t length_ = 0;
};

class Disassembler {
public:
    // Records the opcode map's rows (a few hundred; no handler is involved).
    Disassembler();

    // The instruction at `address`, its words read through `read`. Every opcode
    // gives a text: what the CPU takes as illegal or as a line-A or line-F trap is
    // ".short" data, 0x4AFC is "illegal". Nothing is allocated.
    Disassembly disassemble(uint32_t address, WordReader read) const;

    const std::vector<OpcodeRow>& rows() const { return rows_.rows; }
    // The index in rows() of the row that decodes `opcode`: the last that claims it,
    // as a later row wins in the CPU's table.
    size_t row_of(uint16_t opcode) const;

private:
    OpcodeRows rows_;
};

}  // namespace mivoda::m68k
