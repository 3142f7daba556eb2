// Mercury unit PCM board (ECC000).
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

#include "sound/stereo_frame.h"

namespace mivoda {

class Machine;

class Mercury {
public:
    explicit Mercury(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Advances the Mercury unit sample clock by t (100 ns units).
    void tick(uint32_t t);

    // Adds n output frames to `out`, saturating.
    void generate(StereoFrame* out, uint32_t n);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
