// The core compiled once for the benchmark's flat bus; the opcode map's parts are
// compiled for it in units the build generates (bench/cpu/CMakeLists.txt).
#include "cpu/cpu_impl.h"
#include "flat_bus.h"

namespace mivoda {
template class Cpu<bench::FlatBus>;
}  // namespace mivoda
