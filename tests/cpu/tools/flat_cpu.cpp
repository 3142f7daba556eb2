// The core compiled once for the flat test memory.
#include "cpu/cpu_impl.h"
#include "cpu/flat_memory.h"

namespace mivoda {
template class Cpu<test::FlatMemory>;
}  // namespace mivoda
