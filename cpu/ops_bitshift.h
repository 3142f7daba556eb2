// Bit instructions (BTST, BCHG, BCLR, BSET) and shifts and rotates (ASx, LSx, ROXx,
// ROx) on registers and memory.
#pragma once

#include "cpu/cpu.h"

namespace mivoda::m68k {

enum class BitOp { Btst, Bchg, Bclr, Bset };
// ASx, LSx, ROXx, ROx; each to the right or to the left; the register form counts
// by an immediate 1-8 or by a data register.
enum class ShiftOp { As, Ls, Rox, Ro };
enum class ShiftDir { Right, Left };
enum class ShiftCount { Immediate, Register };

template <class BusT>
struct BitShiftOps {
    using C = Cpu<BusT>;

    static unsigned ry(uint32_t op) { return op & 7; }
    static unsigned rx(uint32_t op) { return (op >> 9) & 7; }

    // Tests bit `bit` of v into Z and returns v with the operation applied.
    template <BitOp Op>
    static uint32_t bit_apply(C& c, uint32_t v, unsigned bit) {
        uint32_t m = 1u << bit;
        c.set_nzvc((c.nzvc() & ~kFlagZ) | ((v & m) ? 0 : kFlagZ));
        // clang-format off
        if constexpr (Op == BitOp::Bchg) return v ^ m;
        else if constexpr (Op == BitOp::Bclr) return v & ~m;
        else if constexpr (Op == BitOp::Bset) return v | m;
        else return v;
        // clang-format on
    }

    // Bit number from a data register: modulo 32 on Dn, modulo 8 on a byte.
    template <BitOp Op, Mode M>
    static bool bit_dynamic(C& c, uint32_t op) {
        uint32_t n = c.ctx.d[rx(op)];
        unsigned r = ry(op);
        if constexpr (M == kDn) {
            uint32_t v = bit_apply<Op>(c, c.ctx.d[r], n & 31);
            if constexpr (Op != BitOp::Btst) c.ctx.d[r] = v;
            return c.charge(Op == BitOp::Btst ? 6 : Op == BitOp::Bclr ? 10 : 8);
        } else if constexpr (M == kImm) {
            bit_apply<BitOp::Btst>(c, c.template immediate<1>(), n & 7);
            return c.charge(10);
        } else if constexpr (Op == BitOp::Btst) {
            bit_apply<BitOp::Btst>(c, c.template read_ea<M, 1>(r), n & 7);
            return c.charge(4 + ea_cycles(M, false));
        } else {
            c.template modify_ea<M, 1>(r, [&](uint32_t v) { return bit_apply<Op>(c, v, n & 7); });
            return c.charge(8 + ea_cycles(M, false));
        }
    }

    // Bit number in the extension word, fetched before the operand's own extension.
    template <BitOp Op, Mode M>
    static bool bit_static(C& c, uint32_t op) {
        uint32_t n = c.fetch16();
        unsigned r = ry(op);
        if constexpr (M == kDn) {
            uint32_t v = bit_apply<Op>(c, c.ctx.d[r], n & 31);
            if constexpr (Op != BitOp::Btst) c.ctx.d[r] = v;
            return c.charge(Op == BitOp::Btst ? 10 : Op == BitOp::Bclr ? 14 : 12);
        } else if constexpr (Op == BitOp::Btst) {
            bit_apply<BitOp::Btst>(c, c.template read_ea<M, 1>(r), n & 7);
            return c.charge(8 + ea_cycles(M, false));
        } else {
            c.template modify_ea<M, 1>(r, [&](uint32_t v) { return bit_apply<Op>(c, v, n & 7); });
            return c.charge(12 + ea_cycles(M, false));
        }
    }

