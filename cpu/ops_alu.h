// Integer arithmetic and logic: ADD, SUB, AND, OR, EOR, CMP and their A, I, Q, X
// and M forms, NEG, NEGX, NOT, TST, TAS, MULU, MULS, DIVU, DIVS, CHK, ABCD, SBCD, NBCD.
#pragma once

#include "cpu/cpu.h"

namespace mivoda::m68k {

// The two-operand operations of ADD, SUB, CMP, AND, OR, EOR and of their I forms
// (ADDI ... CMPI): d op s, flags set, result masked to the size.
enum class BinaryOp { Add, Sub, Cmp, And, Or, Eor };
enum class QuickOp { Addq, Subq };
enum class AddressOp { Adda, Suba, Cmpa };
enum class ExtendOp { Addx, Subx };
enum class UnaryOp { Neg, Negx, Not };
enum class MultiplyOp { Mulu, Muls };
enum class DivideOp { Divu, Divs };
enum class BcdOp { Abcd, Sbcd };
// The operands of ADDX, SUBX, ABCD and SBCD: Dy,Dx or -(Ay),-(Ax).
enum class OperandPair { DataRegisters, PreDecrement };

template <class BusT>
struct AluOps {
    using C = Cpu<BusT>;

    static unsigned ry(uint32_t op) { return op & 7; }
    static unsigned rx(uint32_t op) { return (op >> 9) & 7; }

    template <BinaryOp Op, int S>
    static uint32_t apply(C& c, uint32_t d, uint32_t s) {
        // clang-format off
        if constexpr (Op == BinaryOp::Add) return c.template add<S>(d, s);
        else if constexpr (Op == BinaryOp::Sub) return c.template sub<S>(d, s);
        else if constexpr (Op == BinaryOp::And) return c.template logic<S>(d & s);
        else if constexpr (Op == BinaryOp::Or) return c.template logic<S>(d | s);
        else if constexpr (Op == BinaryOp::Eor) return c.template logic<S>(d ^ s);
        // clang-format on
        else {
            c.template cmp<S>(d, s);
            return d;
        }
    }

    // ADD, SUB, AND, OR, CMP <ea>,Dn.
    template <BinaryOp Op, Mode M, int S>
    static bool to_dn(C& c, uint32_t op) {
        uint32_t s = c.template read_ea<M, S>(ry(op));
        unsigned r = rx(op);
        uint32_t res = apply<Op, S>(c, c.ctx.d[r] & kMask<S>, s);
        if constexpr (Op != BinaryOp::Cmp) c.template set_d<S>(r, res);
        if constexpr (S == 4)
            return c.charge((M == kDn || M == kAn) ? 8 : 6 + ea_cycles(M, true));
        else
            return c.charge(4 + ea_cycles(M, false));
    }

    // ADD, SUB, AND, OR Dn,<memory>; EOR Dn,<data alterable>.
    template <BinaryOp Op, Mode M, int S>
    static bool to_ea(C& c, uint32_t op) {
        uint32_t s = c.ctx.d[rx(op)] & kMask<S>;
        c.template modify_ea<M, S>(ry(op), [&](uint32_t d) { return apply<Op, S>(c, d, s); });
        return c.charge((S == 4 ? 12 : 8) + ea_cycles(M, S == 4));
    }

    // ORI, ANDI, SUBI, ADDI, EORI, CMPI #imm,<data alterable>.
    template <BinaryOp Op, Mode M, int S>
    static bool immediate(C& c, uint32_t op) {
        uint32_t s = c.template immediate<S>();
        constexpr bool kLong = S == 4;
        constexpr FaultSite kSite = operand_site(M, S, kLong ? 4 : 2);
        if constexpr (Op == BinaryOp::Cmp) {
            uint32_t d = c.template read_ea<M, S, kSite>(ry(op));
            c.template cmp<S>(d, s);
            if constexpr (M == kDn)
                return c.charge(kLong ? 14 : 8);
            else
                return c.charge((kLong ? 12 : 8) + ea_cycles(M, kLong));
        } else {
            c.template modify_ea<M, S, kSite>(ry(op), [&](uint32_t d) { return apply<Op, S>(c, d, s); });
            if constexpr (M == kDn)
                return c.charge(kLong ? (Op == BinaryOp::And ? 14 : 16) : 8);
            else
                return c.charge((kLong ? 20 : 12) + ea_cycles(M, kLong));
        }
    }

    // ADDQ, SUBQ; to An every size changes all 32 bits and no flag.
    template <QuickOp Op, Mode M, int S>
    static bool quick(C& c, uint32_t op) {
        uint32_t q = (op >> 9) & 7;
        if (q == 0) q = 8;
        unsigned r = ry(op);
        if constexpr (M == kAn) {
            c.ctx.a[r] = Op == QuickOp::Subq ? c.ctx.a[r] - q : c.ctx.a[r] + q;
            return c.charge(8);
        } else {
            c.template modify_ea<M, S>(
                r, [&](uint32_t d) { return Op == QuickOp::Subq ? c.template sub<S>(d, q) : c.template add<S>(d, q); });
            constexpr bool kLong = S == 4;
            if constexpr (M == kDn)
                return c.charge(kLong ? 8 : 4);
            else
                return c.charge((kLong ? 12 : 8) + ea_cycles(M, kLong));
        }
    }

