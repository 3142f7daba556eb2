// The machine's CPU: the core compiled once for the machine's bus.
#include "cpu/cpu_impl.h"

namespace mivoda {
template class Cpu<Bus>;
}  // namespace mivoda
