// The machine's CPU: the core compiled once for the machine's bus. The opcode map's
// parts are compiled for it in units the build generates (cpu/opcode_map.cmake).
#include "cpu/cpu_impl.h"

namespace mivoda {
template class Cpu<Bus>;
}  // namespace mivoda
