// The 65536-entry opcode table and the means the opcode map fills it with: each
// instruction is written as a bit pattern, the way the instruction set lists it,
// and registered with the handler family that executes it.
//
// Pattern characters, bit 15 first:
//   0 1  fixed bits
//   x    any value: register numbers, counts, data the handler reads at run time
//   s    the size field: 00 byte, 01 word, 10 long (11 is never a size)
//   E    the effective address: mode in the upper three bits, register in the lower
//   D    MOVE's destination: register in the upper three bits, mode in the lower
//   c    a condition code
//
// The map itself (cpu/opcode_map.h) comes in parts, one per group of opcode lines.
// Each part is compiled in a file of its own for each bus (cpu/opcode_map_*.cpp for
// the machine's bus), so the file that compiles Cpu<BusT> only calls them: the
// thousands of handler forms are spread over several translation units.
#pragma once

#include <cstdint>
#include <utility>

#include "cpu/cpu.h"
#include "cpu/ops_control.h"

namespace mivoda::m68k {

// Effective-address categories as sets of Mode bits.
constexpr uint16_t mode_bit(int m) { return uint16_t(1u << m); }
inline constexpr uint16_t kAllModes = 0xFFF;
inline constexpr uint16_t kDataModes = kAllModes & ~mode_bit(kAn);
inline constexpr uint16_t kControlModes = mode_bit(kInd) | mode_bit(kDisp) | mode_bit(kIndex) | mode_bit(kAbsW) |
                                          mode_bit(kAbsL) | mode_bit(kPcDisp) | mode_bit(kPcIndex);
inline constexpr uint16_t kAlterableModes = mode_bit(kDn) | mode_bit(kAn) | mode_bit(kInd) | mode_bit(kPostInc) |
                                            mode_bit(kPreDec) | mode_bit(kDisp) | mode_bit(kIndex) |
                                            mode_bit(kAbsW) | mode_bit(kAbsL);
inline constexpr uint16_t kDataAlterable = kAlterableModes & ~mode_bit(kAn);
inline constexpr uint16_t kMemoryAlterable = kDataAlterable & ~mode_bit(kDn);
inline constexpr uint16_t kControlAlterable = kControlModes & kAlterableModes;
constexpr bool in(uint16_t set, int m) { return (set >> m) & 1; }

// Sets of conditions, by Condition bits.
constexpr uint16_t condition_bit(Condition cc) { return uint16_t(1u << int(cc)); }
inline constexpr uint16_t kAllConditions = 0xFFFF;

// A run of equal letters in a pattern: its lowest bit and its width (0: absent).
struct OpcodeField {
    int shift = 0;
    int width = 0;
};

// Adds `bit` to a field; letters come from bit 15 down, so a field grows downwards
// and must stay in one piece.
consteval void extend_field(OpcodeField& f, int bit) {
    if (f.width == 0) {
        f.shift = bit;
        f.width = 1;
    } else if (bit == f.shift - 1) {
        f.shift = bit;
        ++f.width;
    } else {
        throw "opcode pattern: the letters of a field must be adjacent";
    }
}

// A parsed opcode pattern: the mask and match of its fixed bits, its free bits and
// the fields the map fills in. Parsing is done by the compiler; a malformed pattern
// (not 16 characters, an unknown letter, a field in pieces or of the wrong width)
// does not compile.
struct OpcodePattern {
    uint16_t mask = 0;   // the bits written 0 or 1
    uint16_t match = 0;  // their values
    uint16_t free = 0;   // the bits written x
    OpcodeField size;    // s
    OpcodeField ea;      // E
    OpcodeField dest;    // D
    OpcodeField cond;    // c

    consteval OpcodePattern(const char (&text)[17]) {
        for (int i = 0; i < 16; ++i) {
            const int bit = 15 - i;
            const uint16_t b = uint16_t(1u << bit);
            switch (text[i]) {
                case '0': mask |= b; break;
                case '1': mask |= b; match |= b; break;
                case 'x': free |= b; break;
                case 's': extend_field(size, bit); break;
                case 'E': extend_field(ea, bit); break;
                case 'D': extend_field(dest, bit); break;
                case 'c': extend_field(cond, bit); break;
                default: throw "opcode pattern: characters are 0 1 x s E D c";
            }
        }
        if ((size.width && size.width != 2) || (ea.width && ea.width != 6) || (dest.width && dest.width != 6) ||
            (cond.width && cond.width != 4))
            throw "opcode pattern: s is 2 bits, E and D are 6, c is 4";
    }

