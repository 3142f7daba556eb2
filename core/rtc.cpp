/*
 * Reads return 0 at every address; writes and reset change nothing.
 */
#include "core/rtc.h"

#include "core/machine.h"

namespace mivoda {

void Rtc::reset() {}

uint8_t Rtc::read(uint32_t address) { return 0; }

void Rtc::write(uint32_t address, uint8_t value) {}

}  // namespace mivoda
