#include "devices/ppi.h"

#include "core/machine.h"

namespace mivoda {

void Ppi::reset() {}

uint8_t Ppi::read(uint32_t address) { return 0; }

void Ppi::write(uint32_t address, uint8_t value) {}

void Ppi::joystick_poll() {}

}  // namespace mivoda
