#include "devices/dmac.h"

#include "core/machine.h"

namespace mivoda {

void Dmac::reset() {}

uint8_t Dmac::read(uint32_t address) { return 0; }

void Dmac::write(uint32_t address, uint8_t value) {}

void Dmac::dmac_step(int32_t units) {}

void Dmac::dmac_mercury_step(int32_t units) {}

void Dmac::dmac_adpcm_step() {}

}  // namespace mivoda
