// The opcode map's lines 1100, 1101, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::and_add(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
