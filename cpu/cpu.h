// MC68000 interpreter: the CPU context, the 65536-entry opcode table, instruction
// fetch through the bus's fetch window, the run loop, exceptions and interrupts.
//
// The core is a template over its bus so that the machine's bus and the flat test
// memory both get direct, inlined accesses. A bus provides read8/16/32,
// write8/16/32, rebase_pc and set_fault_sink (see core/bus.h). The machine's
// instantiation, Cpu<Bus>, is compiled once in cpu/cpu.cpp and the handlers of its
// opcode table in units the build generates per part of the opcode map
// (cpu/opcode_map.cmake). Another bus does the same: one file including
// cpu/cpu_impl.h instantiates the class, and mivoda_opcode_map_units() makes the
// units that instantiate the parts of the map (cpu/opcode_table.h) for it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/bus.h"
#include "core/cpu_context.h"

namespace mivoda {

namespace m68k {
// Addressing modes as the handler templates see them. Register numbers come from
// the opcode at run time; the mode is part of the handler.
enum Mode : int {
    kDn = 0,
    kAn = 1,
    kInd = 2,      // (An)
    kPostInc = 3,  // (An)+
    kPreDec = 4,   // -(An)
    kDisp = 5,     // d16(An)
    kIndex = 6,    // d8(An,Xn)
    kAbsW = 7,
    kAbsL = 8,
    kPcDisp = 9,    // d16(PC)
    kPcIndex = 10,  // d8(PC,Xn)
    kImm = 11,
};
inline constexpr int kModeCount = 12;

// The addressing-mode cycle component of the cost tables.
constexpr int ea_cycles(int mode, bool is_long) {
    switch (mode) {
    case kInd:
    case kPostInc: return is_long ? 8 : 4;
    case kPreDec: return is_long ? 10 : 6;
    case kDisp:
    case kAbsW:
    case kPcDisp: return is_long ? 12 : 8;
    case kIndex:
    case kPcIndex: return is_long ? 14 : 10;
    case kAbsL: return is_long ? 16 : 12;
    default: return 0;  // Dn, An, #imm
    }
}
}  // namespace m68k
}  // namespace mivoda

// The address-error sites of the accesses are built from the modes above.
#include "cpu/fault_site.h"

