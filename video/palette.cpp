#include "video/palette.h"

#include "core/machine.h"

namespace mivoda {

void Palette::reset() {}

uint8_t Palette::read(uint32_t address) { return 0; }

void Palette::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
