#include "video/sprite.h"

#include "core/machine.h"

namespace mivoda {

void Sprite::reset() {}

uint8_t Sprite::read(uint32_t address) { return 0; }

void Sprite::write(uint32_t address, uint8_t value) {}

void Sprite::build_sprite_line(uint32_t raster) {}

}  // namespace mivoda
