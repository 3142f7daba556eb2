// The emulated machine's one clock: time since start-up in 100 ns units (a 10 MHz
// cycle), the unit every device keeps time in, so the three CPU clock modes share
// it. It advances by the cycles the CPU actually runs: the frame scheduler opens a
// scanline with `begin_line` and closes it with `end_line`; between the two, `now()`
// adds what the CPU has run of the line so far, so a device that looks at the time
// from a register access sees the instant of that access.
#pragma once

#include <cstdint>

#include "core/cpu_context.h"

namespace mivoda {

class Clock {
public:
    // 100 ns units in a second.
    static constexpr uint64_t kUnitsPerSecond = 10'000'000;
    // The CPU clock the unit is counted in, in MHz.
    static constexpr uint32_t kUnitMhz = 10;
    // The CPU clocks of the faster clock modes, in MHz.
    static constexpr uint32_t kMhz16 = 16, kMhz24 = 24;

    explicit Clock(const CpuContext& cpu) : cpu_(cpu) {}

    // 100 ns units since start-up, up to the instruction the CPU is running.
    uint64_t now() const { return in_line_ ? time_ + units_of(line_cycles_run()) : time_; }
    // The time the current scanline began (between frames: the end of the last one).
    uint64_t line_start() const { return time_; }
    // The start of the scanline being run or, between the CPU's run and the next line
    // (while the devices tick), of the one just run.
    uint64_t current_line_start() const { return in_line_ ? time_ : last_line_start_; }
    // CPU cycles run since start-up, up to the instruction the CPU is running.
    uint64_t cycles_run() const { return cycles_ + uint64_t(int64_t(line_cycles_run())); }
    // CPU cycles run in the current scanline so far.
    int32_t line_cycles_run() const { return in_line_ ? line_budget_ - (cpu_.cycles + cpu_.parked_cycles) : 0; }

    // A scanline begins: the CPU has been given its budget for the line (with what
    // the last line overran already taken from it) and runs at `mhz`.
    void begin_line(uint32_t mhz) {
        mhz_ = mhz ? mhz : kUnitMhz;
        line_budget_ = cpu_.cycles + cpu_.parked_cycles;
        in_line_ = true;
    }
    // The scanline ends: the cycles the CPU ran in it become emulated time. Returns
    // the line's length in 100 ns units.
    uint32_t end_line() {
        const int32_t ran = line_cycles_run();
        in_line_ = false;
        last_line_start_ = time_;
        cycles_ += uint64_t(int64_t(ran));
        if (mhz_ == kUnitMhz) {  // a cycle is a unit
            time_ += uint32_t(ran);
            return uint32_t(ran);
        }
        // The remainder of the division carries, so 16 and 24 MHz lose nothing.
        const uint32_t scaled = kUnitMhz * uint32_t(ran) + remainder_;
        const uint32_t units = divide_by_mhz(scaled);
        remainder_ = scaled - units * mhz_;
        time_ += units;
        return units;
    }

    // Whether the CPU is running a scanline (between begin_line and end_line).
    bool in_line() const { return in_line_; }
    // The CPU cycles in `units` of device time at the CPU's current clock.
    uint64_t cpu_cycles(uint64_t units) const { return units * mhz_ / kUnitMhz; }

    // A scanline that will not be finished: the machine's state was replaced while a
    // debugger held it stopped inside the line. The time stands where the state put it.
    void abandon_line() { in_line_ = false; }

    // Sets the time between lines (a test's starting point).
    void set_now(uint64_t units) { time_ = units; }

    // A machine reset leaves the time running: it is the machine's, not the program's.

    // Save state (taken between frames): the time. The cycle count since start-up
    // is this run's, and the part of a unit carried is below the clock's resolution.
    template <class S>
    void serialize(S& s) {
        s.io(time_);
    }

private:
    uint64_t units_of(int32_t cycles) const { return divide_by_mhz(kUnitMhz * uint32_t(cycles) + remainder_); }
    // x / mhz_: for the three clock modes' rates the divisor is a constant, which the
    // compiler turns into a multiplication (this runs every scanline).
    uint32_t divide_by_mhz(uint32_t x) const {
        switch (mhz_) {
        case kUnitMhz: return x / kUnitMhz;
        case kMhz16: return x / kMhz16;
        case kMhz24: return x / kMhz24;
        default: return x / mhz_;
        }
    }

    const CpuContext& cpu_;
    uint64_t time_ = 0;  // 100 ns units at the start of the line
    uint64_t last_line_start_ = 0;
    uint64_t cycles_ = 0;     // CPU cycles run before this line
    uint32_t remainder_ = 0;  // tenths of a CPU cycle not yet a whole unit, times mhz
    int32_t line_budget_ = 0;
    uint32_t mhz_ = kUnitMhz;
    bool in_line_ = false;
};

}  // namespace mivoda
