#include "video/gvram.h"

#include "core/machine.h"

namespace mivoda {

void Gvram::reset() {}

uint8_t Gvram::read(uint32_t address) { return store_[(address ^ 1) & (kSize - 1)]; }

void Gvram::write(uint32_t address, uint8_t value) { store_[(address ^ 1) & (kSize - 1)] = value; }

}  // namespace mivoda