    constexpr bool has_fields() const { return size.width || ea.width || dest.width || cond.width; }
};

// The opcode bits selecting addressing mode m in a 6-bit field, and the register
// bits that mode leaves free. An E field holds mode then register, a D field
// register then mode; abs.W and the modes after it are mode 7 with the register
// bits naming them.
struct FieldBits {
    uint16_t bits;
    uint16_t free;
};
constexpr FieldBits mode_field(Mode m, OpcodeField f, bool register_first) {
    const int mode_shift = register_first ? f.shift : f.shift + 3;
    const int reg_shift = register_first ? f.shift + 3 : f.shift;
    if (m < 7) return {uint16_t(m << mode_shift), uint16_t(7 << reg_shift)};
    return {uint16_t((7 << mode_shift) | ((m - 7) << reg_shift)), 0};
}
constexpr FieldBits ea_field(Mode m, OpcodeField f) { return mode_field(m, f, false); }
constexpr FieldBits dest_field(Mode m, OpcodeField f) { return mode_field(m, f, true); }
// The s field's code for an operand of S bytes.
constexpr uint16_t size_code(int s) { return s == 1 ? 0 : s == 2 ? 1 : 2; }

// Calls f.template operator()<I>() for I = 0 .. N-1.
template <int N, class F>
void static_for(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) { (f.template operator()<I>(), ...); }(
        std::make_integer_sequence<int, N>{});
}

template <class BusT>
struct OpcodeTable {
    using Handler = typename Cpu<BusT>::Handler;
    Handler* entries;

    // Every opcode base | f for f over the sub-masks of `free`.
    void fill(uint32_t base, uint32_t free, Handler h) {
        uint32_t f = 0;
        do {
            entries[base | f] = h;
            f = (f - free) & free;
        } while (f);
    }
};

// The registration helpers. A pattern's x bits take every value; its fields are
// filled in by the helper, which asks the family's maker for the handler of each
// filled-in form: make.template operator()<BusT, ...>() returns that handler.

// A pattern of fixed and free bits only, one handler.
template <OpcodePattern P, class BusT>
void add(OpcodeTable<BusT>& t, typename OpcodeTable<BusT>::Handler h) {
    static_assert(!P.has_fields(), "a pattern with fields needs the helper that fills them");
    t.fill(P.match, P.free, h);
}

// An E field over the addressing modes in `Modes`: make<BusT, Mode>.
template <OpcodePattern P, uint16_t Modes, class BusT, class Make>
void add_ea(OpcodeTable<BusT>& t, Make make) {
    static_assert(P.ea.width && !P.size.width && !P.dest.width && !P.cond.width, "pattern needs E only");
    static_for<kModeCount>([&]<int M>() {
        if constexpr (in(Modes, M)) {
            constexpr FieldBits e = ea_field(Mode(M), P.ea);
            t.fill(P.match | e.bits, P.free | e.free, make.template operator()<BusT, Mode(M)>());
        }
    });
}

// An s field over byte, word and long: make<BusT, S>.
template <OpcodePattern P, class BusT, class Make>
void add_sized(OpcodeTable<BusT>& t, Make make) {
    static_assert(P.size.width && !P.ea.width && !P.dest.width && !P.cond.width, "pattern needs s only");
    static_for<3>([&]<int SI>() {
        constexpr int S = 1 << SI;
        t.fill(P.match | uint32_t(size_code(S) << P.size.shift), P.free, make.template operator()<BusT, S>());
    });
}