    // ADDA, SUBA, CMPA: word sources are sign-extended.
    template <AddressOp Op, Mode M, int S>
    static bool address(C& c, uint32_t op) {
        uint32_t s = sext<S>(c.template read_ea<M, S>(ry(op)));
        uint32_t& a = c.ctx.a[rx(op)];
        // clang-format off
        if constexpr (Op == AddressOp::Adda) a += s;
        else if constexpr (Op == AddressOp::Suba) a -= s;
        else c.template cmp<4>(a, s);
        if constexpr (S == 4) return c.charge((M == kDn || M == kAn) ? 8 : 6 + ea_cycles(M, true));
        else return c.charge(4 + ea_cycles(M, false));
        // clang-format on
    }

    // ADDX, SUBX Dy,Dx or -(Ay),-(Ax); the source is decremented and read first.
    template <ExtendOp Op, OperandPair Pair, int S>
    static bool extended(C& c, uint32_t op) {
        auto f = [&](uint32_t d, uint32_t s) {
            return Op == ExtendOp::Subx ? c.template subx<S>(d, s) : c.template addx<S>(d, s);
        };
        if constexpr (Pair == OperandPair::PreDecrement) {
            uint32_t s = c.template read<S, extend_site(false, S)>(c.template ea_address<kPreDec, S>(ry(op)));
            uint32_t a = c.template ea_address<kPreDec, S>(rx(op));
            uint32_t d = c.template read<S, extend_site(true, S)>(a);
            c.template write_back<S>(a, f(d, s));
            return c.charge(S == 4 ? 30 : 18);
        } else {
            unsigned r = rx(op);
            c.template set_d<S>(r, f(c.ctx.d[r] & kMask<S>, c.ctx.d[ry(op)] & kMask<S>));
            return c.charge(S == 4 ? 8 : 4);
        }
    }

    template <int S>
    static bool cmpm(C& c, uint32_t op) {
        uint32_t s = c.template read<S, compare_memory_site(false, S)>(c.template ea_address<kPostInc, S>(ry(op)));
        uint32_t d = c.template read<S, compare_memory_site(true, S)>(c.template ea_address<kPostInc, S>(rx(op)));
        c.template cmp<S>(d, s);
        return c.charge(S == 4 ? 20 : 12);
    }

    template <UnaryOp Op, Mode M, int S>
    static bool unary(C& c, uint32_t op) {
        c.template modify_ea<M, S>(ry(op), [&](uint32_t v) {
            // clang-format off
            if constexpr (Op == UnaryOp::Neg) return c.template sub<S>(0, v);
            else if constexpr (Op == UnaryOp::Negx) return c.template subx<S>(0, v);
            else return c.template logic<S>(~v & kMask<S>);
            // clang-format on
        });
        constexpr bool kLong = S == 4;
        return c.charge((kLong ? 6 : 4) + ea_cycles(M, kLong));
    }

    template <Mode M, int S>
    static bool tst(C& c, uint32_t op) {
        c.template set_flags<S>(c.template read_ea<M, S>(ry(op)));
        return c.charge(4 + ea_cycles(M, S == 4));
    }

    // TAS is not indivisible here: one read, one write.
    template <Mode M>
    static bool tas(C& c, uint32_t op) {
        c.template modify_ea<M, 1>(ry(op), [&](uint32_t v) {
            c.template set_flags<1>(v);
            return v | 0x80;
        });
        return c.charge(M == kDn ? 4 : 14 + ea_cycles(M, false));
    }

    template <MultiplyOp Op, Mode M>
    static bool mul(C& c, uint32_t op) {
        uint32_t s = c.template read_ea<M, 2>(ry(op));
        uint32_t& d = c.ctx.d[rx(op)];
        if constexpr (Op == MultiplyOp::Muls)
            d = uint32_t(int32_t(int16_t(d)) * int32_t(int16_t(s)));
        else
            d = (d & 0xFFFF) * s;
        c.template set_flags<4>(d);
        return c.charge(70 + ea_cycles(M, false));
    }

    static constexpr int divu_cost(int m) {
        switch (m) {
        case kDn: return 133;
        case kInd:
        case kPostInc:
        case kImm: return 137;
        case kPreDec: return 139;
        case kDisp:
        case kAbsW:
        case kPcDisp: return 141;
        case kPcIndex: return 143;
        default: return 145;  // d8(An,Xn), abs.L
        }
    }

