// The decoding map: builds opcode_table directly from the instruction encodings
// (one pass per family over its register and mode fields) rather than from a
// run-length list, so the table never depends on one particular handler layout.
#pragma once

#include <utility>

#include "cpu/cpu.h"
#include "cpu/ops_alu.h"
#include "cpu/ops_bitshift.h"
#include "cpu/ops_control.h"
#include "cpu/ops_move.h"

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

// Calls f.template operator()<I>() for I = 0 .. N-1.
template <int N, class F>
void static_for(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) { (f.template operator()<I>(), ...); }(
        std::make_integer_sequence<int, N>{});
}

template <class BusT>
struct Decoder {
    using C = Cpu<BusT>;
    using H = typename C::Handler;
    using Mv = MoveOps<BusT>;
    using Al = AluOps<BusT>;
    using Bs = BitShiftOps<BusT>;
    using Ct = ControlOps<BusT>;

    struct Table {
        H* t;
        // Every opcode base | f for f over the sub-masks of `free`.
        void fill(uint32_t base, uint32_t free, H h) {
            uint32_t f = 0;
            do {
                t[base | f] = h;
                f = (f - free) & free;
            } while (f);
        }
        // Every opcode base | f | <mode m in bits 5-0>, over the mode's registers.
        void ea(uint32_t base, uint32_t free, int m, H h) {
            if (m < 7) fill(base | uint32_t(m << 3), free | 7, h);
            else fill(base | 0x38 | uint32_t(m - 7), free, h);
        }
    };

    static void build(C& c) {
        Table tb{c.opcode_table_.get()};
        c.illegal_handler_ = &Ct::template opcode_trap<4>;
        c.line_a_handler_ = &Ct::template opcode_trap<10>;
        c.line_f_handler_ = &Ct::template opcode_trap<11>;
        tb.fill(0x0000, 0xFFFF, c.illegal_handler_);
        tb.fill(0xA000, 0x0FFF, c.line_a_handler_);
        tb.fill(0xF000, 0x0FFF, c.line_f_handler_);

        immediate_and_bit(tb);
        move(tb);
        miscellaneous(tb);
        quick_and_branches(tb);
        arithmetic(tb);
        shifts(tb);
    }

    // 0000: ORI, ANDI, SUBI, ADDI, EORI, CMPI, bit operations, MOVEP, CCR/SR forms.
    static void immediate_and_bit(Table& tb) {
        static_for<kModeCount>([&]<int M>() {
            if constexpr (in(kDataAlterable, M)) {
                static_for<3>([&]<int SI>() {
                    constexpr int S = 1 << SI;
                    constexpr uint32_t kSize = SI << 6;
                    tb.ea(0x0000 | kSize, 0, M, &Al::template immediate<OpOr, M, S>);
                    tb.ea(0x0200 | kSize, 0, M, &Al::template immediate<OpAnd, M, S>);
                    tb.ea(0x0400 | kSize, 0, M, &Al::template immediate<OpSub, M, S>);
                    tb.ea(0x0600 | kSize, 0, M, &Al::template immediate<OpAdd, M, S>);
                    tb.ea(0x0A00 | kSize, 0, M, &Al::template immediate<OpEor, M, S>);
                    tb.ea(0x0C00 | kSize, 0, M, &Al::template immediate<OpCmp, M, S>);
                });
                tb.ea(0x0840, 0, M, &Bs::template bit_static<kBchg, M>);
                tb.ea(0x0880, 0, M, &Bs::template bit_static<kBclr, M>);
                tb.ea(0x08C0, 0, M, &Bs::template bit_static<kBset, M>);
                tb.ea(0x0140, 0x0E00, M, &Bs::template bit_dynamic<kBchg, M>);
                tb.ea(0x0180, 0x0E00, M, &Bs::template bit_dynamic<kBclr, M>);
                tb.ea(0x01C0, 0x0E00, M, &Bs::template bit_dynamic<kBset, M>);
            }
            if constexpr (in(kDataModes, M)) {
                if constexpr (M != kImm) tb.ea(0x0800, 0, M, &Bs::template bit_static<kBtst, M>);
                tb.ea(0x0100, 0x0E00, M, &Bs::template bit_dynamic<kBtst, M>);
            }
        });
        tb.t[0x003C] = &Ct::template logic_ccr<0>;
        tb.t[0x023C] = &Ct::template logic_ccr<1>;
        tb.t[0x0A3C] = &Ct::template logic_ccr<2>;
        tb.t[0x007C] = &Ct::template logic_sr<0>;
        tb.t[0x027C] = &Ct::template logic_sr<1>;
        tb.t[0x0A7C] = &Ct::template logic_sr<2>;
        tb.t[0x0C3C] = &Ct::skip_word;
        tb.t[0x0C7C] = &Ct::skip_word_privileged;
        tb.fill(0x0108, 0x0E07, &Mv::template movep<4>);
        tb.fill(0x0148, 0x0E07, &Mv::template movep<5>);
        tb.fill(0x0188, 0x0E07, &Mv::template movep<6>);
        tb.fill(0x01C8, 0x0E07, &Mv::template movep<7>);
    }

