// The opcode map's line 1110, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::shifts(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
