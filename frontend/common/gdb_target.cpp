/*
 * Turns the GDB server's calls into calls on the machine's debugger. Points go through a table
 * that pairs each inserted one with the id the debugger gave it, so that it can be removed later
 * and recognised when it stops the machine. Running is a handshake: a resume or an interrupt notes
 * the debugger's stop count and starts waiting, and a stop is reported once, when the machine is
 * paused and the count has changed. The debugger is held by reference and used even in the
 * destructor, so it must outlive this object.
 */
#include "frontend/common/gdb_target.h"

#include <algorithm>

#include "machine/debugger.h"

namespace mivoda {

using gdb::PointType;

namespace {

// GDB's register numbers are the debugger's for d0-d7, a0-a7, the status register
// (GDB's ps) and pc.
static_assert(int(debug::Register::kD0) == gdb::kD0 && int(debug::Register::kA0) == gdb::kA0);
static_assert(int(debug::Register::kA7) == gdb::kSp && int(debug::Register::kSr) == gdb::kPs);
static_assert(int(debug::Register::kPc) == gdb::kPc);

bool is_watch(PointType type) {
    return type == PointType::kWrite || type == PointType::kRead || type == PointType::kAccess;
}

}  // namespace

// Takes out only the points in this table; breakpoints set through the debugger by others stay.
GdbMachineTarget::~GdbMachineTarget() {
    for (Point& p : points_)
        if (p.id >= 0) debugger_.remove_breakpoint(p.id);
}

uint32_t GdbMachineTarget::read_register(int number) {
    if (number < 0 || number >= gdb::kRegisterCount) return 0;
    return debugger_.registers().get(debug::Register(number));
}

void GdbMachineTarget::write_register(int number, uint32_t value) {
    if (number < 0 || number >= gdb::kRegisterCount) return;
    debugger_.set_register(debug::Register(number), value);
}

bool GdbMachineTarget::read_memory(uint32_t address, uint8_t& value) {
    // The bus has 24 address lines: higher addresses are refused, not wrapped, so
    // that GDB's view of memory matches the addresses it names.
    if (address > debug::kAddressMask) return false;
    return debugger_.read_memory(address, value);
}

bool GdbMachineTarget::write_memory(uint32_t address, uint8_t value) {
    if (address > debug::kAddressMask) return false;
    return debugger_.write_memory(address, value);
}

bool GdbMachineTarget::insert_point(PointType type, uint32_t address, uint32_t length) {
    if (address > debug::kAddressMask) return false;
    debug::Breakpoint b = debug::Breakpoint::execution(address);
    if (is_watch(type)) {
        const uint32_t last = address + std::max<uint32_t>(length, 1) - 1;
        // A huge length can wrap past 32 bits: address 0xFFFFFF with length 0xFFFFFFFF gives
        // 0xFFFFFD, which the mask alone would accept, hence the comparison with `address`.
        if (last < address || last > debug::kAddressMask) return false;
        const uint8_t access = type == PointType::kWrite  ? debug::kWrite
                               : type == PointType::kRead ? debug::kRead
                                                          : debug::kRead | debug::kWrite;
        b = debug::Breakpoint::memory(address, last, access);
    }
    for (Point& p : points_) {
        if (p.id >= 0) continue;
        // The slot is filled only once the debugger has accepted the breakpoint, so a refusal
        // leaves it free.
        const int id = debugger_.add_breakpoint(b);
        if (id < 0) return false;
        p = Point{type, address, length, id};
        return true;
    }
    return false;
}

// Type, address and length must all match the insertion. A point inserted twice holds two slots,
// and each removal frees one.
bool GdbMachineTarget::remove_point(PointType type, uint32_t address, uint32_t length) {
    for (Point& p : points_) {
        if (p.id < 0 || p.type != type || p.address != address || p.length != length) continue;
        debugger_.remove_breakpoint(p.id);
        p = Point{};
        return true;
    }
    return false;
}

const GdbMachineTarget::Point* GdbMachineTarget::point_of(int breakpoint) const {
    for (const Point& p : points_)
        if (p.id >= 0 && p.id == breakpoint) return &p;
    return nullptr;
}

void GdbMachineTarget::resume(bool step) {
    // Read before the debugger is let go, so that a stop made during the call below still differs
    // from the noted count.
    stops_at_resume_ = debugger_.stop_count();
    waiting_ = true;
    if (step)
        debugger_.step_into();
    else
        debugger_.resume();
}

void GdbMachineTarget::interrupt() {
    // Between frames: the machine stops where it stands at once.
    stops_at_resume_ = debugger_.paused() ? debugger_.stop_count() - 1 : debugger_.stop_count();
    waiting_ = true;
    debugger_.pause();
}

std::optional<gdb::Stop> GdbMachineTarget::stopped() {
    if (!waiting_ || !debugger_.paused() || debugger_.stop_count() == stops_at_resume_) return std::nullopt;
    // Cleared so that the same stop is not reported again at the next poll.
    waiting_ = false;
    const debug::Stop& s = debugger_.stop();
    gdb::Stop stop;
    switch (s.reason) {
    case debug::StopReason::kPause: stop.signal = gdb::kSigInt; break;
    case debug::StopReason::kBreakpoint:
        // A point of GDB's says which; another (the desktop's, a vector's) is a trap.
        if (const Point* p = point_of(s.breakpoint)) {
            stop.point = p->type;
            if (is_watch(p->type)) {
                // An access may begin below the range: one at 0x1000 that reaches a watch starting
                // at 0x1002 is reported as 0x1002.
                stop.reason = gdb::Stop::Reason::kWatchpoint;
                // The first byte of the watched range the access touched.
                stop.address = std::max(s.address, p->address);
            } else {
                stop.reason = gdb::Stop::Reason::kBreakpoint;
            }
        }
        break;
    default: break;  // a step done, run to: a trap
    }
    return stop;
}

void GdbMachineTarget::detach() {
    waiting_ = false;
    debugger_.resume();
}

void GdbMachineTarget::kill() {
    waiting_ = false;
    kill_requested_ = true;
    debugger_.resume();
}

}  // namespace mivoda
