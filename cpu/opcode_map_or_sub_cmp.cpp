// The opcode map's lines 1000, 1001, 1011, compiled for the machine's bus.
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<Bus>::or_sub_cmp(OpcodeTable<Bus>&);
}  // namespace mivoda::m68k
