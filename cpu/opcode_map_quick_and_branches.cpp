// The opcode map's lines 0101, 0110, 0111, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::quick_and_branches(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
