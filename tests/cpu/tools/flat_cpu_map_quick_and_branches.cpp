// The opcode map's lines 0101, 0110, 0111, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::quick_and_branches(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