namespace mivoda {
namespace m68k {

// Exception vector numbers.
inline constexpr unsigned kVectorBusError = 2;
inline constexpr unsigned kVectorAddressError = 3;
inline constexpr unsigned kVectorIllegalInstruction = 4;
inline constexpr unsigned kVectorZeroDivide = 5;
inline constexpr unsigned kVectorChk = 6;
inline constexpr unsigned kVectorTrapv = 7;
inline constexpr unsigned kVectorPrivilegeViolation = 8;
inline constexpr unsigned kVectorLineA = 10;
inline constexpr unsigned kVectorLineF = 11;
inline constexpr unsigned kVectorAutovectorBase = 24;  // level n: 24 + n
inline constexpr unsigned kVectorTrapBase = 32;        // TRAP #n: 32 + n

// Cycles charged when an exception is processed, by vector (48-255: 46).
inline constexpr uint8_t kExceptionCycles[48] = {
    0,  0,  0,  0,  38, 42, 44, 38, 38, 0,  38, 38,                  // 0-11
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,                   // 12-23
    46, 46, 46, 46, 46, 46, 46, 46,                                  // 24-31
    38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38,  // 32-47
};
constexpr int exception_cost(unsigned vector) { return vector < 48 ? kExceptionCycles[vector] : 46; }

// An address error costs the instruction's cycles up to the faulting access plus
// these: the aborted bus cycle and the idle cycles before processing starts (8),
// then the processing itself (50: seven writes for the 14-byte frame, two reads
// for the vector, two prefetches at the handler, and internal cycles).
inline constexpr int kAddressErrorCycles = 58;

// The first word of a group-0 frame: bits 15-5 of IR, then these.
inline constexpr uint16_t kFaultRead = 0x10;            // R/W: the access was a read
inline constexpr uint16_t kFaultNotInstruction = 0x08;  // I/N: during exception processing
inline constexpr uint16_t kFaultIrBits = 0xFFE0;
// Function codes (bits 2-0): user or supervisor, data or program space.
inline constexpr uint16_t kFunctionUserData = 1, kFunctionUserProgram = 2;
inline constexpr uint16_t kFunctionSupervisor = 4;  // added to the user codes

// Operand-size helpers; S is the size in bytes (1, 2, 4).
// clang-format off
template <int S> inline constexpr uint32_t kMask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr uint32_t sext(uint32_t v) {
    if constexpr (S == 1) return uint32_t(int32_t(int8_t(v)));
    else if constexpr (S == 2) return uint32_t(int32_t(int16_t(v)));
    else return v;
    // clang-format on
}
// The host integers of an operand of S bytes.
// clang-format off
template <int S> using Unsigned = std::conditional_t<S == 1, uint8_t, std::conditional_t<S == 2, uint16_t, uint32_t>>;
template <int S> using Signed = std::make_signed_t<Unsigned<S>>;
// clang-format on
// The `nz` value (core/cpu_context.h) of a result of S bytes: shifted up so that its
// top bit is bit 31, then sign-extended. Bits above the size are shifted out.
template <int S>
constexpr int64_t nz_value(uint32_t r) {
    return int64_t(int32_t(r << (32 - 8 * S)));
}
// N and Z of a result already masked to its size, in CCR bits.
template <int S>
constexpr uint32_t nz(uint32_t r) {
    return ((r >> (8 * S - 4)) & kFlagN) | (r == 0 ? kFlagZ : 0);
}

// The sixteen conditions of Bcc, DBcc and Scc, in the order of their 4-bit code.
enum class Condition : int { T, F, Hi, Ls, Cc, Cs, Ne, Eq, Vc, Vs, Pl, Mi, Ge, Lt, Gt, Le };

// Condition cc on NZVC: bit NZVC of the condition's 16-bit mask.
constexpr uint16_t condition_mask(Condition cc) {
    uint16_t m = 0;
    for (int f = 0; f < 16; ++f) {
        bool c = f & 1, v = f & 2, z = f & 4, n = f & 8, t = false;
        switch (cc) {
        case Condition::T: t = true; break;
        case Condition::F: t = false; break;
        case Condition::Hi: t = !c && !z; break;
        case Condition::Ls: t = c || z; break;
        case Condition::Cc: t = !c; break;
        case Condition::Cs: t = c; break;
        case Condition::Ne: t = !z; break;
        case Condition::Eq: t = z; break;
        case Condition::Vc: t = !v; break;
        case Condition::Vs: t = v; break;
        case Condition::Pl: t = !n; break;
        case Condition::Mi: t = n; break;
        case Condition::Ge: t = n == v; break;
        case Condition::Lt: t = n != v; break;
        case Condition::Gt: t = !z && n == v; break;
        case Condition::Le: t = z || n != v; break;
        }
        if (t) m |= uint16_t(1u << f);
    }
    return m;
}
constexpr std::array<uint16_t, 16> condition_masks() {
    std::array<uint16_t, 16> masks{};
    for (int cc = 0; cc < 16; ++cc) masks[cc] = condition_mask(Condition(cc));
    return masks;
}
inline constexpr std::array<uint16_t, 16> kConditionMasks = condition_masks();
// A condition taken from the opcode at run time (Scc), on N Z V C in bits 3-0.
inline bool condition(unsigned cc, uint32_t nzvc) { return (kConditionMasks[cc & 15] >> (nzvc & 15)) & 1; }

// clang-format off
template <class BusT> struct MoveOps;
template <class BusT> struct AluOps;
template <class BusT> struct BitShiftOps;
template <class BusT> struct ControlOps;
template <class BusT> struct OpcodeTable;
// clang-format on
}  // namespace m68k

template <class BusT>
class Cpu final : public CpuFaultSink {
    static_assert(std::endian::native == std::endian::little,
                  "instruction fetch reads byte-pair swapped stores as native little-endian words");

public:
    // A handler executes one whole instruction and then, threaded, the ones after it
    // (see dispatch); it returns false at the end of the run and true when its burst
    // is used up and the run loop should carry on.
    using Handler = bool (*)(Cpu&, uint32_t opcode);

    explicit Cpu(BusT& bus);

    CpuContext ctx;

    // Clears the context, loads SSP and PC from FF0000. The opcode table is built
    // once, by the constructor; reset leaves it as it is.
    void reset();
    // Runs whole instructions until `cycles` goes negative.
    void exec();
    // Executes exactly one instruction whatever the budget, without exec's entry
    // interrupt check (the single-step harness, debuggers, instruction counting).
    // The instruction still charges its cost; an SR write still checks interrupts.
    // Leaves ssp/usp valid like exec.
    void step();

    // exec's run in its parts, for a debugger that looks between instructions:
    // begin_run, then run_instruction for as long as it returns true, then end_run,
    // run exactly what one exec() runs.
    struct RunEntry {
        bool interrupt = false;  // a presented interrupt was taken
        bool goes_on = false;    // instructions follow: the budget is left, the CPU runs
    };
    // The entry: a halted CPU spends its budget; otherwise a presented interrupt that
    // the mask lets in is taken.
    RunEntry begin_run();
    // One instruction; false when the run ends after it.
    bool run_instruction();
    // The exit: ssp/usp valid again.
    void end_run() { sync_stack_pointers(); }

