/*
 * Serves byte reads from the swapped store by bus address.
 */
#include "core/sram.h"

#include "core/machine.h"

namespace mivoda {

uint8_t Sram::read(uint32_t address) {
    // ED0000 gives store_[1]; ED4000 is past kSize, so 0xFF.
    uint32_t offset = (address ^ 1) & 0xFFFF;
    return offset < kSize ? store_[offset] : 0xFF;
}

void Sram::write(uint32_t address, uint8_t value) {}

void Sram::load() {}

void Sram::save() {}

void Sram::check() {}

}  // namespace mivoda
