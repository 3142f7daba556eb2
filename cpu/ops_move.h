// Data movement: MOVE, MOVEA, MOVEQ, LEA, PEA, EXG, SWAP, EXT, CLR, Scc, MOVEM,
// MOVEP, LINK, UNLK.
#pragma once

#include <bit>
#include <cstring>

#include "cpu/cpu.h"

namespace mivoda::m68k {

// Cost of the control addressing modes, in the column order of the cost tables:
// (An), d16(An), d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn).
constexpr int control_cost(int mode, int ind, int disp, int index, int absw, int absl, int pcdisp, int pcindex) {
    switch (mode) {
    case kInd: return ind;
    case kDisp: return disp;
    case kIndex: return index;
    case kAbsW: return absw;
    case kAbsL: return absl;
    case kPcDisp: return pcdisp;
    case kPcIndex: return pcindex;
    default: return 0;
    }
}

// EXG Dx,Dy, Ax,Ay and Dx,Ay.
enum class ExgMode { DataData, AddressAddress, DataAddress };
// MOVEP memory to register or register to memory.
enum class MovepDir { ToRegister, ToMemory };

template <class BusT>
struct MoveOps {
    using C = Cpu<BusT>;

    static unsigned ry(uint32_t op) { return op & 7; }
    static unsigned rx(uint32_t op) { return (op >> 9) & 7; }

    // MOVE: the source is read completely before the destination address is formed.
    // An odd destination faults before the flags are set (its site sets them as far
    // as the chip has).
    template <Mode SM, Mode DM, int S>
    static bool move(C& c, uint32_t op) {
        uint32_t v = c.template read_ea<SM, S>(ry(op));
        if constexpr (DM == kDn) {
            c.template set_flags<S>(v);
            c.template set_d<S>(rx(op), v);
        } else {
            uint32_t a = c.template ea_address<DM, S>(rx(op));
            c.template check_alignment<S, move_destination_site(SM, DM, S)>(a, v, true);
            c.template set_flags<S>(v);
            c.template bus_write<S>(a, v);
        }
        constexpr bool kLong = S == 4;
        return c.charge(4 + ea_cycles(SM, kLong) + ea_cycles(DM, kLong));
    }

    template <Mode SM, int S>
    static bool movea(C& c, uint32_t op) {
        uint32_t v = sext<S>(c.template read_ea<SM, S>(ry(op)));
        c.ctx.a[rx(op)] = v;
        return c.charge(4 + ea_cycles(SM, S == 4));
    }

    // Bit 8 of the opcode is ignored.
    static bool moveq(C& c, uint32_t op) {
        uint32_t v = sext<1>(op);
        c.ctx.d[rx(op)] = v;
        c.template set_flags<4>(v);
        return c.charge(4);
    }

    template <Mode M>
    static bool lea(C& c, uint32_t op) {
        c.ctx.a[rx(op)] = c.template ea_address<M, 4>(ry(op));
        return c.charge(control_cost(M, 12, 20, 26, 20, 24, 20, 22));
    }

    template <Mode M>
    static bool pea(C& c, uint32_t op) {
        uint32_t a = c.template ea_address<M, 4>(ry(op));
        uint32_t sp = c.ctx.a[7] -= 4;
        c.template write<4, stack_site(extension_bytes(M, 4))>(sp, a);
        return c.charge(control_cost(M, 20, 28, 34, 28, 32, 28, 30));
    }

    template <ExgMode Form>
    static bool exg(C& c, uint32_t op) {
        uint32_t* x = Form == ExgMode::AddressAddress ? &c.ctx.a[rx(op)] : &c.ctx.d[rx(op)];
        uint32_t* y = Form == ExgMode::DataData ? &c.ctx.d[ry(op)] : &c.ctx.a[ry(op)];
        uint32_t t = *x;
        *x = *y;
        *y = t;
        return c.charge(6);
    }

    static bool swap(C& c, uint32_t op) {
        uint32_t& d = c.ctx.d[ry(op)];
        d = (d >> 16) | (d << 16);
        c.template set_flags<4>(d);
        return c.charge(4);
    }

    template <int S>
    static bool ext(C& c, uint32_t op) {
        unsigned r = ry(op);
        if constexpr (S == 2) {
            uint32_t v = sext<1>(c.ctx.d[r]) & 0xFFFF;
            c.template set_d<2>(r, v);
            c.template set_flags<2>(v);
        } else {
            uint32_t v = sext<2>(c.ctx.d[r]);
            c.ctx.d[r] = v;
            c.template set_flags<4>(v);
        }
        return c.charge(4);
    }

    template <Mode M, int S>
    static bool clr(C& c, uint32_t op) {
        c.template write_ea<M, S, read_first_site(M, S)>(ry(op), 0);
        c.template set_flags<S>(0);
        constexpr bool kLong = S == 4;
        return c.charge((kLong ? 6 : 4) + ea_cycles(M, kLong));
    }