// An s field and an E field: the modes in `Modes`, for bytes those in `ByteModes`:
// make<BusT, Mode, S>.
template <OpcodePattern P, uint16_t Modes, uint16_t ByteModes = Modes, class BusT, class Make>
void add_sized_ea(OpcodeTable<BusT>& t, Make make) {
    static_assert(P.size.width && P.ea.width && !P.dest.width && !P.cond.width, "pattern needs s and E");
    static_for<3>([&]<int SI>() {
        constexpr int S = 1 << SI;
        constexpr uint16_t kModes = S == 1 ? ByteModes : Modes;
        static_for<kModeCount>([&]<int M>() {
            if constexpr (in(kModes, M)) {
                constexpr FieldBits e = ea_field(Mode(M), P.ea);
                t.fill(P.match | uint32_t(size_code(S) << P.size.shift) | e.bits, P.free | e.free,
                       make.template operator()<BusT, Mode(M), S>());
            }
        });
    });
}

// A c field over the conditions in `Conditions`: make<BusT, Condition>.
template <OpcodePattern P, uint16_t Conditions = kAllConditions, class BusT, class Make>
void add_conditions(OpcodeTable<BusT>& t, Make make) {
    static_assert(P.cond.width && !P.size.width && !P.ea.width && !P.dest.width, "pattern needs c only");
    static_for<16>([&]<int CC>() {
        if constexpr ((Conditions >> CC) & 1)
            t.fill(P.match | uint32_t(CC << P.cond.shift), P.free, make.template operator()<BusT, Condition(CC)>());
    });
}

// MOVE's two fields: E over `SrcModes`, D over `DstModes`: make<BusT, Mode, Mode>.
template <OpcodePattern P, uint16_t SrcModes, uint16_t DstModes, class BusT, class Make>
void add_move(OpcodeTable<BusT>& t, Make make) {
    static_assert(P.ea.width && P.dest.width && !P.size.width && !P.cond.width, "pattern needs E and D");
    static_for<kModeCount>([&]<int SM>() {
        static_for<kModeCount>([&]<int DM>() {
            if constexpr (in(SrcModes, SM) && in(DstModes, DM)) {
                constexpr FieldBits e = ea_field(Mode(SM), P.ea);
                constexpr FieldBits d = dest_field(Mode(DM), P.dest);
                t.fill(P.match | e.bits | d.bits, P.free | e.free | d.free,
                       make.template operator()<BusT, Mode(SM), Mode(DM)>());
            }
        });
    });
}

template <class BusT>
struct OpcodeMap {
    using C = Cpu<BusT>;
    using Table = OpcodeTable<BusT>;
    using Mv = MoveOps<BusT>;
    using Al = AluOps<BusT>;
    using Bs = BitShiftOps<BusT>;
    using Ct = ControlOps<BusT>;

    // Fills the CPU's table: what no instruction claims is illegal, lines 1010 and
    // 1111 are the line-A and line-F traps, then every part of the map.
    static void build(C& c) {
        Table t{c.opcode_table_.get()};
        c.illegal_handler_ = &Ct::template opcode_trap<kVectorIllegalInstruction>;
        c.line_a_handler_ = &Ct::template opcode_trap<kVectorLineA>;
        c.line_f_handler_ = &Ct::template opcode_trap<kVectorLineF>;
        add<"xxxxxxxxxxxxxxxx">(t, c.illegal_handler_);
        add<"1010xxxxxxxxxxxx">(t, c.line_a_handler_);
        add<"1111xxxxxxxxxxxx">(t, c.line_f_handler_);

        immediate_and_bit(t);
        moves(t);
        miscellaneous(t);
        quick_and_branches(t);
        or_sub_cmp(t);
        and_add(t);
        shifts(t);
    }

    // The parts of the map, defined in cpu/opcode_map.h.
    static void immediate_and_bit(Table& t);   // 0000
    static void moves(Table& t);               // 0001, 0010, 0011
    static void miscellaneous(Table& t);       // 0100
    static void quick_and_branches(Table& t);  // 0101, 0110, 0111
    static void or_sub_cmp(Table& t);          // 1000, 1001, 1011
    static void and_add(Table& t);             // 1100, 1101
    static void shifts(Table& t);              // 1110
};

}  // namespace mivoda::m68k
