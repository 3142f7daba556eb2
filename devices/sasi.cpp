#include "devices/sasi.h"

#include "core/machine.h"

namespace mivoda {

void Sasi::reset() {}

uint8_t Sasi::read(uint32_t address) { return 0; }

void Sasi::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
