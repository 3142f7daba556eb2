// Program control and system instructions: Bcc, BRA, BSR, DBcc, JMP, JSR, RTS,
// RTR, RTE, TRAP, TRAPV, the SR/CCR/USP instructions, NOP, RESET, STOP, the
// two no-operation deviations 0x0C3C/0x0C7C, and the illegal, line-A and line-F
// handlers.
#pragma once

#include "cpu/cpu.h"
#include "cpu/ops_move.h"

namespace mivoda::m68k {

// ORI, ANDI, EORI to CCR and to SR.
enum class StatusOp { Ori, Andi, Eori };
// MOVE An,USP and MOVE USP,An.
enum class UspDir { ToUsp, FromUsp };

template <class BusT>
struct ControlOps {
    using C = Cpu<BusT>;

    static unsigned ry(uint32_t op) { return op & 7; }

    // Relative branches only move pc: no masking, no region re-selection (the next
    // fetch re-selects if pc has left the store). An odd target faults on its
    // prefetch; an odd 8-bit displacement has a handler of its own, which faults when
    // the branch is taken.
    template <Condition CC, bool OddDisplacement>
    static bool bcc8(C& c, uint32_t op) {
        if (!c.template condition<CC>()) return c.charge(8);
        uint32_t target = c.ctx.pc + sext<1>(op);
        if constexpr (OddDisplacement) {
            c.odd_fetch(kBranchFetch, target);
        } else {
            c.ctx.pc = target;
            return c.charge_jump(10);
        }
    }
    template <Condition CC>
    static bool bcc16(C& c, uint32_t op) {
        uint32_t base = c.ctx.pc;
        if (!c.template condition<CC>()) {
            c.ctx.pc = base + 2;
            return c.charge(8);
        }
        uint32_t target = base + sext<2>(c.peek16());
        c.template check_fetch<kBranchFetch>(target);
        c.ctx.pc = target;
        return c.charge_jump(10);
    }
    template <FaultSite F>
    static void push32(C& c, uint32_t v) {
        uint32_t sp = c.ctx.a[7] -= 4;
        c.template write<4, F>(sp, v);
    }
    // BSR pushes before its prefetch at the target faults.
    template <bool OddDisplacement>
    static bool bsr8(C& c, uint32_t op) {
        uint32_t target = c.ctx.pc + sext<1>(op);
        push32<stack_site(0)>(c, c.ctx.pc);
        if constexpr (OddDisplacement) {
            static constexpr FaultSite kSite = bsr_site(0);
            c.odd_fetch(kSite, target);
        } else {
            c.ctx.pc = target;
            return c.charge_jump(18);
        }
    }
    static bool bsr16(C& c, uint32_t) {
        uint32_t base = c.ctx.pc;
        uint32_t target = base + sext<2>(c.fetch16());
        push32<stack_site(2)>(c, c.ctx.pc);
        c.template check_fetch<bsr_site(2)>(target);
        c.ctx.pc = target;
        return c.charge_jump(18);
    }

    template <Condition CC>
    static bool dbcc(C& c, uint32_t op) {
        if (c.template condition<CC>()) {
            c.ctx.pc += 2;
            return c.charge(12);
        }
        unsigned r = ry(op);
        uint32_t w = (c.ctx.d[r] - 1) & 0xFFFF;
        c.template set_d<2>(r, w);
        if (w == 0xFFFF) {
            c.ctx.pc += 2;
            return c.charge(12);
        }
        uint32_t base = c.ctx.pc;
        uint32_t target = base + sext<2>(c.peek16());
        c.template check_fetch<kDbccFetch>(target);
        c.ctx.pc = target;
        return c.charge_jump(10);
    }

    // JMP and JSR take the address error of an odd target before anything else;
    // JSR pushes after.
    template <Mode M>
    static bool jmp(C& c, uint32_t op) {
        c.template jump_to<jmp_site(M)>(c.template ea_address<M, 4>(ry(op)));
        return c.charge_jump(control_cost(M, 16, 22, 28, 22, 26, 22, 24));
    }
    template <Mode M>
    static bool jsr(C& c, uint32_t op) {
        uint32_t target = c.template ea_address<M, 4>(ry(op));
        c.template jump_to<jsr_site(M)>(target, [&] { push32<stack_site(extension_bytes(M, 4))>(c, c.ctx.pc); });
        return c.charge_jump(control_cost(M, 24, 30, 36, 30, 34, 30, 32));
    }

