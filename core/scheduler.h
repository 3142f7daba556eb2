// The frame scheduler: one call emulates one video frame, scanline by scanline,
// and the host-side frame pacing, frame skip and speed display around it.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Scheduler {
public:
    explicit Scheduler(Machine& machine) : machine_(machine) {}

    void run_frame();

    uint32_t current_line = 0;        // scanline being emulated; the MFP reads it
    int32_t CurrentOutputLine = -1;   // output line for the compositor
    int32_t line_cycles = 0;          // CPU cycles per line at the current clock mode

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
