// The opcode map's lines 0001, 0010, 0011, compiled for the flat test memory.
#include "cpu/flat_memory.h"
#include "cpu/opcode_map.h"

namespace mivoda::m68k {
template void OpcodeMap<test::FlatMemory>::moves(OpcodeTable<test::FlatMemory>&);
}  // namespace mivoda::m68k
