// MSM6258 ADPCM voice (E92000).
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

#include "sound/stereo_frame.h"

namespace mivoda {

class Machine;

class Adpcm {
public:
    explicit Adpcm(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Recomputes the sample rate from the OPM's CT1 output and the PPI's port C
    // divider bits; the PPI calls it whenever those bits change.
    void update_rate() {}

    // Advances the ADPCM sample clock by t (100 ns units).
    void tick(uint32_t t);

    // Adds n output frames to `out`, saturating.
    void generate(StereoFrame* out, uint32_t n);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
