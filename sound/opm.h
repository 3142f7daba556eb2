// YM2151 OPM FM synthesizer (E90000).
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

#include "sound/stereo_frame.h"

namespace mivoda {

class Machine;

class Opm {
public:
    explicit Opm(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The CT1 output (register 1B bit 6): selects the ADPCM's 8 MHz or 4 MHz clock.
    bool ct1() const { return false; }

    // Advances the two OPM timers by t (100 ns units), once per scanline.
    void timer_tick(uint32_t t);

    // Produces n output frames at `out`, storing them (the first generator).
    void generate(StereoFrame* out, uint32_t n);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
