/*
 * Runs the machine one step at a time and decides between steps whether it goes on. The breakpoint
 * slots are the master record; rebuild turns them into short id lists per kind and tells the bus
 * what to report. run_frame passes this object to the scheduler, which calls before_instruction
 * and after_step around the work, while cpu_access is called by the bus in the middle of an
 * instruction and can only note a hit for after_step to act on. Stops go through halt_run.
 * Commands such as step_over record where they began and then call set_going, and step_finished
 * compares against that record.
 */
#include "machine/debugger.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"
#include "machine/system_calls.h"

namespace mivoda {

using debug::BreakKind;
using debug::Register;
using debug::Stop;
using debug::StopReason;

namespace {

constexpr uint32_t kMask = debug::kAddressMask;
constexpr uint32_t kSupervisorBit = 0x2000;

// The returns step out waits for, and the calls step over runs through.
constexpr uint16_t kRts = 0x4E75, kRte = 0x4E73, kRtr = 0x4E77;
bool is_return(uint16_t op) { return op == kRts || op == kRte || op == kRtr; }
bool is_call(uint16_t op) {
    // The masks leave the operand bits free: 4EB9 (JSR to an absolute long address) and 4E90 (JSR
    // (A0)) both reduce to 4E80. Whether the operand mode exists is not checked here, so step_over
    // also asks the CPU.
    return (op & 0xFF00) == 0x6100      // BSR
           || (op & 0xFFC0) == 0x4E80   // JSR <ea>
           || (op & 0xFFF0) == 0x4E40;  // TRAP #n
}
// Line F: a DOS call (or one of the floating-point package's), which returns to the
// word after it.
bool is_line_f(uint16_t op) { return (op & 0xF000) == 0xF000; }

// Both texts take the file name first and the reason second, because end_trace passes its
// arguments in that order whatever the language.
constexpr Text kMsgTraceWriteFailed{"The trace could not be written to %s: %s. The trace has ended.",
                                    "トレースを %s に書き込めませんでした: %s。トレースを終了しました。"};

}  // namespace

// ---- Breakpoints and registers ----

bool debug::Breakpoint::valid() const {
    // These tests apply to every kind, so even an execution or vector breakpoint needs some access
    // and size bit; the defaults supply them. With first <= last settled here, the upper bounds
    // below need to look at last only.
    if (first > last || !(access & (kRead | kWrite)) || !(sizes & kAnySize)) return false;
    switch (kind) {
    case BreakKind::kExecution:
    case BreakKind::kMemory: return last <= kAddressMask;
    case BreakKind::kIo: return first >= kIoArea.first && last <= kIoArea.last;
    case BreakKind::kVector: return last <= 255;
    }
    return false;
}

// Numbers 0-7 index d and 8-15 index a, so kA7 (15) reads a[7]. A number outside the enumeration
// reads 0.
uint32_t debug::Registers::get(Register r) const {
    const int n = int(r);
    if (n < 8) return d[n];
    if (n < 16) return a[n - 8];
    switch (r) {
    case Register::kSr: return sr;
    case Register::kPc: return pc;
    case Register::kUsp: return usp;
    case Register::kSsp: return ssp;
    default: return 0;
    }
}

Debugger::Debugger(Machine& machine) : m_(machine) {}

// The bus holds a plain pointer to this object, so it is withdrawn here; the machine's bus must
// still exist at this point.
Debugger::~Debugger() {
    trace_.close();
    m_.bus.observe(nullptr);
}

// The id is the index of the lowest free slot, so ids come back into use: with 0, 1 and 2 taken
// and 1 removed, the next breakpoint gets 1 and its hit count starts at 0.
int Debugger::add_breakpoint(const debug::Breakpoint& breakpoint) {
    if (!breakpoint.valid()) return -1;
    for (int id = 0; id < kMaxBreakpoints; ++id) {
        Slot& s = slots_[size_t(id)];
        if (s.used) continue;
        s = Slot{breakpoint, true, 0};
        rebuild();
        return id;
    }
    return -1;
}

bool Debugger::remove_breakpoint(int id) {
    if (!breakpoint(id)) return false;
    slots_[size_t(id)] = Slot{};
    rebuild();
    return true;
}

bool Debugger::enable_breakpoint(int id, bool enabled) {
    if (!breakpoint(id)) return false;
    slots_[size_t(id)].breakpoint.enabled = enabled;
    rebuild();
    return true;
}

void Debugger::clear_breakpoints() {
    slots_.fill(Slot{});
    rebuild();
}

// The gate for ids coming from outside: the other methods index slots_ only after this returns
// non-null. The pointer leads into the slot itself, so it shows whatever a later removal or reuse
// puts there.
const debug::Breakpoint* Debugger::breakpoint(int id) const {
    if (id < 0 || id >= kMaxBreakpoints || !slots_[size_t(id)].used) return nullptr;
    return &slots_[size_t(id)].breakpoint;
}

uint32_t Debugger::hits(int id) const { return breakpoint(id) ? slots_[size_t(id)].hits : 0; }

// Must follow each change to a slot or to the trace, since the probe and the observer read only
// these lists. Ids are added in ascending order, so when several breakpoints match the same event,
// the lowest id is the one reported.
void Debugger::rebuild() {
    execution_count_ = watch_count_ = vector_count_ = 0;
    bool observe = false;
    uint32_t ram_from = Bus::kMainRamData;
    for (int id = 0; id < kMaxBreakpoints; ++id) {
        const Slot& s = slots_[size_t(id)];
        if (!s.used || !s.breakpoint.enabled) continue;
        switch (s.breakpoint.kind) {
        case BreakKind::kExecution: execution_[size_t(execution_count_++)] = id; break;
        case BreakKind::kMemory:
        case BreakKind::kIo:
            watches_[size_t(watch_count_++)] = id;
            observe = true;
            // The lowest start wins: memory breakpoints at 8000 and 2000 give 2000, and main
            // memory below that need not be reported.
            ram_from = std::min(ram_from, s.breakpoint.first);
            break;
        case BreakKind::kVector: vectors_[size_t(vector_count_++)] = id; break;
        }
    }
    if (trace_on_ && trace_options_.bus != debug::TraceOptions::Bus::kNone) {
        observe = true;
        if (trace_options_.bus == debug::TraceOptions::Bus::kAll) ram_from = 0;
    }
    m_.bus.observe(observe ? this : nullptr, ram_from);
    update_engaged();
}

// inside_frame is part of the test so that a frame begun in the stepping run is also finished
// there, even if the last breakpoint was removed halfway through it.
void Debugger::update_engaged() {
    engaged_ = execution_count_ || watch_count_ || vector_count_ || mode_ != StepMode::kNone || trace_on_ || paused_ ||
               m_.scheduler.inside_frame();
}

debug::Registers Debugger::registers() const {
    const CpuContext& c = m_.cpu.ctx;
    debug::Registers r;
    std::copy(std::begin(c.d), std::end(c.d), r.d);
    std::copy(std::begin(c.a), std::end(c.a), r.a);
    r.pc = c.pc & kMask;
    r.sr = c.sr();
    // a[7] holds the active stack pointer, and the context's usp or ssp is current only for the
    // mode the CPU is not in. Each value is therefore picked by the supervisor bit.
    r.usp = c.supervisor() ? c.usp : c.a[7];
    r.ssp = c.supervisor() ? c.a[7] : c.ssp;
    return r;
}

void Debugger::set_register(Register r, uint32_t value) {
    CpuContext& c = m_.cpu.ctx;
    const int n = int(r);
    if (n < 8) {
        c.d[n] = value;
        return;
    }
    if (n < 16) {
        c.a[n - 8] = value;
        return;
    }
    switch (r) {
    case Register::kPc: m_.cpu.set_pc(value); break;
    case Register::kSr: {
        // The mode is read before set_sr so the two can be compared; a write that keeps the
        // supervisor bit must leave a[7] alone.
        const bool was_supervisor = c.supervisor();
        m_.cpu.set_sr(uint16_t(value));
        if (c.supervisor() != was_supervisor) {
            // The other stack pointer becomes the active one, as an SR write makes it.
            if (c.supervisor()) {
                c.usp = c.a[7];
                c.a[7] = c.ssp;
            } else {
                c.ssp = c.a[7];
                c.a[7] = c.usp;
            }
        }
        break;
    }
    case Register::kUsp: (c.supervisor() ? c.usp : c.a[7]) = value; break;
    case Register::kSsp: (c.supervisor() ? c.a[7] : c.ssp) = value; break;
    default: break;
    }
}

// The bus reports a fault through its status, which belongs to the CPU's own accesses. It is set
// to OK for this one read and then put back, so a fault here does not reach the running program.
// False without touching value when the stores are not allocated.
bool Debugger::read_memory(uint32_t address, uint8_t& value) {
    Bus& bus = m_.bus;
    if (!bus.stores_allocated()) return false;
    const uint8_t saved = bus.status;
    bus.status = kBusOk;
    value = bus.access_read(address & kMask);
    const bool ok = bus.status != kBusReadFault;
    bus.status = saved;
    return ok;
}

bool Debugger::write_memory(uint32_t address, uint8_t value) {
    Bus& bus = m_.bus;
    if (!bus.stores_allocated()) return false;
    const uint8_t saved = bus.status;
    bus.status = kBusOk;
    bus.access_write(address & kMask, value);
    const bool ok = bus.status != kBusWriteFault;
    bus.status = saved;
    return ok;
}

// Works by exclusion: from kIoBase up, an address in none of the memory ranges listed counts as a
// register.
bool Debugger::is_device_register(uint32_t address) {
    address &= kMask;
    auto inside = [address](IoRange r) { return address >= r.first && address <= r.last; };
    if (address < Bus::kIoBase) return false;  // main memory and graphic VRAM
    return !(inside(io_map::kTvram) || inside(io_map::kExpansionRom) || inside(io_map::kSram) ||
             inside(io_map::kCgRom) || inside(io_map::kIplRom));
}

uint16_t Debugger::peek_word(uint32_t address) {
    address &= kMask;
    const Bus& bus = m_.bus;
    // The bound keeps both bytes inside main memory. An even address there is read directly,
    // without the bus; the rest goes byte by byte through read_memory, where a device register is
    // really read.
    if (address < Bus::kMainRamData - 1 && !(address & 1) && bus.stores_allocated()) {
        uint16_t w;
        std::memcpy(&w, m_.bus.main_ram() + address, 2);  // byte pairs swapped: a native word
        return w;
    }
    uint8_t hi = 0, lo = 0;
    read_memory(address, hi);
    read_memory(address + 1, lo);
    return uint16_t(hi << 8 | lo);
}

debug::Line Debugger::line_at(uint32_t address) {
    debug::Line line;
    address &= kMask;
    line.address = address;
    auto read = [this, &line, address](uint32_t a) -> uint16_t {
        const uint16_t w = peek_word(a);
        // The word's position comes from its distance to the start: reading 1004 for an
        // instruction at 1000 fills word[2]. Masking the difference keeps this right when the
        // instruction wraps past FFFFFF.
        const uint32_t i = ((a - address) & kMask) / 2;
        if (i < line.word.size()) line.word[i] = w;
        return w;
    };
    const m68k::Disassembly d = disassembler_.disassemble(address, read);
    line.words = d.words;
    const std::string_view text = d.text();
    size_t n = std::min(text.size(), line.text_.size());
    std::memcpy(line.text_.data(), text.data(), n);
    const uint16_t op = line.word[0];
    std::optional<uint8_t> iocs;
    if (op == kTrap15) {
        const CpuContext& c = m_.cpu.ctx;
        iocs =
            address == (c.pc & kMask) ? std::optional<uint8_t>(uint8_t(c.d[0])) : moveq_to_d0(peek_word(address - 2));
    }
    char note[kAnnotationSize];
    const size_t note_length = annotate_call(op, iocs, note);
    // The comment goes in whole, after two blanks, or not at all. The text has no terminator;
    // length_ alone marks its end.
    if (note_length && n + 2 + note_length <= line.text_.size()) {
        line.text_[n++] = ' ';
        line.text_[n++] = ' ';
        std::memcpy(line.text_.data() + n, note, note_length);
        n += note_length;
    }
    line.length_ = n;
    return line;
}

// ---- Run control ----

bool Debugger::pause_asked() {
    // A plain load first: the exchange's locked cycle only when a request is there.
    return pause_requested_.load(std::memory_order_relaxed) &&
           pause_requested_.exchange(false, std::memory_order_relaxed);
}

void Debugger::run_frame() {
    if (pause_asked()) pause();
    if (paused_) return;
    // Exceptions may have been taken in frames that ran without the debugger. Starting from the
    // current count keeps them from setting off a vector breakpoint.
    exceptions_seen_ = m_.cpu.exceptions_taken();
    if (trace_on_) trace_before_ = trace_registers();
    running_ = true;
    m_.scheduler.run_frame_stepping(*this);
    running_ = false;
    update_engaged();
}

// Callers fill in only the cause; the place is added here. Hits are counted here too, so a
// breakpoint that matched but lost to an earlier cause in the same step is not counted.
bool Debugger::halt_run(const Stop& stop) {
    stop_ = stop;
    stop_.pc = m_.cpu.ctx.pc & kMask;
    stop_.line = m_.scheduler.stepping_line();
    if (stop_.breakpoint >= 0 && breakpoint(stop_.breakpoint)) ++slots_[size_t(stop_.breakpoint)].hits;
    paused_ = true;
    mode_ = StepMode::kNone;
    ++stop_count_;
    update_engaged();
    return false;
}

// The pending request is dropped even when already paused, or it would stop the machine again
// after the next resume. A second pause leaves stop_ and stop_count_ as they were.
void Debugger::pause() {
    pause_requested_.store(false, std::memory_order_relaxed);
    if (paused_) return;
    halt_run(Stop{.reason = StopReason::kPause});
}

// The step's own fields must be set before this call, because a halted CPU ends the step right
// here.
void Debugger::set_going(StepMode mode) {
    pause_requested_.store(false, std::memory_order_relaxed);
    paused_ = false;
    mode_ = mode;
    skip_armed_ = true;
    skip_pc_ = m_.cpu.ctx.pc & kMask;
    watch_hit_ = false;
    // A halted CPU runs no instruction until a reset: a step ends at once.
    if (mode != StepMode::kNone && m_.cpu.halted()) {
        halt_run(Stop{.reason = StopReason::kStep});
        return;
    }
    update_engaged();
}

void Debugger::resume() { set_going(StepMode::kNone); }

void Debugger::step_into() { set_going(StepMode::kInto); }

void Debugger::step_over() {
    const CpuContext& c = m_.cpu.ctx;
    step_pc_ = c.pc & kMask;
    step_sp_ = c.a[7];
    step_supervisor_ = c.supervisor();
    step_returning_ = false;
    const uint16_t op = peek_word(step_pc_);
    step_call_ = is_line_f(op) || (is_call(op) && m_.cpu.accepts(op));
    // The return address is the one after all the instruction's words: a two-word BSR at 1000
    // gives 1004, a three-word JSR gives 1006.
    if (step_call_) step_return_ = (step_pc_ + 2 * uint32_t(line_at(step_pc_).words)) & kMask;
    set_going(StepMode::kOver);
}

void Debugger::step_out() {
    const CpuContext& c = m_.cpu.ctx;
    step_sp_ = c.a[7];
    step_supervisor_ = c.supervisor();
    set_going(StepMode::kOut);
}

// The address is compared only after a step, so run to the current PC does not stop at once but
// when the PC next arrives there.
void Debugger::run_to(uint32_t address) {
    run_to_ = address & kMask;
    set_going(StepMode::kRunTo);
}

void Debugger::after_load() {
    m_.scheduler.abandon_stepping_frame();
    update_engaged();
}

// ---- Between the steps ----

bool Debugger::before_instruction() {
    const CpuContext& c = m_.cpu.ctx;
    const uint32_t pc = c.pc & kMask;
    if (pause_asked()) return halt_run(Stop{.reason = StopReason::kPause});
    if (execution_count_ && !(skip_armed_ && pc == skip_pc_)) {
        for (int i = 0; i < execution_count_; ++i) {
            const int id = execution_[size_t(i)];
            const debug::Breakpoint& b = slots_[size_t(id)].breakpoint;
            if (pc >= b.first && pc <= b.last)
                return halt_run(Stop{.reason = StopReason::kBreakpoint, .breakpoint = id, .kind = b.kind});
        }
    }
    if (trace_on_) {
        // The traced_ test lets a trace start and stop at the same address: it ends when the PC
        // comes round again, not before its first instruction. end_trace clears trace_on_, hence
        // the second test of it below.
        if (trace_started_ && trace_options_.stop_at && pc == *trace_options_.stop_at && traced_ > 0) end_trace();
        // start_at can be dereferenced because start_trace leaves trace_started_ false only when
        // it has a value.
        if (trace_on_ && !trace_started_ && pc == *trace_options_.start_at) {
            trace_started_ = true;
            trace_before_ = trace_registers();
        }
    }
    unit_pc_ = pc;
    unit_sp_ = c.a[7];
    unit_supervisor_ = c.supervisor();
    // The line is built before the instruction runs, since running it may change D0 or the code
    // itself. unit_opcode_ is fetched only for a trace or a step out and is stale otherwise.
    if (trace_on_ && trace_started_) {
        trace_line_ = line_at(pc);
        unit_opcode_ = trace_line_.word[0];
    } else if (mode_ == StepMode::kOut) {
        unit_opcode_ = peek_word(pc);
    }
    return true;
}

bool Debugger::after_step(bool interrupt) {
    skip_armed_ = false;
    // Comes first because trace_step, like vector_hit below, needs exceptions_seen_ as it was
    // before this step.
    if (trace_on_ && trace_started_) trace_step(interrupt);
    bool go = true;
    const uint32_t taken = m_.cpu.exceptions_taken();
    if (vector_count_ && taken != exceptions_seen_) go = !vector_hit();
    exceptions_seen_ = taken;
    // Cleared even when a vector breakpoint has already stopped the machine, so the hit does not
    // carry over into a later step. The first cause wins: vector, access, step, then pause
    // request.
    if (watch_hit_) {
        watch_hit_ = false;
        if (go) go = halt_run(watch_stop_);
    }
    if (go && mode_ != StepMode::kNone && step_finished(interrupt))
        go = halt_run(Stop{.reason = mode_ == StepMode::kRunTo ? StopReason::kRunTo : StopReason::kStep});
    if (go && pause_asked()) go = halt_run(Stop{.reason = StopReason::kPause});
    return go;
}

bool Debugger::vector_hit() {
    const uint32_t taken = m_.cpu.exceptions_taken();
    // The CPU keeps the last few vectors; a step enters one or two exceptions.
    uint32_t n = taken - exceptions_seen_ > Cpu<Bus>::kVectorLog ? taken - Cpu<Bus>::kVectorLog : exceptions_seen_;
    for (; n != taken; ++n) {
        const unsigned v = m_.cpu.vector_taken(n);
        for (int i = 0; i < vector_count_; ++i) {
            const int id = vectors_[size_t(i)];
            const debug::Breakpoint& b = slots_[size_t(id)].breakpoint;
            if (v >= b.first && v <= b.last) {
                halt_run(Stop{.reason = StopReason::kBreakpoint, .breakpoint = id, .kind = b.kind, .vector = v});
                return true;
            }
        }
    }
    return false;
}

bool Debugger::step_finished(bool interrupt) {
    const CpuContext& c = m_.cpu.ctx;
    switch (mode_) {
    case StepMode::kNone: return false;
    case StepMode::kInto: return true;
    case StepMode::kRunTo: return (c.pc & kMask) == run_to_;
    case StepMode::kOver:
        // The stack test tells recursion apart: if the call began with SP at 8000, an inner call
        // returning to the same address with SP at 7FF0 does not end the step.
        if (step_returning_)
            return (c.pc & kMask) == step_return_ && (c.supervisor() != step_supervisor_ || c.a[7] >= step_sp_);
        // An interrupt before the instruction is run through: the instruction comes
        // when its handler returns.
        if (interrupt || unit_pc_ != step_pc_ || unit_sp_ != step_sp_ || unit_supervisor_ != step_supervisor_)
            return false;
        if (!step_call_) return true;
        step_returning_ = true;
        return false;
    case StepMode::kOut:
        // Uses the state from before the return ran. With a step out begun at SP 8000, a nested
        // routine's RTS at 7FFC is passed over and the RTS at 8000 ends it.
        return !interrupt && is_return(unit_opcode_) && unit_supervisor_ == step_supervisor_ && unit_sp_ >= step_sp_;
    }
    return false;
}

void Debugger::cpu_access(uint32_t address, uint8_t size, bool write, uint32_t value) {
    if (!running_) return;
    using TraceBus = debug::TraceOptions::Bus;
    if (trace_on_ && trace_started_ && trace_options_.bus != TraceBus::kNone &&
        (trace_options_.bus == TraceBus::kAll ||
         (address >= debug::kIoRegisters.first && address <= debug::kIoRegisters.last)) &&
        address <= trace_options_.bus_range.last && address + size - 1 >= trace_options_.bus_range.first)
        trace_.access(address, size, write, value);
    // Keeps the first matching access of the instruction. The trace above comes before this
    // return, so later accesses are still written.
    if (watch_hit_) return;
    const uint32_t last = address + size - 1;
    const uint8_t direction = write ? debug::kWrite : debug::kRead;
    for (int i = 0; i < watch_count_; ++i) {
        const int id = watches_[size_t(i)];
        const debug::Breakpoint& b = slots_[size_t(id)].breakpoint;
        // The size in bytes doubles as its mask bit: a word (2) does not match kByte | kLong (5).
        // Overlap is enough, so a long at 1FFE, covering 1FFE-2001, hits a breakpoint on 2000.
        if ((b.access & direction) && (b.sizes & size) && address <= b.last && last >= b.first) {
            watch_hit_ = true;
            watch_stop_ = Stop{.reason = StopReason::kBreakpoint,
                               .breakpoint = id,
                               .kind = b.kind,
                               .address = address,
                               .value = value,
                               .size = size,
                               .write = write};
            return;
        }
    }
}

// ---- Trace ----

bool Debugger::start_trace(const debug::TraceOptions& options, std::string* error) {
    if (trace_on_) stop_trace();
    if (!trace_.open(options.file, error)) return false;
    trace_options_ = options;
    trace_on_ = true;
    trace_started_ = !options.start_at;
    traced_ = 0;
    trace_before_ = trace_registers();
    rebuild();
    return true;
}

bool Debugger::stop_trace(std::string* error) {
    trace_on_ = false;
    const bool ok = trace_.close(error);
    rebuild();
    return ok;
}

// For a trace that ends by itself during a run: no caller is there to take the error, so it goes
// to the diagnostics log.
void Debugger::end_trace() {
    std::string error;
    if (!stop_trace(&error)) {
        const Language language = m_.diagnostics.language();
        char text[DiagnosticsLog::kTextMax + 1];
        std::snprintf(text, sizeof text, kMsgTraceWriteFailed.in(language), trace_options_.file.c_str(), error.c_str());
        m_.diagnostics.report(std::string_view(text));
    }
}

TraceRegisters Debugger::trace_registers() const {
    const CpuContext& c = m_.cpu.ctx;
    TraceRegisters r;
    std::copy(std::begin(c.d), std::end(c.d), r.d);
    std::copy(std::begin(c.a), std::end(c.a), r.a);
    r.pc = c.pc & kMask;
    r.sr = c.sr();
    return r;
}

void Debugger::trace_step(bool interrupt) {
    const TraceRegisters now = trace_registers();
    if (trace_options_.accesses_only && !trace_.accesses_pending()) {
        // Not one of the steps asked for: the next line's changes are its own step's.
        trace_before_ = now;
        return;
    }
    const uint32_t taken = m_.cpu.exceptions_taken();
    if (interrupt) {
        // exceptions_seen_ has not been advanced yet, so it is the index of the interrupt just
        // taken.
        trace_.interrupt(m_.cpu.vector_taken(exceptions_seen_), trace_before_, now);
    } else {
        uint8_t vectors[Cpu<Bus>::kVectorLog];
        const uint32_t count = std::min(taken - exceptions_seen_, Cpu<Bus>::kVectorLog);
        // Copies the newest entries, oldest first: with 7 seen and 9 taken, count is 2 and the
        // indices are 7 and 8.
        for (uint32_t i = 0; i < count; ++i) vectors[i] = uint8_t(m_.cpu.vector_taken(taken - count + i));
        const uint32_t next = (unit_pc_ + 2 * uint32_t(trace_line_.words)) & kMask;
        trace_.instruction(unit_pc_, trace_line_.word.data(), trace_line_.words, trace_line_.text(), trace_before_, now,
                           next, vectors, int(count));
        // Interrupt lines are not counted, so the limit applies to instructions alone.
        ++traced_;
    }
    trace_before_ = now;
    if (trace_.failed() || (trace_options_.limit && traced_ >= trace_options_.limit)) end_trace();
}

}  // namespace mivoda
