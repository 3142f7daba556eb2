// The machine's debugger: run control (pause, continue, step into, over and out,
// run to an address), breakpoints on execution, on memory and I/O accesses and on
// exception vectors, and the instruction and bus trace. The front ends build on it:
// the desktop's debug windows, the GDB remote stub, the headless runner's --break
// and --trace.
//
// Cost. While nothing is set the machine runs as it always does: Machine::run_frame
// asks `engaged()` once a frame and takes the scheduler's normal frame. Anything
// set (a breakpoint, a step, a trace, a pause) engages the debugger, and the frame
// is run by the scheduler's stepping run instead, one instruction at a time with
// this class looking between them; the machine then does exactly what it would
// have done, instruction for instruction, only slower. Memory and I/O breakpoints
// and a bus trace also have the bus show the CPU's accesses (Bus::observe), the
// main memory only from the lowest address watched.
//
// Stops. A stop pauses the machine at that instant, in the middle of a frame and of
// a scanline if need be: `paused()` turns true, `stop()` says why and where, and
// every later `Machine::run_frame` does nothing until a run command (continue, a
// step, run to). The frame then goes on from that instant as if it had never
// stopped. A breakpoint on execution stops before the instruction at its address;
// everything else stops after the step that set it off (the access's instruction,
// the exception's entry, the last instruction of a step). When the machine goes on
// from a stop, the instruction at the PC runs first without setting off its own
// execution breakpoint.
//
// Steps. A step is one instruction, or one interrupt taken between instructions,
// which then counts as the instruction stepped into (the PC at its handler), as on
// a real machine's monitor. Step over runs a call (BSR, JSR, TRAP, a line-F DOS
// call) until it returns to the instruction after it with the stack where it was
// (or after a change of the supervisor bit, as _SUPER makes); anything else it
// steps like step into, except that an interrupt before the instruction is run
// through as well. Step out runs until a return (RTS, RTR, RTE) takes its return
// address from at or above the stack pointer the step out began with, in the same
// mode. Breakpoints stop the steps as they stop a run.
//
// Accesses. Memory and I/O breakpoints see the CPU's data accesses as the
// instruction makes them (a word or long one is one access, the exception frames
// included), not instruction fetches and not the DMA controller's transfers.
//
// Threads. Everything here runs on the machine's thread (or while the front end
// holds the machine between frames), except `request_pause`, which any thread may
// call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/bus.h"
#include "cpu/disassembler.h"
#include "machine/scheduler.h"
#include "machine/trace_writer.h"

namespace mivoda {

class Machine;
class Debugger;

namespace debug {

enum class BreakKind : uint8_t {
    kExecution,  // the instruction at an address in [first, last] is about to run
    kMemory,     // a data access overlapping [first, last]
    kIo,         // the same, for I/O registers: [first, last] within kIoArea
    kVector,     // the CPU enters the exception of a vector in [first, last]
};
// What a memory or I/O breakpoint watches.
inline constexpr uint8_t kRead = 1, kWrite = 2;
// The access sizes it watches, by bytes.
inline constexpr uint8_t kByte = 1, kWord = 2, kLong = 4, kAnySize = kByte | kWord | kLong;
// The I/O area of the bus: every page of E00000-FFFFFF has a device's handler.
inline constexpr IoRange kIoArea{0xE00000, 0xFFFFFF};
inline constexpr uint32_t kAddressMask = 0xFFFFFF;

struct Breakpoint {
    BreakKind kind = BreakKind::kExecution;
    uint32_t first = 0;  // a bus address (24 bits) or a vector number
    uint32_t last = 0;   // inclusive
    uint8_t access = kRead | kWrite;
    uint8_t sizes = kAnySize;
    bool enabled = true;

