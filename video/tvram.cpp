#include "video/tvram.h"

#include "core/machine.h"

namespace mivoda {

void Tvram::reset() {}

void Tvram::rebuild_text_cache_block(uint32_t block) {}

uint8_t Tvram::read(uint32_t address) { return store_[(address ^ 1) & (kSize - 1)]; }

void Tvram::write(uint32_t address, uint8_t value) { store_[(address ^ 1) & (kSize - 1)] = value; }

}  // namespace mivoda
