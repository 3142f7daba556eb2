// YM2151 OPM FM synthesizer (E90000).
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Opm {
public:
    explicit Opm(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Advances the two OPM timers by t (100 ns units), once per scanline.
    void timer_tick(uint32_t t);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
