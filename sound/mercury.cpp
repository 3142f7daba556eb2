#include "sound/mercury.h"

#include "core/machine.h"

namespace mivoda {

void Mercury::reset() {}

uint8_t Mercury::read(uint32_t address) { return 0; }

void Mercury::write(uint32_t address, uint8_t value) {}

void Mercury::tick(uint32_t t) {}

void Mercury::generate(StereoFrame* out, uint32_t n) {}

}  // namespace mivoda
