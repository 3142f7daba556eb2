// The opcode map's lines 1100, 1101, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::and_add(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
