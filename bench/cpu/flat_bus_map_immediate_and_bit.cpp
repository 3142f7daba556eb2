// The opcode map's line 0000, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::immediate_and_bit(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