    // Exceptions entered so far (interrupts, traps, faults), and the vector of one of
    // the last kVectorLog of them by its number in that count.
    static constexpr uint32_t kVectorLog = 4;
    uint32_t exceptions_taken() const { return exceptions_taken_; }
    unsigned vector_taken(uint32_t n) const { return vector_log_[n % kVectorLog]; }

    // The bus's fault entries. Inside a run they enter the exception and abandon the
    // instruction. Outside one (machine code reading guest memory between runs) a
    // fault is not the guest's doing, so they leave the CPU alone and return, as
    // they do while halted: the read yields 0 and the write is dropped.
    void bus_error(uint32_t address) override;
    void address_error(uint32_t address) override;

    // A fault while stacking an exception frame or loading its vector halts the CPU
    // until the next reset; exec then only spends the budget.
    bool halted() const { return halted_; }

    // Debugger and harness access. set_pc masks to 24 bits and re-selects the fetch
    // region; set_sr loads SR as stored bits, without the stack-pointer exchange.
    void set_pc(uint32_t pc);
    void set_sr(uint16_t sr);
    // False for the opcodes that reach the illegal-instruction, line-A or line-F handler.
    bool accepts(uint16_t opcode) const;

    // Save state, between runs: the context and the halt latch. The fetch window is
    // kept as whether one was selected (its bank is ctx.pc_bank) and rebuilt by
    // after_load; the presented interrupt's routine belongs to the interrupt
    // arbitration, which restores it.
    template <class S>
    void serialize(S& s) {
        if constexpr (!S::kLoading) window_selected_ = win_base_ != nullptr;
        s.io_range(ctx.cycles, -kStateCycleLimit, kStateCycleLimit);
        s.io_range(ctx.parked_cycles, -kStateCycleLimit, kStateCycleLimit);
        s.io(ctx.d);
        s.io(ctx.a);
        s.io(ctx.ssp);
        s.io(ctx.sr_high, 0xFFu);
        // N Z V C as one field, as the flags are written.
        uint32_t nzvc = ctx.nzvc();
        s.io(nzvc, 0xFu);
        if constexpr (S::kLoading) set_nzvc(nzvc);
        s.io(ctx.x_flag, 1u);
        s.io(ctx.pc);
        s.io(ctx.irq_level, 7u);
        s.io(ctx.usp);
        s.io(ctx.pc_bank, 0xFFu);
        s.io(halted_);
        s.io(window_selected_);
    }
    void after_load();

private:
    friend struct m68k::MoveOps<BusT>;
    friend struct m68k::AluOps<BusT>;
    friend struct m68k::BitShiftOps<BusT>;
    friend struct m68k::ControlOps<BusT>;
    friend struct m68k::OpcodeTable<BusT>;

    // Thrown after a bus or address error has entered its exception, to abandon the
    // faulting instruction: the handler stops at the access that failed and the run
    // loop goes on with the run-end test. Table-based unwinding makes this free on the
    // normal path, and unlike longjmp it runs the destructors of whatever device code
    // sits between the access and the handler.
    struct FaultAbort {};

