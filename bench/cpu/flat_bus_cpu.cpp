// The core compiled once for the benchmark's flat bus.
#include "cpu/cpu_impl.h"
#include "flat_bus.h"

namespace mivoda {
template class Cpu<bench::FlatBus>;
}  // namespace mivoda
