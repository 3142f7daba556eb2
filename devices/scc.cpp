#include "devices/scc.h"

#include "core/machine.h"

namespace mivoda {

void Scc::reset() {}

uint8_t Scc::read(uint32_t address) { return 0; }

void Scc::write(uint32_t address, uint8_t value) {}

void Scc::scc_poll() {}

}  // namespace mivoda
