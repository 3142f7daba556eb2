// The opcode map's lines 0001, 0010, 0011, compiled for the benchmark's flat bus.
#include "cpu/opcode_map.h"
#include "flat_bus.h"

namespace mivoda::m68k {
template void OpcodeMap<bench::FlatBus>::moves(OpcodeTable<bench::FlatBus>&);
}  // namespace mivoda::m68k
