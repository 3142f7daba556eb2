// The opcode map's lines 0101, 0110, 0111, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::quick_and_branches(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
