// The core compiled once for the flat test memory; the opcode map's parts are
// compiled for it in units the build generates (tests/cpu/tools.cmake).
#include "cpu/cpu_impl.h"
#include "cpu/flat_memory.h"

namespace mivoda {
template class Cpu<test::FlatMemory>;
}  // namespace mivoda