    // ---- instruction fetch ----
    // Whether the word at pc can be read through the fetch window. A pc that has
    // only moved up from one inside it (AnyPc false) is tested against its end alone.
    template <bool AnyPc>
    [[gnu::always_inline]] bool fetchable(uint32_t pc) const {
        if constexpr (AnyPc) return pc - win_lo_ < win_span_;
        else return pc < win_end_;
    }
    template <bool AnyPc>
    [[gnu::always_inline]] uint16_t fetch_word() {
        uint32_t pc = ctx.pc;
        if (!fetchable<AnyPc>(pc)) [[unlikely]]
            pc = reselect_for_fetch(pc);
        uint16_t w;
        std::memcpy(&w, win_base_ + pc, 2);
        ctx.pc = pc + 2;
        return w;
    }
    // An extension word: pc has only moved up from the opcode's (see dispatch).
    [[gnu::always_inline]] uint16_t fetch16() { return fetch_word<false>(); }
    // The first word at a pc that may be anywhere.
    uint16_t fetch16_checked() { return fetch_word<true>(); }
    // The word at pc without moving past it: a branch displacement, where the branch
    // replaces pc anyway.
    [[gnu::always_inline]] uint16_t peek16() {
        uint32_t pc = ctx.pc;
        if (!fetchable<false>(pc)) [[unlikely]]
            pc = reselect_for_fetch(pc);
        uint16_t w;
        std::memcpy(&w, win_base_ + pc, 2);
        return w;
    }
    uint32_t fetch32() {
        uint32_t hi = fetch16();
        return (hi << 16) | fetch16();
    }
    uint32_t reselect_for_fetch(uint32_t pc);
    // Takes the bus's window as the fetch region (an empty one: nothing fetchable).
    void use_window(const FetchWindow& w) {
        win_base_ = w.base;
        win_lo_ = w.lo;
        win_span_ = (w.base && w.hi >= w.lo + 2) ? w.hi - w.lo - 1 : 0;
        win_end_ = win_lo_ + win_span_;
    }
    void select_region(uint32_t pc);
    // A relative branch to an odd address: the chip's first prefetch there takes an
    // address error.
    template <m68k::FaultSite F>
    void check_fetch(uint32_t target) {
        if (target & 1) [[unlikely]]
            odd_fetch(F, target);
    }
    // A change of flow by jump, call or return to `target`, masked to 24 bits. An odd
    // target takes the address error of site F before `before` runs (JSR's push); a
    // target in another 64 KB bank re-selects the fetch region after it. One compare
    // with bank_bits_ finds both.
    template <m68k::FaultSite F, class Before>
    void jump_to(uint32_t target, Before&& before) {
        if ((target & kBankAndOddBits) != bank_bits_) [[unlikely]] {
            if (target & 1) odd_fetch(F, target);
            before();
            target &= 0xFFFFFF;
            ctx.pc = target;
            select_region(target);
            return;
        }
        before();
        ctx.pc = target & 0xFFFFFF;
    }
    template <m68k::FaultSite F>
    void jump_to(uint32_t target) {
        jump_to<F>(target, [] {});
    }

    // ---- data access ----
    // A word or long at an odd address takes the address error of its site
    // (cpu/fault_site.h) before the bus is asked; bytes need no site.
    // clang-format off
    template <int S, m68k::FaultSite F = m68k::kByteAccess> uint32_t read(uint32_t a) {
        check_alignment<S, F>(a, 0, false);
        return bus_read<S>(a);
    }
    template <int S, m68k::FaultSite F = m68k::kByteAccess> void write(uint32_t a, uint32_t v) {
        check_alignment<S, F>(a, v, true);
        bus_write<S>(a, v);
    }
    // The test alone, for a handler that has more to do between it and the access.
    template <int S, m68k::FaultSite F> void check_alignment(uint32_t a, uint32_t v, bool write) {
        static_assert(S == 1 || F.named, "a word or long access names its address-error site");
        if constexpr (S > 1)
            if (a & 1) [[unlikely]] odd_data_access(F, a, v, S, write);
    }
    // The write back of a read-modify-write: its address has just been read, so it is even.
    template <int S> void write_back(uint32_t a, uint32_t v) { bus_write<S>(a, v); }
    template <int S> uint32_t bus_read(uint32_t a) {
        if constexpr (S == 1) return bus_.read8(a & 0xFFFFFF);
        else if constexpr (S == 2) return bus_.read16(a & 0xFFFFFF);
        else return bus_.read32(a & 0xFFFFFF);
    }
    template <int S> void bus_write(uint32_t a, uint32_t v) {
        // A write over the word at pc, the next opcode, which the chip has already
        // fetched into its prefetch queue by the time an instruction writes.
        if (uint32_t((a & 0xFFFFFF) - ctx.pc + (S - 1)) < uint32_t(S + 1)) [[unlikely]]
            keep_prefetched_opcode();
        if constexpr (S == 1) bus_.write8(a & 0xFFFFFF, uint8_t(v));
        else if constexpr (S == 2) bus_.write16(a & 0xFFFFFF, uint16_t(v));
        else bus_.write32(a & 0xFFFFFF, v);
    }
    template <int S> void set_d(unsigned r, uint32_t v) {
        if constexpr (S == 4) ctx.d[r] = v;
        else ctx.d[r] = (ctx.d[r] & ~m68k::kMask<S>) | (v & m68k::kMask<S>);
        // clang-format on
    }
    uint32_t index_register(unsigned x) const { return x & 8 ? ctx.a[x & 7] : ctx.d[x & 7]; }
    // d8(base,Xn): the brief extension word at pc.
    uint32_t indexed(uint32_t base) {
        uint32_t ext = fetch16();
        uint32_t x = index_register(ext >> 12);
        if (!(ext & 0x800)) x = m68k::sext<2>(x);
        return base + x + m68k::sext<1>(ext);
    }
    // Address of a memory operand; applies (An)+ and -(An) and consumes extension words.
    template <m68k::Mode M, int S>
    uint32_t ea_address(unsigned r) {
        constexpr uint32_t kStep = S;
        if constexpr (M == m68k::kInd) {
            return ctx.a[r];
        } else if constexpr (M == m68k::kPostInc) {
            uint32_t a = ctx.a[r];
            ctx.a[r] = a + ((S == 1 && r == 7) ? 2 : kStep);
            return a;
        } else if constexpr (M == m68k::kPreDec) {
            return ctx.a[r] -= ((S == 1 && r == 7) ? 2 : kStep);
        } else if constexpr (M == m68k::kDisp) {
            uint32_t d = m68k::sext<2>(fetch16());
            return ctx.a[r] + d;
        } else if constexpr (M == m68k::kIndex) {
            return indexed(ctx.a[r]);
        } else if constexpr (M == m68k::kAbsW) {
            return m68k::sext<2>(fetch16());
        } else if constexpr (M == m68k::kAbsL) {
            return fetch32();
        } else if constexpr (M == m68k::kPcDisp) {
            uint32_t base = ctx.pc;
            return base + m68k::sext<2>(fetch16());
        } else if constexpr (M == m68k::kPcIndex) {
            return indexed(ctx.pc);
        } else {
            static_assert(M == m68k::kInd, "not a memory mode");
            return 0;
        }
    }
    // clang-format off
    template <int S> uint32_t immediate() {
        if constexpr (S == 4) return fetch32();
        else return fetch16() & m68k::kMask<S>;
    }
    // Reads a source operand of any mode, masked to its size. The site is that of
    // an instruction whose operand is its first access, after no immediate data.
    template <m68k::Mode M, int S, m68k::FaultSite F = m68k::operand_site(M, S)> uint32_t read_ea(unsigned r) {
        if constexpr (M == m68k::kDn) return ctx.d[r] & m68k::kMask<S>;
        else if constexpr (M == m68k::kAn) return ctx.a[r] & m68k::kMask<S>;
        else if constexpr (M == m68k::kImm) return immediate<S>();
        else return read<S, F>(ea_address<M, S>(r));
        // clang-format on
    }
    // Read-modify-write of a data-alterable operand (Dn or memory): one read, one
    // write back to the same address.
    template <m68k::Mode M, int S, m68k::FaultSite Site = m68k::operand_site(M, S), class F>
    void modify_ea(unsigned r, F&& f) {
        if constexpr (M == m68k::kDn) {
            set_d<S>(r, f(ctx.d[r] & m68k::kMask<S>));
        } else {
            uint32_t a = ea_address<M, S>(r);
            uint32_t v = f(read<S, Site>(a));
            write_back<S>(a, v);
        }
    }
    // Writes a destination operand (Dn or memory) without reading it.
    // clang-format off
    template <m68k::Mode M, int S, m68k::FaultSite F> void write_ea(unsigned r, uint32_t v) {
        if constexpr (M == m68k::kDn) set_d<S>(r, v);
        else write<S, F>(ea_address<M, S>(r), v);
        // clang-format on
    }