    // One shift or rotate of v (masked to S) by count 0-63; sets N Z V C and X.
    template <ShiftOp Op, ShiftDir Dir, int S>
    static uint32_t shift(C& c, uint32_t v, unsigned count) {
        constexpr unsigned kBits = 8 * S;
        constexpr uint32_t kM = kMask<S>;
        constexpr uint32_t kTop = 1u << (kBits - 1);
        uint32_t r = v, carry = 0, over = 0;
        uint32_t x = c.ctx.x_flag & 1;
        if (count == 0) {
            // Only ROXx looks at X when nothing moves: C takes it.
            if constexpr (Op == ShiftOp::Rox) carry = x;
            c.template set_flags<S>(v, carry);
            return v;
        }
        if constexpr (Op == ShiftOp::As || Op == ShiftOp::Ls) {
            if constexpr (Dir == ShiftDir::Left) {
                if (count < kBits) {
                    r = (v << count) & kM;
                    carry = (v >> (kBits - count)) & 1;
                    if constexpr (Op == ShiftOp::As) {
                        // V: the top count + 1 bits were not all equal.
                        uint32_t top = kM & ~((1u << (kBits - 1 - count)) - 1);
                        over = (v & top) != 0 && (v & top) != top;
                    }
                } else {
                    r = 0;
                    carry = count == kBits ? (v & 1) : 0;
                    if constexpr (Op == ShiftOp::As) over = v != 0;
                }
            } else if constexpr (Op == ShiftOp::As) {
                uint32_t sign = (v & kTop) ? kM : 0;
                if (count < kBits) {
                    r = ((v >> count) | (sign << (kBits - count))) & kM;
                    carry = (v >> (count - 1)) & 1;
                } else {
                    r = sign;
                    carry = sign & 1;
                }
            } else {
                if (count < kBits) {
                    r = v >> count;
                    carry = (v >> (count - 1)) & 1;
                } else {
                    r = 0;
                    carry = count == kBits ? (v >> (kBits - 1)) & 1 : 0;
                }
            }
            c.ctx.x_flag = carry;
        } else if constexpr (Op == ShiftOp::Ro) {
            unsigned k = count & (kBits - 1);
            if constexpr (Dir == ShiftDir::Left) {
                if (k) r = ((v << k) | (v >> (kBits - k))) & kM;
                carry = r & 1;
            } else {
                if (k) r = ((v >> k) | (v << (kBits - k))) & kM;
                carry = (r >> (kBits - 1)) & 1;
            }
        } else {
            // Through X: a (bits + 1)-bit rotation of X:v.
            unsigned k = count % (kBits + 1);
            if (k) {
                uint64_t wide = (uint64_t(x) << kBits) | v;
                constexpr uint64_t kWideMask = (uint64_t(1) << (kBits + 1)) - 1;
                if constexpr (Dir == ShiftDir::Left)
                    wide = ((wide << k) | (wide >> (kBits + 1 - k))) & kWideMask;
                else
                    wide = ((wide >> k) | (wide << (kBits + 1 - k))) & kWideMask;
                r = uint32_t(wide) & kM;
                x = uint32_t(wide >> kBits) & 1;
            }
            carry = x;
            c.ctx.x_flag = x;
        }
        c.template set_flags<S>(r, (over << 1) | carry);
        return r;
    }

    // Register form: count 1-8 from the opcode, or Dn modulo 64.
    template <ShiftOp Op, ShiftDir Dir, ShiftCount Count, int S>
    static bool shift_reg(C& c, uint32_t op) {
        unsigned count;
        if constexpr (Count == ShiftCount::Register) {
            count = c.ctx.d[rx(op)] & 63;
        } else {
            count = rx(op);
            if (count == 0) count = 8;
        }
        unsigned r = ry(op);
        c.template set_d<S>(r, shift<Op, Dir, S>(c, c.ctx.d[r] & kMask<S>, count));
        return c.charge((S == 4 ? 8 : 6) + 2 * int(count));
    }

    // Memory form: a word shifted by one.
    template <ShiftOp Op, ShiftDir Dir, Mode M>
    static bool shift_mem(C& c, uint32_t op) {
        c.template modify_ea<M, 2>(ry(op), [&](uint32_t v) { return shift<Op, Dir, 2>(c, v, 1); });
        return c.charge(8 + ea_cycles(M, false));
    }
};

}  // namespace mivoda::m68k
