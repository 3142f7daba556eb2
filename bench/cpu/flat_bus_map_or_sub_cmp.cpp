// The opcode map's lines 1000, 1001, 1011, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::or_sub_cmp(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
