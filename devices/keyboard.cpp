#include "devices/keyboard.h"

#include "core/machine.h"

namespace mivoda {

void Keyboard::key_deliver() {}

}  // namespace mivoda