    template <DivideOp Op, Mode M>
    static bool div(C& c, uint32_t op) {
        constexpr bool kSigned = Op == DivideOp::Divs;
        uint32_t s = c.template read_ea<M, 2>(ry(op));
        constexpr int kCost = divu_cost(M) + (kSigned ? 17 : 0);
        if (s == 0) {
            c.exception(kVectorZeroDivide, uint16_t(op));
            return c.charge_end_at_zero(kCost - (kSigned ? 112 : 95));
        }
        uint32_t& d = c.ctx.d[rx(op)];
        bool fits;
        uint32_t q, rem;
        if constexpr (kSigned) {
            int64_t n = int32_t(d), v = int16_t(s);
            int64_t quo = n / v;
            fits = quo >= -32768 && quo <= 32767;
            q = uint32_t(quo);
            rem = uint32_t(n % v);
        } else {
            q = d / s;
            rem = d % s;
            fits = q <= 0xFFFF;
        }
        if (fits) {
            d = (rem << 16) | (q & 0xFFFF);
            c.template set_flags<2>(q & 0xFFFF);
        } else {
            c.ctx.flag_word |= kFlagV;
        }
        return c.charge_end_at_zero(kCost);
    }

    // CHK.W: only N changes, and only when the exception is taken.
    template <Mode M>
    static bool chk(C& c, uint32_t op) {
        int32_t bound = int16_t(c.template read_ea<M, 2>(ry(op)));
        int32_t v = int16_t(c.ctx.d[rx(op)]);
        if (v < 0) {
            c.set_nzvc(c.nzvc() | kFlagN);
            c.exception(kVectorChk, uint16_t(op));
        } else if (v > bound) {
            c.set_nzvc(c.nzvc() & ~kFlagN);
            c.exception(kVectorChk, uint16_t(op));
        }
        return c.charge(10 + ea_cycles(M, false));
    }

    // Binary add of the bytes and X, then the decimal adjustment of the x86 DAA.
    static uint32_t bcd_add(C& c, uint32_t d, uint32_t s) {
        uint32_t x = c.ctx.x_flag & 1;
        uint32_t bin = d + s + x;
        bool af = ((d & 0xF) + (s & 0xF) + x) > 0xF;
        uint32_t al = bin & 0xFF, old_al = al;
        bool old_cf = bin > 0xFF;
        if ((al & 0xF) > 9 || af) al = (al + 6) & 0xFF;
        bool cf = old_al > 0x99 || old_cf;
        if (cf) al = (al + 0x60) & 0xFF;
        bcd_flags(c, al, cf, cf);
        return al;
    }
    // Binary subtract of the bytes and X, then the decimal correction: 6 off after a
    // borrow out of the low digit, 0x60 off after a borrow out of the byte. This is
    // what the x86 DAS does for decimal operands; unlike DAS it does not also correct
    // digits above 9, which is how the MC68000 treats non-decimal operands.
    static uint32_t bcd_sub(C& c, uint32_t d, uint32_t s, bool n_from_result) {
        int x = int(c.ctx.x_flag & 1);
        int bin = int(d) - int(s) - x;
        int r = bin;
        if (int(d & 0xF) - int(s & 0xF) - x < 0) r -= 6;
        if (bin < 0) r -= 0x60;
        bool cf = r < 0;
        uint32_t al = uint32_t(r) & 0xFF;
        bcd_flags(c, al, cf, n_from_result ? (al & 0x80) != 0 : cf);
        return al;
    }
    // C = X = decimal carry; Z only ever cleared; V unchanged.
    static void bcd_flags(C& c, uint32_t r, bool cf, bool n) {
        uint32_t f = c.nzvc() & (kFlagV | (r == 0 ? kFlagZ : 0));
        c.set_nzvc(f | (n ? kFlagN : 0) | (cf ? kFlagC : 0));
        c.ctx.x_flag = cf;
    }

    template <BcdOp Op, OperandPair Pair>
    static bool bcd(C& c, uint32_t op) {
        auto f = [&](uint32_t d, uint32_t s) { return Op == BcdOp::Sbcd ? bcd_sub(c, d, s, false) : bcd_add(c, d, s); };
        if constexpr (Pair == OperandPair::PreDecrement) {
            uint32_t s = c.template read<1>(c.template ea_address<kPreDec, 1>(ry(op)));
            uint32_t a = c.template ea_address<kPreDec, 1>(rx(op));
            uint32_t d = c.template read<1>(a);
            c.template write<1>(a, f(d, s));
            return c.charge(18);
        } else {
            unsigned r = rx(op);
            c.template set_d<1>(r, f(c.ctx.d[r] & 0xFF, c.ctx.d[ry(op)] & 0xFF));
            return c.charge(6);
        }
    }

    // NBCD; the PC-relative forms write back to the PC-relative address, the
    // immediate form only sets the flags.
    template <Mode M>
    static bool nbcd(C& c, uint32_t op) {
        if constexpr (M == kImm) {
            bcd_sub(c, 0, c.template immediate<1>(), true);
            return c.charge(8);
        } else {
            c.template modify_ea<M, 1>(ry(op), [&](uint32_t v) { return bcd_sub(c, 0, v, true); });
            return c.charge(M == kDn ? 6 : 8 + ea_cycles(M, false));
        }
    }
};

}  // namespace mivoda::m68k