    // 0001, 0010, 0011: MOVE and MOVEA. MOVE.B from An is accepted.
    static void move(Table& tb) {
        static_for<kModeCount>([&]<int SM>() {
            static_for<3>([&]<int SI>() {
                constexpr int S = 1 << SI;
                constexpr uint32_t kSize = S == 1 ? 0x1000 : S == 2 ? 0x3000 : 0x2000;
                static_for<9>([&]<int DM>() {
                    // Destination mode in bits 8-6, its register in bits 11-9.
                    constexpr uint32_t kDst = DM < 7 ? uint32_t(DM << 6) : 0x01C0 | uint32_t((DM - 7) << 9);
                    constexpr uint32_t kFree = DM < 7 ? 0x0E00 : 0;
                    if constexpr (DM == kAn) {
                        if constexpr (S != 1) tb.ea(kSize | kDst, kFree, SM, &Mv::template movea<SM, S>);
                    } else {
                        tb.ea(kSize | kDst, kFree, SM, &Mv::template move<SM, DM, S>);
                    }
                });
            });
        });
    }

    // 0100: single-operand instructions, MOVEM, LEA, PEA, CHK, JMP, JSR and the
    // system instructions.
    static void miscellaneous(Table& tb) {
        static_for<kModeCount>([&]<int M>() {
            if constexpr (in(kDataAlterable, M)) {
                static_for<3>([&]<int SI>() {
                    constexpr int S = 1 << SI;
                    constexpr uint32_t kSize = SI << 6;
                    tb.ea(0x4000 | kSize, 0, M, &Al::template unary<1, M, S>);
                    tb.ea(0x4200 | kSize, 0, M, &Mv::template clr<M, S>);
                    tb.ea(0x4400 | kSize, 0, M, &Al::template unary<0, M, S>);
                    tb.ea(0x4600 | kSize, 0, M, &Al::template unary<2, M, S>);
                    tb.ea(0x4A00 | kSize, 0, M, &Al::template tst<M, S>);
                });
                tb.ea(0x40C0, 0, M, &Ct::template move_from_sr<M>);
                tb.ea(0x4800, 0, M, &Al::template nbcd<M>);
                tb.ea(0x4AC0, 0, M, &Al::template tas<M>);
            }
            // NBCD is also accepted with d16(PC), d8(PC,Xn) and #imm.
            if constexpr (M == kPcDisp || M == kPcIndex || M == kImm) tb.ea(0x4800, 0, M, &Al::template nbcd<M>);
            if constexpr (in(kDataModes, M)) {
                tb.ea(0x44C0, 0, M, &Ct::template move_to_ccr<M>);
                tb.ea(0x46C0, 0, M, &Ct::template move_to_sr<M>);
                tb.ea(0x4180, 0x0E00, M, &Al::template chk<M>);
            }
            if constexpr (in(kControlModes, M)) {
                tb.ea(0x41C0, 0x0E00, M, &Mv::template lea<M>);
                tb.ea(0x4840, 0, M, &Mv::template pea<M>);
                tb.ea(0x4E80, 0, M, &Ct::template jsr<M>);
                tb.ea(0x4EC0, 0, M, &Ct::template jmp<M>);
            }
            if constexpr (in(kControlAlterable, M) || M == kPreDec) {
                tb.ea(0x4880, 0, M, &Mv::template movem_store<M, 2>);
                tb.ea(0x48C0, 0, M, &Mv::template movem_store<M, 4>);
            }
            if constexpr (in(kControlModes, M) || M == kPostInc) {
                tb.ea(0x4C80, 0, M, &Mv::template movem_load<M, 2>);
                tb.ea(0x4CC0, 0, M, &Mv::template movem_load<M, 4>);
            }
        });
        tb.fill(0x4840, 7, &Mv::swap);
        tb.fill(0x4880, 7, &Mv::template ext<2>);
        tb.fill(0x48C0, 7, &Mv::template ext<4>);
        tb.fill(0x4E40, 0xF, &Ct::trap);
        tb.fill(0x4E50, 7, &Mv::link);
        tb.fill(0x4E58, 7, &Mv::unlk);
        tb.fill(0x4E60, 7, &Ct::template move_usp<true>);
        tb.fill(0x4E68, 7, &Ct::template move_usp<false>);
        tb.t[0x4E70] = &Ct::reset;
        tb.t[0x4E71] = &Ct::nop;
        tb.t[0x4E72] = &Ct::stop;
        tb.t[0x4E73] = &Ct::rte;
        tb.t[0x4E75] = &Ct::rts;
        tb.t[0x4E76] = &Ct::trapv;
        tb.t[0x4E77] = &Ct::rtr;
    }