    // ---- flags ----
    uint32_t sr_word() const { return ctx.sr(); }
    void set_ccr(uint32_t ccr) {
        CcrFlags f = ccr_to_flags(ccr);
        ctx.flag_word = f.flag_word;
        ctx.x_flag = f.x_flag;
        ctx.nz = f.nz;
    }
    // N and Z from a result of S bytes, V and C as given (kFlagV, kFlagC bits).
    template <int S>
    void set_flags(uint32_t r, uint32_t vc = 0) {
        ctx.nz = m68k::nz_value<S>(r);
        ctx.flag_word = vc;
    }
    // All four as N Z V C bits, for the instructions that set them apart.
    void set_nzvc(uint32_t bits) {
        ctx.nz = nz_from_flags(bits);
        ctx.flag_word = bits & (kFlagV | kFlagC);
    }
    uint32_t nzvc() const { return ctx.nzvc(); }
    bool flag_n() const { return ctx.nz < 0; }
    bool flag_z() const { return uint32_t(ctx.nz) == 0; }
    // An SR write by an instruction: exchanges the stack pointers when S changes.
    void write_sr(uint32_t v) {
        uint32_t hi = (v >> 8) & 0xFF;
        if ((hi ^ ctx.sr_high) & 0x20) {
            if (hi & 0x20) {
                ctx.usp = ctx.a[7];
                ctx.a[7] = ctx.ssp;
            } else {
                ctx.ssp = ctx.a[7];
                ctx.a[7] = ctx.usp;
            }
        }
        ctx.sr_high = hi;
        set_ccr(v & 0x1F);
    }
    // ADD and SUB at size S: C is the unsigned carry or borrow, V the signed
    // overflow, both as the host's own add and subtract find them.
    template <int S>
    uint32_t add(uint32_t d, uint32_t s) {
        m68k::Unsigned<S> r;
        m68k::Signed<S> sr;
        const uint32_t c = __builtin_add_overflow(m68k::Unsigned<S>(d), m68k::Unsigned<S>(s), &r);
        const uint32_t v = __builtin_add_overflow(m68k::Signed<S>(d), m68k::Signed<S>(s), &sr);
        set_flags<S>(r, (v << 1) | c);
        ctx.x_flag = c;
        return r;
    }
    template <int S>
    uint32_t sub_flags(uint32_t d, uint32_t s) {
        m68k::Unsigned<S> r;
        m68k::Signed<S> sr;
        const uint32_t c = __builtin_sub_overflow(m68k::Unsigned<S>(d), m68k::Unsigned<S>(s), &r);
        const uint32_t v = __builtin_sub_overflow(m68k::Signed<S>(d), m68k::Signed<S>(s), &sr);
        set_flags<S>(r, (v << 1) | c);
        return r;
    }
    template <int S>
    uint32_t sub(uint32_t d, uint32_t s) {
        uint32_t r = sub_flags<S>(d, s);
        ctx.x_flag = ctx.flag_word & kFlagC;
        return r;
    }
    template <int S>
    void cmp(uint32_t d, uint32_t s) {
        sub_flags<S>(d, s);
    }
    // ADDX/SUBX/NEGX: carry and borrow include X; Z only ever cleared.
    // N from r, Z cleared by a result other than 0 and kept otherwise.
    template <int S>
    void set_extended_flags(uint32_t r, uint32_t vc) {
        if (r != 0)
            ctx.nz = m68k::nz_value<S>(r);
        else
            ctx.nz = flag_z() ? 0 : 1;
        ctx.flag_word = vc;
    }
    template <int S>
    uint32_t addx(uint32_t d, uint32_t s) {
        uint64_t sum = uint64_t(d) + s + (ctx.x_flag & 1);
        uint32_t r = uint32_t(sum) & m68k::kMask<S>;
        uint32_t c = uint32_t(sum >> (8 * S)) & 1;
        uint32_t v = (((s ^ r) & (d ^ r)) >> (8 * S - 1)) & 1;
        set_extended_flags<S>(r, (v << 1) | c);
        ctx.x_flag = c;
        return r;
    }
    template <int S>
    uint32_t subx(uint32_t d, uint32_t s) {
        uint64_t diff = uint64_t(d) - s - (ctx.x_flag & 1);
        uint32_t r = uint32_t(diff) & m68k::kMask<S>;
        uint32_t c = uint32_t(diff >> 63);
        uint32_t v = (((s ^ d) & (r ^ d)) >> (8 * S - 1)) & 1;
        set_extended_flags<S>(r, (v << 1) | c);
        ctx.x_flag = c;
        return r;
    }
    template <int S>
    uint32_t logic(uint32_t r) {
        set_flags<S>(r);
        return r;
    }
    // Each condition on the flags it needs, straight from where they are kept.
    template <m68k::Condition CC>
    bool condition() const {
        using m68k::Condition;
        const bool c = ctx.flag_word & kFlagC, v = ctx.flag_word & kFlagV;
        switch (CC) {
        case Condition::T: return true;
        case Condition::F: return false;
        case Condition::Hi: return !c && !flag_z();
        case Condition::Ls: return c || flag_z();
        case Condition::Cc: return !c;
        case Condition::Cs: return c;
        case Condition::Ne: return !flag_z();
        case Condition::Eq: return flag_z();
        case Condition::Vc: return !v;
        case Condition::Vs: return v;
        case Condition::Pl: return !flag_n();
        case Condition::Mi: return flag_n();
        case Condition::Ge: return flag_n() == v;
        case Condition::Lt: return flag_n() != v;
        case Condition::Gt: return !flag_z() && flag_n() == v;
        case Condition::Le: return flag_z() || flag_n() != v;
        }
        return false;
    }

