// Definitions of the Cpu template: construction, reset, the run loop, fetch-region
// selection, exceptions and interrupts. Included once per bus type by the file that
// instantiates the core (cpu/cpu.cpp for the machine's bus). The handlers the opcode
// table points at are compiled apart, one part of the opcode map per generated unit
// (see cpu/opcode_table.h).
#pragma once

#include "cpu/cpu.h"
#include "cpu/opcode_table.h"

namespace mivoda {

template <class BusT>
Cpu<BusT>::Cpu(BusT& bus) : bus_(bus), opcode_table_(new Handler[65536]) {
    dispatch_table_ = opcode_table_.get();
    stop_table_ = stop_table();
    prefetch_table_ = prefetch_table();
    bus_.set_fault_sink(this);
    m68k::OpcodeTable<BusT>::build(*this);
}

// A table of one handler for every opcode, built once and never changed.
template <class BusT>
std::unique_ptr<typename Cpu<BusT>::Handler[]> uniform_table(typename Cpu<BusT>::Handler h) {
    std::unique_ptr<typename Cpu<BusT>::Handler[]> t(new typename Cpu<BusT>::Handler[65536]);
    for (uint32_t op = 0; op < 65536; ++op) t[op] = h;
    return t;
}

template <class BusT>
const typename Cpu<BusT>::Handler* Cpu<BusT>::stop_table() {
    static const auto table = uniform_table<BusT>(&Cpu::stop_entry);
    return table.get();
}

template <class BusT>
const typename Cpu<BusT>::Handler* Cpu<BusT>::prefetch_table() {
    static const auto table = uniform_table<BusT>(&Cpu::prefetched_entry);
    return table.get();
}

template <class BusT>
inline bool Cpu<BusT>::single_instruction() {
    struct Restore {
        Cpu& c;
        ~Restore() { c.dispatch_table_ = c.prefetch_pending_ ? c.prefetch_table_ : c.opcode_table_.get(); }
    } restore{*this};
    dispatch_table_ = stop_table_;
    burst_ = kBurst;
    const uint32_t op = fetch_opcode();
    return opcode_table_[op](*this, op);
}

template <class BusT>
void Cpu<BusT>::reset() {
    int32_t cycles = ctx.cycles, parked = ctx.parked_cycles;
    ctx = CpuContext{};
    ctx.cycles = cycles;
    ctx.parked_cycles = parked;
    halted_ = false;
    frame_busy_ = false;
    exception_rebase_ = 0;
    drop_prefetched_opcode();
    ctx.sr_high = 0x27;
    RunScope scope(*this);
    try {
        // A fault here is a fault while loading a vector: the chip halts too.
        frame_busy_ = true;
        ctx.a[7] = ctx.ssp = bus_.read32(0xFF0000);
        ctx.pc = bus_.read32(0xFF0004) & 0xFFFFFF;
        // An odd reset PC faults on the first prefetch, within the reset: the chip halts.
        if (ctx.pc & 1) halt();
        frame_busy_ = false;
        select_region(ctx.pc);
    } catch (const FaultAbort&) {
        // Either halted, or the unexecutable reset PC has entered its bus error.
        frame_busy_ = false;
        exception_rebase_ = 0;
    }
}

template <class BusT>
void Cpu<BusT>::set_pc(uint32_t pc) {
    pc &= 0xFFFFFF;
    ctx.pc = pc;
    drop_prefetched_opcode();
    RunScope scope(*this);
    try {
        select_region(pc);
    } catch (const FaultAbort&) {
        frame_busy_ = false;
        exception_rebase_ = 0;
    }
}

template <class BusT>
void Cpu<BusT>::after_load() {
    burst_ = 0;
    drop_prefetched_opcode();
    in_run_ = false;
    frame_busy_ = false;
    exception_rebase_ = 0;
    use_window(FetchWindow{});
    bank_bits_ = ctx.pc_bank << 16;
    if (!window_selected_) return;
    // The window of the bank last selected, as select_region made it. Outside a run
    // a fetch fault only returns; a bus status is not the CPU's to change here.
    FetchWindow w;
    if constexpr (requires { bus_.status; }) {
        const auto status = bus_.status;
        w = bus_.rebase_pc(ctx.pc_bank << 16);
        bus_.status = status;
    } else {
        w = bus_.rebase_pc(ctx.pc_bank << 16);
    }
    use_window(w);
}

template <class BusT>
void Cpu<BusT>::set_sr(uint16_t sr) {
    ctx.sr_high = sr >> 8;
    set_ccr(sr & 0x1F);
}

template <class BusT>
bool Cpu<BusT>::accepts(uint16_t opcode) const {
    Handler h = opcode_table_[opcode];
    return h != illegal_handler_ && h != line_a_handler_ && h != line_f_handler_;
}

template <class BusT>
void Cpu<BusT>::run() {
    const Handler* table = opcode_table_.get();
    // A handler returns true when its burst is used up (the run goes on) and false
    // at the end of the run.
    for (;;) {
        burst_ = kBurst;
        const uint32_t op = fetch_opcode();
        if (!table[op](*this, op)) return;
    }
}

template <class BusT>
void Cpu<BusT>::exec() {
    if (halted_) {
        if (ctx.cycles >= 0) ctx.cycles = -1;
        return;
    }
    RunScope scope(*this);
    bool entry = true;
    for (;;) {
        try {
            if (entry) {
                entry = false;
                if (ctx.irq_level & 7) accept_interrupt();
            }
            if (ctx.cycles >= 0) run();
            break;
        } catch (const FaultAbort&) {
            // The fault has entered its exception (or halted); the instruction ends
            // here and the run goes on like after any instruction.
            frame_busy_ = false;
            exception_rebase_ = 0;
            if (halted_) {
                if (ctx.cycles >= 0) ctx.cycles = -1;
                break;
            }
            if (ctx.cycles < 0) break;
        }
    }
    sync_stack_pointers();
}

template <class BusT>
void Cpu<BusT>::step() {
    RunScope scope(*this);
    if (!halted_) {
        try {
            single_instruction();
        } catch (const FaultAbort&) {
            frame_busy_ = false;
            exception_rebase_ = 0;
        }
    }
    sync_stack_pointers();
}

template <class BusT>
typename Cpu<BusT>::RunEntry Cpu<BusT>::begin_run() {
    RunEntry entry;
    if (halted_) {
        if (ctx.cycles >= 0) ctx.cycles = -1;
        return entry;
    }
    RunScope scope(*this);
    try {
        if (ctx.irq_level & 7) entry.interrupt = accept_interrupt();
    } catch (const FaultAbort&) {
        // The handler address faulted: the interrupt was taken, and its bus error.
        frame_busy_ = false;
        exception_rebase_ = 0;
        entry.interrupt = true;
        if (halted_ && ctx.cycles >= 0) ctx.cycles = -1;
    }
    entry.goes_on = !halted_ && ctx.cycles >= 0;
    return entry;
}

template <class BusT>
bool Cpu<BusT>::run_instruction() {
    RunScope scope(*this);
    try {
        // The handler returns whether the run would go on.
        return single_instruction();
    } catch (const FaultAbort&) {
        frame_busy_ = false;
        exception_rebase_ = 0;
        if (halted_) {
            if (ctx.cycles >= 0) ctx.cycles = -1;
            return false;
        }
        return ctx.cycles >= 0;
    }
}

template <class BusT>
void Cpu<BusT>::select_region(uint32_t pc) {
    ctx.pc_bank = pc >> 16;
    bank_bits_ = ctx.pc_bank << 16;
    FetchWindow w = bus_.rebase_pc(pc);
    use_window(w);
    // A region whose store does not reach pc (a store smaller than its region, or a
    // word straddling the store's end) cannot be fetched from: bus error at pc.
    if (pc - win_lo_ >= win_span_) bus_error(pc);
}

template <class BusT>
uint32_t Cpu<BusT>::reselect_for_fetch(uint32_t pc) {
    // pc ran off the current store (sequential execution, a relative branch, a
    // same-bank jump into a smaller store, an odd pc at a store's end): re-select.
    pc &= 0xFFFFFF;
    ctx.pc = pc;
    select_region(pc);
    return pc;
}

template <class BusT>
void Cpu<BusT>::halt() {
    halted_ = true;
    frame_busy_ = false;
    throw FaultAbort{};
}

template <class BusT>
uint32_t Cpu<BusT>::enter_exception() {
    uint32_t sr = sr_word();
    if (!(ctx.sr_high & 0x20)) {
        ctx.sr_high |= 0x20;
        ctx.usp = ctx.a[7];
        ctx.a[7] = ctx.ssp;
    }
    return sr;
}

template <class BusT>
void Cpu<BusT>::stack_and_vector(unsigned vector, bool group0, uint32_t address, uint16_t ir) {
    ctx.cycles -= m68k::exception_cost(vector);
    uint32_t sr = enter_exception();
    frame_busy_ = true;
    uint32_t pc = ctx.pc;
    if (group0) {
        // A bus error's frame: the function-code and instruction-register words stay
        // as the stack held them.
        uint32_t sp = ctx.a[7] -= 14;
        write<4, m68k::kExceptionFrame>(sp + 2, address);
        write<2, m68k::kExceptionFrame>(sp + 8, sr);
        write<4, m68k::kExceptionFrame>(sp + 10, pc);
    } else {
        uint32_t sp = ctx.a[7] -= 6;
        write<2, m68k::kExceptionFrame>(sp, sr);
        write<4, m68k::kExceptionFrame>(sp + 2, pc);
    }
    load_vector(vector, group0, ir);
}

template <class BusT>
void Cpu<BusT>::load_vector(unsigned vector, bool group0, uint16_t ir) {
    drop_prefetched_opcode();
    vector_log_[exceptions_taken_++ % kVectorLog] = uint8_t(vector);
    uint32_t target = read<4, m68k::kExceptionFrame>(vector * 4) & 0xFFFFFF;
    frame_busy_ = false;
    if (target & 1) {
        // The first prefetch at the handler faults. Within a bus or address error's
        // processing that is a double fault, which halts the chip; otherwise it is an
        // address error of the exception processing, stacked with the handler's
        // address as the PC.
        if (group0) halt();
        const uint16_t status = fault_status(ir, true, true, true);
        address_error_exception(status, target, ir, target, 0);
        return;
    }
    ctx.pc = target;
    ++exception_rebase_;
    select_region(target);
    --exception_rebase_;
}

template <class BusT>
void Cpu<BusT>::exception(unsigned vector, uint16_t ir) {
    stack_and_vector(vector & 0xFF, false, 0, ir);
}

template <class BusT>
void Cpu<BusT>::group0_exception(unsigned vector, uint32_t address) {
    // A fault while stacking a frame or loading a vector would re-enter without end;
    // so would a handler address that is still unexecutable after its own bus error.
    if (frame_busy_ || exception_rebase_ >= 2) halt();
    stack_and_vector(vector, true, address, 0);
}

template <class BusT>
void Cpu<BusT>::bus_error(uint32_t address) {
    if (!in_run_ || halted_) return;
    group0_exception(m68k::kVectorBusError, address);
    throw FaultAbort{};
}

// The bus's own odd-access fault. Every word and long access of the core tests its
// address first (odd_data_access), so only an access no instruction makes gets here;
// it is stacked like a bus error's frame.
template <class BusT>
void Cpu<BusT>::address_error(uint32_t address) {
    if (!in_run_ || halted_) return;
    group0_exception(m68k::kVectorAddressError, address);
    throw FaultAbort{};
}

template <class BusT>
uint16_t Cpu<BusT>::fault_status(uint16_t ir, bool read, bool program, bool not_instruction) const {
    uint16_t fc = program ? m68k::kFunctionUserProgram : m68k::kFunctionUserData;
    if (ctx.sr_high & 0x20) fc |= m68k::kFunctionSupervisor;
    return uint16_t((ir & m68k::kFaultIrBits) | (read ? m68k::kFaultRead : 0) |
                    (not_instruction ? m68k::kFaultNotInstruction : 0) | fc);
}

template <class BusT>
uint16_t Cpu<BusT>::instruction_word(uint32_t address) const {
    if (address - win_lo_ >= win_span_) return 0;
    uint16_t w;
    std::memcpy(&w, win_base_ + address, 2);
    return w;
}

template <class BusT>
void Cpu<BusT>::address_error_exception(uint16_t status, uint32_t address, uint16_t ir, uint32_t pc, int cycles) {
    ctx.cycles -= cycles + m68k::kAddressErrorCycles;
    uint32_t sr = enter_exception();
    frame_busy_ = true;
    uint32_t sp = ctx.a[7] -= 14;
    write<2, m68k::kExceptionFrame>(sp, status);
    write<4, m68k::kExceptionFrame>(sp + 2, address);
    write<2, m68k::kExceptionFrame>(sp + 6, ir);
    write<2, m68k::kExceptionFrame>(sp + 8, sr);
    write<4, m68k::kExceptionFrame>(sp + 10, pc);
    load_vector(m68k::kVectorAddressError, true, ir);
}

template <class BusT>
void Cpu<BusT>::odd_data_access(const m68k::FaultSite& site, uint32_t address, uint32_t value, int size, bool write) {
    // An odd stack under an exception frame: the chip's double fault.
    if (frame_busy_) halt();
    const uint32_t start = (ctx.pc - 2 - uint32_t(int32_t(site.fetched))) & 0xFFFFFF;
    const uint16_t opcode = instruction_word(start);
    const uint16_t ir = site.next_opcode_in_ir ? instruction_word(ctx.pc & 0xFFFFFF) : opcode;
    if (site.fix_register != m68k::FaultRegister::kNone) {
        const unsigned r = site.fix_register == m68k::FaultRegister::kY ? opcode & 7 : (opcode >> 9) & 7;
        ctx.a[r] += uint32_t(int32_t(site.fix));
    }
    const uint32_t nz = size == 4 ? m68k::nz<4>(value) : m68k::nz<2>(value & 0xFFFF);
    switch (site.move_flags) {
    case m68k::MoveFlags::kSet: set_nzvc(nz); break;
    case m68k::MoveFlags::kHighWord: set_nzvc((ctx.flag_word & (kFlagV | kFlagC)) | m68k::nz<2>(value >> 16)); break;
    case m68k::MoveFlags::kLowWord: set_nzvc(m68k::nz<2>(value & 0xFFFF)); break;
    default: break;
    }
    const uint16_t status = fault_status(ir, !write || site.reported_as_read, site.program, false);
    const uint32_t pc = site.stacked_pc_is_target ? address : start + site.stacked_pc;
    address_error_exception(status, address + uint32_t(int32_t(site.address_offset)), ir, pc, site.cycles);
    throw FaultAbort{};
}

template <class BusT>
void Cpu<BusT>::odd_fetch(const m68k::FaultSite& site, uint32_t target) {
    const uint32_t start = (ctx.pc - 2 - uint32_t(int32_t(site.fetched))) & 0xFFFFFF;
    const uint16_t opcode = instruction_word(start);
    if (site.counter_not_written) {
        uint32_t& d = ctx.d[opcode & 7];
        d = (d & 0xFFFF0000) | ((d + 1) & 0xFFFF);
    }
    const uint16_t status = fault_status(opcode, true, true, false);
    const uint32_t pc = site.stacked_pc_is_target ? target : start + site.stacked_pc;
    address_error_exception(status, target, opcode, pc, site.cycles);
    throw FaultAbort{};
}

template <class BusT>
bool Cpu<BusT>::accept_interrupt() {
    if (!interrupt_pending()) return false;
    uint32_t level = ctx.irq_level & 7;
    ctx.irq_level &= ~7u;
    int v = ctx.irq_ack(int(level));
    unsigned vector = v < 0 ? m68k::kVectorAutovectorBase + level : unsigned(v) & 0xFF;
    try {
        // The chip holds the next instruction's opcode then.
        exception(vector, instruction_word(ctx.pc & 0xFFFFFF));
    } catch (const FaultAbort&) {
        // The handler address faulted and its bus error was taken: the interrupt
        // still counts as accepted, so its mask applies.
        if (!halted_) ctx.sr_high = (ctx.sr_high & 0xF8) | level;
        throw;
    }
    ctx.sr_high = (ctx.sr_high & 0xF8) | level;
    return true;
}

}  // namespace mivoda
