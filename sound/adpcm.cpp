#include "sound/adpcm.h"

#include "core/machine.h"

namespace mivoda {

void Adpcm::reset() {}

uint8_t Adpcm::read(uint32_t address) { return 0; }

void Adpcm::write(uint32_t address, uint8_t value) {}

void Adpcm::tick(uint32_t t) {}

void Adpcm::generate(StereoFrame* out, uint32_t n) {}

}  // namespace mivoda