    static Breakpoint execution(uint32_t address) { return {BreakKind::kExecution, address, address}; }
    static Breakpoint memory(uint32_t first, uint32_t last, uint8_t access, uint8_t sizes = kAnySize) {
        return {BreakKind::kMemory, first, last, access, sizes};
    }
    static Breakpoint io(uint32_t first, uint32_t last, uint8_t access) {
        return {BreakKind::kIo, first, last, access};
    }
    static Breakpoint vector(unsigned first, unsigned last) { return {BreakKind::kVector, first, last}; }
    // Whether the fields make sense for the kind: an address range within 24 bits
    // (within kIoArea for kIo), first <= last, vectors 0-255, some access and size.
    bool valid() const;
};

enum class StopReason : uint8_t {
    kNone,        // never stopped
    kPause,       // a pause command or request
    kStep,        // a step into, over or out completed
    kRunTo,       // run to address arrived
    kBreakpoint,  // a breakpoint was set off: `breakpoint` says which
};

struct Stop {
    StopReason reason = StopReason::kNone;
    int breakpoint = -1;  // the breakpoint's id
    BreakKind kind = BreakKind::kExecution;
    uint32_t pc = 0;  // where the machine stands
    // A memory or I/O breakpoint's access.
    uint32_t address = 0;
    uint32_t value = 0;
    uint8_t size = 0;
    bool write = false;
    // A vector breakpoint's vector.
    unsigned vector = 0;
    // The scanline of the frame the machine stopped in.
    uint32_t line = 0;
};

// GDB's numbering of the m68k registers, then the two stack pointers.
enum class Register : uint8_t {
    kD0 = 0,
    kA0 = 8,
    kA7 = 15,
    kSr = 16,
    kPc = 17,
    kUsp = 18,
    kSsp = 19,
};
inline constexpr int kRegisterCount = 20;

struct Registers {
    uint32_t d[8] = {};
    uint32_t a[8] = {};  // a[7] is the active stack pointer
    uint32_t pc = 0;
    uint16_t sr = 0;
    uint32_t usp = 0;
    uint32_t ssp = 0;
    uint32_t get(Register r) const;
};

struct TraceOptions {
    std::filesystem::path file;
    // Bus access lines: none, the I/O registers' (kIoRegisters), or every access.
    enum class Bus : uint8_t { kNone, kIo, kAll } bus = Bus::kNone;
    // The trace starts at the instruction at this address (first line), else at once.
    std::optional<uint32_t> start_at;
    // It ends when the PC reaches this address after it started (that instruction
    // is not traced).
    std::optional<uint32_t> stop_at;
    // It ends after this many instructions (0: no limit).
    uint64_t limit = 0;
    // The bus access lines kept: the accesses that touch this range (of those `bus`
    // asks for).
    IoRange bus_range{0, kAddressMask};
    // Only the steps that made an access line are written, each with its accesses:
    // a device's trace, the instructions that reached its registers. `limit` then
    // counts those steps.
    bool accesses_only = false;
};
// The devices' registers, the bus accesses TraceOptions::Bus::kIo writes out.
inline constexpr IoRange kIoRegisters{0xE80000, 0xEFFFFF};

// An instruction as a listing shows it: its words and its text with the call comment.
struct Line {
    uint32_t address = 0;
    int words = 1;
    std::array<uint16_t, m68k::Disassembly::kMaxWords> word{};
    std::string_view text() const { return {text_.data(), length_}; }

private:
    friend class mivoda::Debugger;
    std::array<char, m68k::Disassembly::kMaxText + 32> text_{};
    size_t length_ = 0;
};

}  // namespace debug

class Debugger final : private RunProbe, private BusObserver {
public:
    explicit Debugger(Machine& machine);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // ---- The frame loop (Machine::run_frame) ----
    // Whether frames go through the debugger.
    bool engaged() const { return engaged_ || pause_requested_.load(std::memory_order_relaxed); }
    // One frame, or what is left of it, through the scheduler's stepping run, until
    // its end or a stop; nothing while paused.
    void run_frame();

    // ---- Run control ----
    bool paused() const { return paused_; }
    // Why and where the machine last stopped.
    const debug::Stop& stop() const { return stop_; }
    // Counts the stops: a front end that waits for one compares it.
    uint64_t stop_count() const { return stop_count_; }
    // Stops the machine where it stands (between two steps).
    void pause();
    // Any thread: the machine stops before its next instruction when frames go
    // through the debugger, else before the next frame.
    void request_pause() { pause_requested_.store(true, std::memory_order_relaxed); }
    // Continue: the machine runs until a breakpoint or a pause.
    void resume();
    void step_into();
    void step_over();
    void step_out();
    void run_to(uint32_t address);
    // Forgets where a stepping frame stood, without stopping anything else: the
    // machine's state was replaced between frames (a save state loaded).
    void after_load();

    // ---- Breakpoints ----
    static constexpr int kMaxBreakpoints = 64;
    // The new breakpoint's id (0 .. kMaxBreakpoints - 1); -1 when it is not valid
    // or all are taken.
    int add_breakpoint(const debug::Breakpoint& breakpoint);
    bool remove_breakpoint(int id);
    bool enable_breakpoint(int id, bool enabled);
    void clear_breakpoints();
    // Nothing for an id not in use.
    const debug::Breakpoint* breakpoint(int id) const;
    // How often it stopped the machine.
    uint32_t hits(int id) const;

