#include "sound/opm.h"

#include "core/machine.h"

namespace mivoda {

void Opm::reset() {}

uint8_t Opm::read(uint32_t address) { return 0; }

void Opm::write(uint32_t address, uint8_t value) {}

void Opm::timer_tick(uint32_t t) {}

void Opm::generate(StereoFrame* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = StereoFrame{};
}

}  // namespace mivoda
