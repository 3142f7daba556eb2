#include "devices/fdc.h"

#include "core/machine.h"

namespace mivoda {

void Fdc::reset() {}

uint8_t Fdc::read(uint32_t address) { return 0; }

void Fdc::write(uint32_t address, uint8_t value) {}

void Fdc::disk_change_countdown() {}

bool Fdc::dma_request() const { return false; }

void Fdc::terminal_count() {}

}  // namespace mivoda
