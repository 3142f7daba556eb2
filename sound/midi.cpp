#include "sound/midi.h"

#include "core/machine.h"

namespace mivoda {

void Midi::reset() {}

uint8_t Midi::read(uint32_t address) { return 0; }

void Midi::write(uint32_t address, uint8_t value) {}

void Midi::timer_tick(uint32_t t) {}

}  // namespace mivoda
