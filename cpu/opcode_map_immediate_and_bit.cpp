// The opcode map's line 0000, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::immediate_and_bit(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