    // ---- Registers and memory ----
    debug::Registers registers() const;
    // A write to PC re-selects the fetch region; to SR exchanges the stack pointers
    // when it changes the supervisor bit, as the CPU does.
    void set_register(debug::Register r, uint32_t value);
    // A byte as the CPU would read it, without setting off a breakpoint. A device's
    // register is read through the device, as the CPU reads it (reading some of them
    // has effects: the floppy controller's data, the MFP's status). False where the
    // CPU would take a bus error.
    bool read_memory(uint32_t address, uint8_t& value);
    // A byte written as the CPU would write it; false where that is a bus error (the
    // ROMs are read-only).
    bool write_memory(uint32_t address, uint8_t value);
    // Whether `address` is a device's register rather than memory (RAM, VRAM, SRAM, ROM).
    static bool is_device_register(uint32_t address);
    // The instruction at `address` with its call comment: a DOS call by its opcode;
    // an IOCS call by D0 at the PC, elsewhere by a MOVEQ #n,D0 just before.
    debug::Line line_at(uint32_t address);

    // ---- Trace ----
    // False, with the reason in `error`, when the file cannot be created.
    bool start_trace(const debug::TraceOptions& options, std::string* error = nullptr);
    // Ends the trace; false when the file could not be written whole.
    bool stop_trace(std::string* error = nullptr);
    bool tracing() const { return trace_on_; }
    // Lines written by the trace under way or the last one.
    uint64_t trace_lines() const { return trace_.lines(); }
    // Instructions traced so far.
    uint64_t traced_instructions() const { return traced_; }

private:
    enum class StepMode : uint8_t { kNone, kInto, kOver, kOut, kRunTo };

    // RunProbe
    bool before_instruction() override;
    bool after_step(bool interrupt) override;
    // BusObserver
    void cpu_access(uint32_t address, uint8_t size, bool write, uint32_t value) override;

    // Takes a pause request from another thread, if one is there.
    bool pause_asked();
    // Stops the run here; returns false for the probe.
    bool halt_run(const debug::Stop& stop);
    void set_going(StepMode mode);
    bool step_finished(bool interrupt);
    bool vector_hit();
    // The compact lists the probe and the observer scan, and the bus's observation,
    // after a change of the breakpoints or the trace.
    void rebuild();
    void update_engaged();
    TraceRegisters trace_registers() const;
    void trace_step(bool interrupt);
    void end_trace();
    uint16_t peek_word(uint32_t address);

    Machine& m_;
    m68k::Disassembler disassembler_;

    struct Slot {
        debug::Breakpoint breakpoint;
        bool used = false;
        uint32_t hits = 0;
    };
    std::array<Slot, kMaxBreakpoints> slots_{};
    // The enabled breakpoints by kind, as slot ids.
    std::array<int, kMaxBreakpoints> execution_{}, watches_{}, vectors_{};
    int execution_count_ = 0, watch_count_ = 0, vector_count_ = 0;

    bool engaged_ = false;
    bool paused_ = false;
    std::atomic<bool> pause_requested_{false};
    debug::Stop stop_;
    uint64_t stop_count_ = 0;

    // The step under way and where it began.
    StepMode mode_ = StepMode::kNone;
    uint32_t step_pc_ = 0, step_sp_ = 0, step_return_ = 0, run_to_ = 0;
    bool step_supervisor_ = false;
    bool step_call_ = false;       // step over: the instruction is a call
    bool step_returning_ = false;  // step over: the call ran, waiting for its return
    // After a stop the first instruction runs past its own breakpoint.
    bool skip_armed_ = false;
    uint32_t skip_pc_ = 0;

    // The instruction being run, as before_instruction found it.
    uint32_t unit_pc_ = 0, unit_sp_ = 0;
    uint16_t unit_opcode_ = 0;
    bool unit_supervisor_ = false;
    uint32_t exceptions_seen_ = 0;
    // A memory or I/O breakpoint set off by the instruction under way.
    bool watch_hit_ = false;
    debug::Stop watch_stop_;
    // Inside the stepping run: the bus's reports are the CPU's.
    bool running_ = false;

    // The trace.
    TraceWriter trace_;
    debug::TraceOptions trace_options_;
    bool trace_on_ = false;       // asked for, not ended
    bool trace_started_ = false;  // its start address was reached
    uint64_t traced_ = 0;
    TraceRegisters trace_before_;
    debug::Line trace_line_;
};

}  // namespace mivoda
