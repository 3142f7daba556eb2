#include "sound/mixer.h"

#include "core/machine.h"

namespace mivoda {

void Mixer::generate(uint32_t t) {}

void Mixer::service_buffer() {}

}  // namespace mivoda
