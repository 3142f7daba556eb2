// The opcode map's line 0100, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::miscellaneous(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