    // 0101: ADDQ, SUBQ (also .B to An), Scc, DBcc; 0110: Bcc, BRA, BSR; 0111: MOVEQ.
    static void quick_and_branches(Table& tb) {
        static_for<kModeCount>([&]<int M>() {
            if constexpr (in(kAlterableModes, M)) {
                static_for<3>([&]<int SI>() {
                    constexpr int S = 1 << SI;
                    tb.ea(0x5000 | (SI << 6), 0x0E00, M, &Al::template quick<false, M, S>);
                    tb.ea(0x5100 | (SI << 6), 0x0E00, M, &Al::template quick<true, M, S>);
                });
            }
            if constexpr (in(kDataAlterable, M)) tb.ea(0x50C0, 0x0F00, M, &Mv::template scc<M>);
        });
        static_for<16>([&]<int CC>() {
            tb.fill(0x50C8 | (CC << 8), 7, &Ct::template dbcc<CC>);
            uint32_t base = 0x6000 | (CC << 8);
            if constexpr (CC == 1) {
                tb.fill(base, 0xFF, &Ct::bsr8);
                tb.t[base] = &Ct::bsr16;
            } else {
                tb.fill(base, 0xFF, &Ct::template bcc8<CC>);
                tb.t[base] = &Ct::template bcc16<CC>;
            }
        });
        tb.fill(0x7000, 0x0FFF, &Mv::moveq);
    }

