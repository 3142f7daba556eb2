// The machine's CPU: the core compiled once for the machine's bus. The opcode map's
// parts are compiled for it in cpu/opcode_map_*.cpp.
#include "cpu/cpu_impl.h"

namespace mivoda {
template class Cpu<Bus>;
}  // namespace mivoda
