// The names of Human68k's DOS calls and of the IPL ROM's IOCS calls, for the
// comments a disassembly or a trace puts beside the instructions that make them.
//
// A DOS call is a line-F opcode, $FF00-$FFFF, whose low byte is the call number; an
// IOCS call is TRAP #15 with its number in the low byte of D0, set just before by
// MOVEQ #n,D0 as a rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivoda {

// The DOS call an opcode makes ("_PRINT" for $FF09); empty for any other opcode and
// for the numbers that name no call.
std::string_view dos_call_name(uint16_t opcode);
// The IOCS call of number `number` ("_B_PRINT" for $21); empty for the numbers that
// name no call.
std::string_view iocs_call_name(uint8_t number);

// The IOCS call number MOVEQ #n,D0 sets, when `opcode` is that instruction.
std::optional<uint8_t> moveq_to_d0(uint16_t opcode);
inline constexpr uint16_t kTrap15 = 0x4E4F;

// The comment for the instruction `opcode` ("; DOS _PRINT", "; IOCS _B_PRINT", "; IOCS
// $36" for a number with no name), written into `out` (at least kAnnotationSize
// bytes); returns its length, 0 when there is none. `iocs_number` is the call number
// a TRAP #15 makes: from the MOVEQ before it in a listing, from D0 when the machine
// stands at it.
inline constexpr size_t kAnnotationSize = 24;
size_t annotate_call(uint16_t opcode, std::optional<uint8_t> iocs_number, char* out);

}  // namespace mivoda