    // ---- run loop, exceptions, interrupts (cpu_impl.h) ----
    // Threaded code: a handler ends by charging its cost and, unless the run is over,
    // fetching and calling the next handler itself. Every handler thus has its own
    // dispatch jump, which the host predicts far better than one shared jump in a
    // loop. An optimising build makes the call a tail jump. Where it may not (an
    // unoptimised build, or a sanitizer's frames) the burst counter sends control
    // back to the run loop every kBurst instructions, so the stack stays bounded.
    // A single instruction (step, run_instruction) ends at the next dispatch, which
    // goes through the stop table instead (every entry: stop_entry).
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    static constexpr bool kCountBursts = false;
#else
    static constexpr bool kCountBursts = true;
#endif
    static constexpr int kBurst = 64;

    // The normal ending: charge, run-end test (`cycles` < 0), next instruction.
    [[gnu::always_inline]] bool charge(int cycles) {
        ctx.cycles -= cycles;
        return next();
    }
    // The ending of handlers that raise an exception, DIVU/DIVS and MOVEM (An)+:
    // the run also ends at `cycles` == 0.
    [[gnu::always_inline]] bool charge_end_at_zero(int cycles) {
        ctx.cycles -= cycles;
        if (ctx.cycles == 0) return false;
        return next();
    }
    [[gnu::always_inline]] bool next() {
        if (ctx.cycles < 0) return false;
        return dispatch();
    }
    // The ending of a branch, jump, call or return that stayed in the bank: pc may
    // have gone below the fetch window as well as above it.
    [[gnu::always_inline]] bool charge_jump(int cycles) {
        ctx.cycles -= cycles;
        if (ctx.cycles < 0) return false;
        return dispatch_checked();
    }
    // Runs the next instruction without the run-end test (RESET's ending). Execution
    // in sequence only moves pc up from where it was inside the fetch window, so
    // only the window's end is tested; every change of flow ends with
    // dispatch_checked or selects the window.
    [[gnu::always_inline]] bool dispatch() { return dispatch_at<false>(); }
    [[gnu::always_inline]] bool dispatch_checked() { return dispatch_at<true>(); }
    template <bool AnyPc>
    [[gnu::always_inline]] bool dispatch_at() {
        if constexpr (kCountBursts)
            if (--burst_ == 0) return true;
        uint32_t pc = ctx.pc;
        if (!fetchable<AnyPc>(pc)) [[unlikely]]
            return dispatch_after_reselect();
        uint16_t op;
        std::memcpy(&op, win_base_ + pc, 2);
        ctx.pc = pc + 2;
        return dispatch_table_[op](*this, op);
    }
    [[gnu::noinline]] bool dispatch_after_reselect() {
        // A single instruction ends before the next one is fetched (and could fault).
        if (dispatch_table_ == stop_table_) return true;
        uint32_t op = fetch16_checked();
        return dispatch_table_[op](*this, op);
    }
    // The stop table's handler: puts the opcode back and ends the run, which goes on.
    static bool stop_entry(Cpu& c, uint32_t) {
        c.ctx.pc -= 2;
        return true;
    }
    static const Handler* stop_table();

