// MC68901 MFP (E88000): GPIP, interrupt channels, timers, USART.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Mfp {
public:
    explicit Mfp(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
