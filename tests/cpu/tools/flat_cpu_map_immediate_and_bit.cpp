// The opcode map's line 0000, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::immediate_and_bit(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
