// The opcode map's line 0100, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::miscellaneous(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
