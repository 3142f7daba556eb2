// RP5C15 real-time clock (E8A000), a read-only view of the host's local time.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Rtc {
public:
    explicit Rtc(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