    // The prefetch queue, as far as code that rewrites itself can see it: the next
    // opcode is in the queue before the instruction's writes, so a write over it
    // leaves the old opcode to run. The word it held is kept, and the next dispatch
    // goes through the prefetch table (every entry: prefetched_entry), which runs it
    // in place of the word in memory if pc is still there. A change of flow reloads
    // the queue (the word is dropped: an exception drops it at once).
    [[gnu::noinline, gnu::cold]] void keep_prefetched_opcode() {
        if (prefetch_pending_ || ctx.pc - win_lo_ >= win_span_) return;
        prefetch_op_ = instruction_word(ctx.pc);
        prefetch_pc_ = ctx.pc;
        prefetch_pending_ = true;
        if (dispatch_table_ == opcode_table_.get()) dispatch_table_ = prefetch_table_;
    }
    // The opcode to run for `op`, just fetched: the kept one while pc is where it was.
    [[gnu::noinline, gnu::cold]] uint32_t take_prefetched_opcode(uint32_t op) {
        drop_prefetched_opcode();
        return ctx.pc - 2 == prefetch_pc_ ? prefetch_op_ : op;
    }
    // The opcode at a pc that may be anywhere, or the kept one (the run loop's entry).
    uint32_t fetch_opcode() {
        const uint32_t op = fetch16_checked();
        if (prefetch_pending_) [[unlikely]]
            return take_prefetched_opcode(op);
        return op;
    }
    void drop_prefetched_opcode() {
        prefetch_pending_ = false;
        if (dispatch_table_ == prefetch_table_) dispatch_table_ = opcode_table_.get();
    }
    static bool prefetched_entry(Cpu& c, uint32_t op) {
        op = c.take_prefetched_opcode(op);
        return c.opcode_table_[op](c, op);
    }
    static const Handler* prefetch_table();
    // Runs the instruction at pc alone, through the stop table; what the handler returns.
    [[gnu::always_inline]] bool single_instruction();
    void run();
    // A group 1 or 2 exception; `ir` is the opcode the chip holds then (only an odd
    // handler address shows it, in the address error's frame).
    void exception(unsigned vector, uint16_t ir);
    void group0_exception(unsigned vector, uint32_t address);
    void stack_and_vector(unsigned vector, bool group0, uint32_t address, uint16_t ir);
    uint32_t enter_exception();
    void load_vector(unsigned vector, bool group0, uint16_t ir);

