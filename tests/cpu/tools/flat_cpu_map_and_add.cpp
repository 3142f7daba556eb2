// The opcode map's lines 1100, 1101, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::and_add(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