    template <Mode M>
    static bool scc(C& c, uint32_t op) {
        bool t = condition(op >> 8, c.nzvc());
        c.template write_ea<M, 1, kByteAccess>(ry(op), t ? 0xFF : 0);
        if constexpr (M == kDn)
            return c.charge(t ? 6 : 4);
        else
            return c.charge(8 + ea_cycles(M, false));
    }

    // MOVEM registers to memory. With -(An) the mask runs A7 (bit 0) to D0 (bit 15)
    // and the registers go to falling addresses; An keeps its old value until the end,
    // so a stored An is the value from before the instruction.
    template <Mode M, int S>
    static bool movem_store(C& c, uint32_t op) {
        uint32_t mask = c.fetch16();
        unsigned r = ry(op);
        int n = 0;  // counted in the loop: no popcount instruction on a baseline x86-64
        // D0-D7 then A0-A7 in one array: stores change no register, so the values
        // are the same from start to end.
        uint32_t regs[16];
        std::memcpy(regs, c.ctx.d, sizeof c.ctx.d);
        std::memcpy(regs + 8, c.ctx.a, sizeof c.ctx.a);
        if constexpr (M == kPreDec) {
            uint32_t a = c.ctx.a[r];
            while (mask) {
                unsigned i = std::countr_zero(mask);
                mask &= mask - 1;
                ++n;
                uint32_t v = regs[15 - i];
                a -= S;
                c.template write<S, movem_site(M, S)>(a, v);
            }
            c.ctx.a[r] = a;
            return c.charge(8 + n * (S == 4 ? 8 : 4));
        } else {
            uint32_t a = c.template ea_address<M, S>(r);
            while (mask) {
                unsigned i = std::countr_zero(mask);
                mask &= mask - 1;
                ++n;
                uint32_t v = regs[i];
                c.template write<S, movem_site(M, S)>(a, v);
                a += S;
            }
            return c.charge(control_cost(M, 16, 24, 28, 24, 28, 0, 0) + n * (S == 4 ? 8 : 4));
        }
    }

    // MOVEM memory to registers, D0 up to A7; words are sign-extended into data
    // registers too. With (An)+, An ends at the final address, over a loaded value.
    template <Mode M, int S>
    static bool movem_load(C& c, uint32_t op) {
        uint32_t mask = c.fetch16();
        unsigned r = ry(op);
        int n = 0;
        uint32_t a = M == kPostInc ? c.ctx.a[r] : c.template ea_address<M, S>(r);
        while (mask) {
            unsigned i = std::countr_zero(mask);
            mask &= mask - 1;
            ++n;
            uint32_t v = sext<S>(c.template read<S, movem_site(M, S)>(a));
            if (i >= 8)
                c.ctx.a[i - 8] = v;
            else
                c.ctx.d[i] = v;
            a += S;
        }
        constexpr int kPer = S == 4 ? 8 : 4;
        if constexpr (M == kPostInc) {
            c.ctx.a[r] = a;
            return c.charge_end_at_zero(n * kPer);
        } else {
            return c.charge(control_cost(M, 16, 24, 28, 24, 28, 24, 26) + n * kPer);
        }
    }

    // MOVEP.W and MOVEP.L: bytes at every other address, most significant first.
    template <MovepDir Dir, int S>
    static bool movep(C& c, uint32_t op) {
        uint32_t a = c.ctx.a[ry(op)] + sext<2>(c.fetch16());
        unsigned r = rx(op);
        constexpr int kBytes = S;
        if constexpr (Dir == MovepDir::ToRegister) {
            uint32_t v = 0;
            for (int i = 0; i < kBytes; ++i) v = (v << 8) | c.template read<1>(a + 2 * i);
            if constexpr (kBytes == 4)
                c.ctx.d[r] = v;
            else
                c.template set_d<2>(r, v);
        } else {
            uint32_t v = c.ctx.d[r];
            for (int i = 0; i < kBytes; ++i) c.template write<1>(a + 2 * i, v >> (8 * (kBytes - 1 - i)));
        }
        return c.charge(kBytes == 4 ? 36 : 28);
    }

    static bool link(C& c, uint32_t op) {
        unsigned r = ry(op);
        uint32_t disp = sext<2>(c.fetch16());
        // LINK A7 stacks A7 as it was before the push.
        uint32_t v = c.ctx.a[r];
        uint32_t sp = c.ctx.a[7] -= 4;
        c.template write<4, stack_site(2)>(sp, v);
        c.ctx.a[r] = c.ctx.a[7];
        c.ctx.a[7] += disp;
        return c.charge(16);
    }

    static bool unlk(C& c, uint32_t op) {
        unsigned r = ry(op);
        uint32_t old = c.ctx.a[r];
        uint32_t v = c.template read<4, kUnlinkRead>(old);
        c.ctx.a[7] = old + 4;
        c.ctx.a[r] = v;
        return c.charge(12);
    }
};

}  // namespace mivoda::m68k