    // ---- address errors (cpu_impl.h) ----
    // An odd word or long access at `site` (cpu/fault_site.h): the chip's partial
    // effects, its frame and its cycles, then the instruction is abandoned.
    // Only handlers and exception entries call them, always inside a run, so they
    // never return to the access.
    [[noreturn, gnu::cold, gnu::noinline]] void odd_data_access(const m68k::FaultSite& site, uint32_t address,
                                                                uint32_t value, int size, bool write);
    // A change of flow at `site` to the odd `target`.
    [[noreturn, gnu::cold, gnu::noinline]] void odd_fetch(const m68k::FaultSite& site, uint32_t target);
    // The 14-byte frame as the chip writes it (function code, access address, IR, SR,
    // PC) and vector 3; `cycles` are the instruction's before the fault.
    void address_error_exception(uint16_t status, uint32_t address, uint16_t ir, uint32_t pc, int cycles);
    // The frame's first word: IR's upper bits, R/W, I/N and the function code.
    uint16_t fault_status(uint16_t ir, bool read, bool program, bool not_instruction) const;
    // A word of the instruction stream through the fetch window (0 outside it).
    uint16_t instruction_word(uint32_t address) const;
    bool accept_interrupt();
    bool interrupt_pending() const {
        uint32_t level = ctx.irq_level & 7;
        return level != 0 && (level == 7 || level > (ctx.sr_high & 7));
    }
    // After an instruction that wrote SR: a pending level above the new mask is taken
    // before the next instruction.
    // RTE's ending too, so the next fetch may be anywhere in the bank.
    bool after_sr_write(int cycles) {
        ctx.cycles -= cycles;
        if (ctx.cycles >= 0 && (ctx.irq_level & 7)) accept_interrupt();
        if (ctx.cycles < 0) return false;
        return dispatch_checked();
    }
    [[noreturn]] void halt();
    // Marks the span in which faults may abandon an instruction.
    struct RunScope {
        explicit RunScope(Cpu& c) : cpu(c), outer(c.in_run_) { c.in_run_ = true; }
        ~RunScope() { cpu.in_run_ = outer; }
        Cpu& cpu;
        bool outer;
    };
    void sync_stack_pointers() {
        if (ctx.sr_high & 0x20)
            ctx.ssp = ctx.a[7];
        else
            ctx.usp = ctx.a[7];
    }

    BusT& bus_;
    std::unique_ptr<Handler[]> opcode_table_;
    // What dispatch calls through: the opcode table, or the stop table while a single
    // instruction runs.
    const Handler* dispatch_table_ = nullptr;
    const Handler* stop_table_ = nullptr;      // stop_table(), looked up once
    const Handler* prefetch_table_ = nullptr;  // prefetch_table(), looked up once
    bool prefetch_pending_ = false;            // a kept opcode waits for the next dispatch
    uint32_t prefetch_pc_ = 0;                 // its address
    uint16_t prefetch_op_ = 0;
    Handler illegal_handler_ = nullptr;
    Handler line_a_handler_ = nullptr;
    Handler line_f_handler_ = nullptr;

    // The current fetch region: the store byte of bus address A is win_base_[A] for
    // win_lo_ <= A < win_lo_ + win_span_ + 1; a fetch needs pc and pc + 1 inside.
    const uint8_t* win_base_ = nullptr;
    uint32_t win_lo_ = 0;
    uint32_t win_span_ = 0;
    uint32_t win_end_ = 0;  // win_lo_ + win_span_: the first pc at or above that cannot be fetched
    // ctx.pc_bank << 16: a jump target t stays in the selected bank at an even
    // address exactly when (t & kBankAndOddBits) == bank_bits_.
    static constexpr uint32_t kBankAndOddBits = 0xFF0001;
    uint32_t bank_bits_ = 0;

    int burst_ = 0;  // instructions left before returning to the run loop
    bool halted_ = false;
    bool in_run_ = false;       // inside exec, step, reset or set_pc
    bool frame_busy_ = false;   // stacking a frame or reading a vector
    int exception_rebase_ = 0;  // nested fetch-region selections of exception entries
    uint32_t exceptions_taken_ = 0;
    std::array<uint8_t, kVectorLog> vector_log_{};

    // A budget beyond any line's: what a saved context may hold.
    static constexpr int32_t kStateCycleLimit = 1 << 20;
    bool window_selected_ = false;  // save state: a fetch window was in use
};

extern template class Cpu<Bus>;

}  // namespace mivoda
