#include "cpu/disassembler.h"

#include "cpu/opcode_map.h"

namespace mivoda::m68k {

namespace {

constexpr const char* kConditionNames[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                             "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

// The bits of an index extension word that the address calculation ignores.
constexpr uint16_t kIndexIgnored = 0x0700;
// The high byte of the word that holds a byte immediate.
constexpr uint16_t kByteImmediateIgnored = 0xFF00;

// The addressing mode a 6-bit field selects, or -1 for the codes that name none
// (mode 7 with register 5-7).
int field_mode(uint32_t opcode, const OpcodeField& f, bool register_first) {
    const unsigned v = f.value(opcode);
    const unsigned mode = register_first ? v & 7 : v >> 3;
    const unsigned reg = register_first ? v >> 3 : v & 7;
    if (mode < 7) return int(mode);
    return reg <= kImm - kAbsW ? int(kAbsW + reg) : -1;
}
unsigned field_register(uint32_t opcode, const OpcodeField& f, bool register_first) {
    const unsigned v = f.value(opcode);
    return register_first ? v >> 3 : v & 7;
}

// The operand size of a row for an opcode: the s field's or the row's own; 0 for the
// s field's unused code.
int operand_size(const OpcodeRow& row, uint32_t opcode) {
    if (!row.pattern.size.width) return row.size;
    const unsigned code = row.pattern.size.value(opcode);
    return code == 3 ? 0 : 1 << code;
}

// Whether `row` claims `opcode`, by the rule of the helpers that fill the CPU's table.
bool claims(const OpcodeRow& row, uint32_t opcode) {
    const OpcodePattern& p = row.pattern;
    if ((opcode & p.mask) != p.match) return false;
    const int size = operand_size(row, opcode);
    if (size == 0) return false;
    if (p.ea.width) {
        const int m = field_mode(opcode, p.ea, false);
        if (m < 0 || !in(size == 1 ? row.byte_modes : row.modes, m)) return false;
    }
    if (p.dest.width) {
        const int m = field_mode(opcode, p.dest, true);
        if (m < 0 || !in(row.dest_modes, m)) return false;
    }
    if (p.cond.width && !((row.conditions >> p.cond.value(opcode)) & 1)) return false;
    return true;
}

// Writes one instruction: the text into a bounded buffer, the words as they are read.
class Writer {
public:
    Writer(Disassembly& out, std::array<char, Disassembly::kMaxText>& text, size_t& length, uint32_t address,
           WordReader read, uint16_t opcode)
        : out_(out), text_(text), length_(length), address_(address), read_(read), opcode_(opcode) {
        out_.words = 1;
    }

    uint16_t opcode() const { return opcode_; }

    // The next extension word.
    uint16_t word() {
        if (out_.words >= Disassembly::kMaxWords) return 0;  // no row reads more
        const uint16_t w = read_((address_ + 2 * uint32_t(out_.words)) & 0xFFFFFF);
        ++out_.words;
        return w;
    }
    void ignore_in_last_word(uint16_t bits) { out_.ignored[size_t(out_.words - 1)] |= bits; }
    // The distance from the instruction to the word read last.
    int32_t last_word_offset() const { return 2 * (out_.words - 1); }

    void put(char c) {
        if (length_ < text_.size()) text_[length_++] = c;
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    void hex(uint32_t v) {
        put("0x");
        int digits = 1;
        while (digits < 8 && (v >> (4 * digits))) ++digits;
        for (int i = digits - 1; i >= 0; --i) put("0123456789abcdef"[(v >> (4 * i)) & 15]);
    }
    void dec(int32_t v) {
        uint32_t u = uint32_t(v);
        if (v < 0) {
            put('-');
            u = 0u - u;
        }
        char digits[10];
        int n = 0;
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        while (n) put(digits[--n]);
    }
    void data_register(unsigned r) {
        put("%d");
        put(char('0' + (r & 7)));
    }
    void address_register(unsigned r) {
        put("%a");
        put(char('0' + (r & 7)));
    }

    // An immediate of `size` bytes from the extension words, without the '#'.
    void immediate(int size) {
        if (size == 4) {
            const uint32_t hi = word();
            hex((hi << 16) | word());
        } else if (size == 2) {
            hex(word());
        } else {
            hex(word() & 0xFF);
            ignore_in_last_word(kByteImmediateIgnored);
        }
    }

    // ".+n" or ".-n": the target of a displacement counted from the word after the
    // opcode, from the instruction's own address.
    void branch_target(int32_t displacement) {
        const int32_t n = 2 + displacement;
        put('.');
        if (n >= 0) put('+');
        dec(n);
    }

    // d8(base,Xn) from a brief extension word: "(d8,base,Xn.s)".
    void indexed(bool pc, unsigned base) {
        const uint16_t ext = word();
        ignore_in_last_word(kIndexIgnored);
        put('(');
        dec(int8_t(ext & 0xFF));
        put(',');
        if (pc)
            put("%pc");
        else
            address_register(base);
        put(',');
        if (ext & 0x8000)
            address_register(ext >> 12);
        else
            data_register(ext >> 12);
        put(ext & 0x0800 ? ".l)" : ".w)");
    }

    // The operand of an addressing mode with register `r`.
    void operand(int mode, unsigned r, int size) {
        switch (mode) {
        case kDn: data_register(r); break;
        case kAn: address_register(r); break;
        case kInd:
            put('(');
            address_register(r);
            put(')');
            break;
        case kPostInc:
            put('(');
            address_register(r);
            put(")+");
            break;
        case kPreDec:
            put("-(");
            address_register(r);
            put(')');
            break;
        case kDisp: {
            const int16_t d = int16_t(word());
            put('(');
            // An assembler turns a plain zero displacement into (An).
            if (d == 0)
                put("0.w");
            else
                dec(d);
            put(',');
            address_register(r);
            put(')');
            break;
        }
        case kIndex: indexed(false, r); break;
        case kAbsW:
            put('(');
            hex(uint32_t(int32_t(int16_t(word()))));
            put(").w");
            break;
        case kAbsL: {
            put('(');
            const uint32_t hi = word();
            hex((hi << 16) | word());
            put(").l");
            break;
        }
        case kPcDisp:
            put('(');
            dec(int16_t(word()));
            put(",%pc)");
            break;
        case kPcIndex: indexed(true, 0); break;
        case kImm:
            put('#');
            immediate(size);
            break;
        default: break;
        }
    }

    // MOVEM's register list; with -(An) the mask runs from A7 (bit 0) to D0 (bit 15).
    void register_list(uint16_t mask, bool reversed) {
        if (reversed) {
            uint16_t m = 0;
            for (int i = 0; i < 16; ++i)
                if (mask & (1u << i)) m |= uint16_t(1u << (15 - i));
            mask = m;
        }
        if (!mask) {
            put("#0");
            return;
        }
        bool first = true;
        for (int i = 0; i < 16;) {
            if (!(mask & (1u << i))) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 < 16 && (j + 1) % 8 != 0 && (mask & (1u << (j + 1)))) ++j;
            if (!first) put('/');
            first = false;
            reg(i);
            if (j > i) {
                put('-');
                reg(j);
            }
            i = j + 1;
        }
    }

private:
    void reg(int i) {
        if (i < 8)
            data_register(unsigned(i));
        else
            address_register(unsigned(i - 8));
    }

    Disassembly& out_;
    std::array<char, Disassembly::kMaxText>& text_;
    size_t& length_;
    uint32_t address_;
    WordReader read_;
    uint16_t opcode_;
};

}  // namespace

Disassembler::Disassembler() { OpcodeMap<OpcodeRows>::all(rows_); }

size_t Disassembler::row_of(uint16_t opcode) const {
    for (size_t i = rows_.rows.size(); i-- > 0;)
        if (claims(rows_.rows[i], opcode)) return i;
    return 0;  // the first row takes every opcode
}

Disassembly Disassembler::disassemble(uint32_t address, WordReader read) const {
    address &= 0xFFFFFF;
    const uint16_t op = read(address);
    Disassembly d;
    const OpcodeRow& row = rows_.rows[row_of(op)];
    const OpcodePattern& p = row.pattern;
    Writer w(d, d.text_, d.length_, address, read, op);
    d.ignored[0] = p.ignored;
    const int size = operand_size(row, op);

    // MOVEM's mask is the first extension word, wherever the list stands in the text.
    const std::string_view syntax = row.syntax;
    const bool has_list = syntax.find("%l") != std::string_view::npos;
    const uint16_t list = has_list ? w.word() : 0;

    for (size_t i = 0; i < syntax.size(); ++i) {
        const char c = syntax[i];
        if (c != '%' || i + 1 >= syntax.size()) {
            w.put(c);
            continue;
        }
        switch (syntax[++i]) {
        case '%': w.put('%'); break;
        case 's': w.put(size == 1 ? 'b' : size == 2 ? 'w' : 'l'); break;
        case 'e': w.operand(field_mode(op, p.ea, false), field_register(op, p.ea, false), size); break;
        case 't': w.operand(field_mode(op, p.dest, true), field_register(op, p.dest, true), size); break;
        case 'i': w.immediate(size); break;
        case 'u': w.hex(w.word()); break;
        case 'w': w.dec(int16_t(w.word())); break;
        case 'l': w.register_list(list, p.ea.width && field_mode(op, p.ea, false) == kPreDec); break;
        case 'q': w.dec(((op >> 9) & 7) ? int32_t((op >> 9) & 7) : 8); break;
        case 'k': w.dec(int8_t(op & 0xFF)); break;
        case 'v': w.dec(int32_t(op & 15)); break;
        case 'c': w.put(kConditionNames[(op >> 8) & 15]); break;
        case 'b': w.branch_target(int8_t(op & 0xFF)); break;
        case 'B': {
            const int32_t displacement = int16_t(w.word());
            w.branch_target(w.last_word_offset() - 2 + displacement);
            break;
        }
        case 'o':
            w.put("0x");
            for (int k = 3; k >= 0; --k) w.put("0123456789abcdef"[(op >> (4 * k)) & 15]);
            break;
        case 'D':
        case 'A': {
            const unsigned r = syntax[i + 1] == 'x' ? (op >> 9) & 7 : op & 7;
            if (syntax[i] == 'D')
                w.data_register(r);
            else
                w.address_register(r);
            ++i;
            break;
        }
        default: break;
        }
    }
    return d;
}

}  // namespace mivoda::m68k
