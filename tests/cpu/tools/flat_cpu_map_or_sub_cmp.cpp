// The opcode map's lines 1000, 1001, 1011, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::or_sub_cmp(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
