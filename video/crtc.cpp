#include "video/crtc.h"

#include "core/machine.h"

namespace mivoda {

void Crtc::reset() {}

uint8_t Crtc::read(uint32_t address) { return 0; }

void Crtc::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