    // 1000, 1001, 1011, 1100, 1101: OR, SUB, CMP, EOR, AND, ADD with their A, X, M
    // forms, DIVU, DIVS, MULU, MULS, SBCD, ABCD, EXG.
    static void arithmetic(Table& tb) {
        static_for<kModeCount>([&]<int M>() {
            static_for<3>([&]<int SI>() {
                constexpr int S = 1 << SI;
                constexpr uint32_t kSize = SI << 6;
                if constexpr (in(kDataModes, M)) {
                    tb.ea(0x8000 | kSize, 0x0E00, M, &Al::template to_dn<OpOr, M, S>);
                    tb.ea(0xC000 | kSize, 0x0E00, M, &Al::template to_dn<OpAnd, M, S>);
                }
                if constexpr (M != kAn || S != 1) {
                    tb.ea(0x9000 | kSize, 0x0E00, M, &Al::template to_dn<OpSub, M, S>);
                    tb.ea(0xD000 | kSize, 0x0E00, M, &Al::template to_dn<OpAdd, M, S>);
                }
                // CMP.B An,Dn is accepted.
                tb.ea(0xB000 | kSize, 0x0E00, M, &Al::template to_dn<OpCmp, M, S>);
                if constexpr (in(kMemoryAlterable, M)) {
                    tb.ea(0x8100 | kSize, 0x0E00, M, &Al::template to_ea<OpOr, M, S>);
                    tb.ea(0x9100 | kSize, 0x0E00, M, &Al::template to_ea<OpSub, M, S>);
                    tb.ea(0xC100 | kSize, 0x0E00, M, &Al::template to_ea<OpAnd, M, S>);
                    tb.ea(0xD100 | kSize, 0x0E00, M, &Al::template to_ea<OpAdd, M, S>);
                }
                if constexpr (in(kDataAlterable, M)) tb.ea(0xB100 | kSize, 0x0E00, M, &Al::template to_ea<OpEor, M, S>);
            });
            tb.ea(0x90C0, 0x0E00, M, &Al::template address<1, M, 2>);
            tb.ea(0x91C0, 0x0E00, M, &Al::template address<1, M, 4>);
            tb.ea(0xD0C0, 0x0E00, M, &Al::template address<0, M, 2>);
            tb.ea(0xD1C0, 0x0E00, M, &Al::template address<0, M, 4>);
            tb.ea(0xB0C0, 0x0E00, M, &Al::template address<2, M, 2>);
            tb.ea(0xB1C0, 0x0E00, M, &Al::template address<2, M, 4>);
            if constexpr (in(kDataModes, M)) {
                tb.ea(0x80C0, 0x0E00, M, &Al::template div<false, M>);
                tb.ea(0x81C0, 0x0E00, M, &Al::template div<true, M>);
                tb.ea(0xC0C0, 0x0E00, M, &Al::template mul<false, M>);
                tb.ea(0xC1C0, 0x0E00, M, &Al::template mul<true, M>);
            }
        });
        static_for<3>([&]<int SI>() {
            constexpr int S = 1 << SI;
            constexpr uint32_t kSize = SI << 6;
            tb.fill(0x9100 | kSize, 0x0E07, &Al::template extended<true, false, S>);
            tb.fill(0x9108 | kSize, 0x0E07, &Al::template extended<true, true, S>);
            tb.fill(0xD100 | kSize, 0x0E07, &Al::template extended<false, false, S>);
            tb.fill(0xD108 | kSize, 0x0E07, &Al::template extended<false, true, S>);
            tb.fill(0xB108 | kSize, 0x0E07, &Al::template cmpm<S>);
        });
        tb.fill(0x8100, 0x0E07, &Al::template bcd<true, false>);
        tb.fill(0x8108, 0x0E07, &Al::template bcd<true, true>);
        tb.fill(0xC100, 0x0E07, &Al::template bcd<false, false>);
        tb.fill(0xC108, 0x0E07, &Al::template bcd<false, true>);
        tb.fill(0xC140, 0x0E07, &Mv::template exg<8>);
        tb.fill(0xC148, 0x0E07, &Mv::template exg<9>);
        tb.fill(0xC188, 0x0E07, &Mv::template exg<17>);
    }

    // 1110: shifts and rotates. Register form 1110 ccc d ss i tt rrr, memory form
    // 1110 0tt d 11 <ea>.
    static void shifts(Table& tb) {
        static_for<4>([&]<int K>() {
            static_for<2>([&]<int L>() {
                static_for<2>([&]<int R>() {
                    static_for<3>([&]<int SI>() {
                        constexpr int S = 1 << SI;
                        tb.fill(0xE000 | (L << 8) | (SI << 6) | (R << 5) | (K << 3), 0x0E07,
                                &Bs::template shift_reg<K, L != 0, R != 0, S>);
                    });
                });
                static_for<kModeCount>([&]<int M>() {
                    if constexpr (in(kMemoryAlterable, M))
                        tb.ea(0xE0C0 | (K << 9) | (L << 8), 0, M, &Bs::template shift_mem<K, L != 0, M>);
                });
            });
        });
    }
};

}  // namespace mivoda::m68k