    // The stack pointer moves before the reads. RTS keeps its own address in pc for
    // the pop, so a faulting pop stacks the RTS. RTE loads SR before its prefetch at
    // the new PC, which an odd PC faults.
    static bool rts(C& c, uint32_t) {
        c.ctx.pc -= 2;
        uint32_t sp = c.ctx.a[7];
        c.ctx.a[7] = sp + 4;
        c.template jump_to<kRtsFetch>(c.template read<4, stack_site(-2)>(sp));
        return c.charge_jump(16);
    }
    static bool rtr(C& c, uint32_t) {
        uint32_t sp = c.ctx.a[7];
        c.ctx.a[7] = sp + 6;
        c.set_ccr(c.template read<2, stack_site(0)>(sp) & 0x1F);
        c.template jump_to<kReturnFetch>(c.template read<4, stack_site(0)>(sp + 2));
        return c.charge_jump(20);
    }
    static bool rte(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 20);
        uint32_t sp = c.ctx.a[7];
        c.ctx.a[7] = sp + 6;
        uint32_t sr = c.template read<2, stack_site(0)>(sp);
        uint32_t pc = c.template read<4, stack_site(0)>(sp + 2);
        c.write_sr(sr);
        c.template jump_to<kReturnFetch>(pc);
        return c.after_sr_write(20);
    }

    // Checked before any operand is read: the opcode's address is stacked and the
    // instruction's own cost is charged on top of the exception's.
    static bool privilege_violation(C& c, uint32_t op, int own_cost) {
        c.ctx.pc -= 2;
        c.exception(kVectorPrivilegeViolation, uint16_t(op));
        return c.charge(own_cost);
    }

    static bool trap(C& c, uint32_t op) {
        c.exception(kVectorTrapBase + (op & 15), uint16_t(op));
        return c.charge_end_at_zero(0);
    }
    static bool trapv(C& c, uint32_t op) {
        if (c.ctx.flag_word & kFlagV) c.exception(kVectorTrapv, uint16_t(op));
        return c.charge(4);
    }
    template <unsigned Vector>
    static bool opcode_trap(C& c, uint32_t op) {
        c.ctx.pc -= 2;
        c.exception(Vector, uint16_t(op));
        return c.charge_end_at_zero(0);
    }

    // The chip reads the operand before it writes SR there.
    template <Mode M>
    static bool move_from_sr(C& c, uint32_t op) {
        c.template write_ea<M, 2, read_first_site(M, 2)>(ry(op), c.sr_word());
        return c.charge(M == kDn ? 6 : 8 + ea_cycles(M, false));
    }
    template <Mode M>
    static bool move_to_ccr(C& c, uint32_t op) {
        c.set_ccr(c.template read_ea<M, 2>(ry(op)) & 0x1F);
        return c.charge(12 + ea_cycles(M, false));
    }
    template <Mode M>
    static bool move_to_sr(C& c, uint32_t op) {
        constexpr int kCost = 12 + ea_cycles(M, false);
        if (!c.ctx.supervisor()) return privilege_violation(c, op, kCost);
        c.write_sr(c.template read_ea<M, 2>(ry(op)));
        return c.after_sr_write(kCost);
    }

    template <StatusOp Op>
    static uint32_t status_apply(uint32_t v, uint32_t imm) {
        // clang-format off
        if constexpr (Op == StatusOp::Ori) return v | imm;
        else if constexpr (Op == StatusOp::Andi) return v & imm;
        else return v ^ imm;
        // clang-format on
    }
    template <StatusOp Op>
    static bool logic_ccr(C& c, uint32_t) {
        uint32_t imm = c.fetch16() & 0xFF;
        c.set_ccr(status_apply<Op>(c.ctx.ccr(), imm) & 0x1F);
        return c.charge(20);
    }
    template <StatusOp Op>
    static bool logic_sr(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 20);
        uint32_t imm = c.fetch16();
        c.write_sr(status_apply<Op>(c.sr_word(), imm));
        return c.after_sr_write(20);
    }

    template <UspDir Dir>
    static bool move_usp(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 4);
        if constexpr (Dir == UspDir::ToUsp)
            c.ctx.usp = c.ctx.a[ry(op)];
        else
            c.ctx.a[ry(op)] = c.ctx.usp;
        return c.charge(4);
    }

    static bool nop(C& c, uint32_t) { return c.charge(4); }

    // No device is reset; the next instruction runs whatever the budget.
    static bool reset(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 132);
        c.ctx.cycles -= 132;
        return c.dispatch();
    }

    // STOP ends the run (dropping the rest of the budget) unless the new mask lets a
    // pending interrupt in at once.
    static bool stop(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 4);
        c.write_sr(c.fetch16());
        if (c.interrupt_pending()) {
            c.accept_interrupt();
            return c.next();
        }
        c.ctx.cycles = 0;
        return c.charge(4);
    }

    // 0x0C3C and 0x0C7C: step over one extension word; 0x0C7C is privileged and
    // checks interrupts like an SR write.
    static bool skip_word(C& c, uint32_t) {
        c.fetch16();
        return c.charge(20);
    }
    static bool skip_word_privileged(C& c, uint32_t op) {
        if (!c.ctx.supervisor()) return privilege_violation(c, op, 20);
        c.fetch16();
        return c.after_sr_write(20);
    }
};

}  // namespace mivoda::m68k
