#include "devices/mfp.h"

#include "core/machine.h"

namespace mivoda {

void Mfp::reset() {}

uint8_t Mfp::read(uint32_t address) { return 0; }

void Mfp::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
