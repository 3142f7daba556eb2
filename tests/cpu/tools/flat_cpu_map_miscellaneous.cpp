// The opcode map's line 0100, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::miscellaneous(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
