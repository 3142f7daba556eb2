// RP5C15 real-time clock (E8A000), a read-only view of the host's local time.
#pragma once

#include <cstdint>

namespace mivoda {

class HostClock;

// Bank 0 only: register r at E8A001 + 2r, repeating every 32 bytes through the page.
// Every read of a time register asks the host for its local time, so the guest
// always sees the host clock and can neither set it nor use the alarm or timer.
class Rtc {
public:
    explicit Rtc(HostClock& clock) : clock_(clock) {}

    void reset();  // rtc_reset: sets the MODE, TEST and RESET registers
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);  // ignored: the clock is the host's

private:
    HostClock& clock_;
    uint8_t mode_ = 0;           // register 13
    uint8_t test_ = 0;           // register 14
    uint8_t reset_control_ = 0;  // register 15
};

}  // namespace mivoda
