// The opcode map's lines 0001, 0010, 0011, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::moves(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
