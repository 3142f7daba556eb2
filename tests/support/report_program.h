// A guest that makes a device report in its first frame: an IPL ROM that gives the
// floppy controller an unimplemented command three times in a row, then leaves a
// marker in main memory and loops. The marker shows that the frame ran on past the
// reports; the three equal reports come to one message.
#pragma once

#include <cstdint>
#include <vector>

namespace mivoda::test {

inline constexpr const char* kReportedText = "Floppy disk controller: command 00h is not implemented.";
inline constexpr uint32_t kReportMarker = 0x1000;
inline constexpr uint32_t kReportMarkerValue = 0x4D41524B;  // "MARK"
inline constexpr uint32_t kReportProgramSsp = 0x2000;
inline constexpr uint32_t kReportProgramPc = 0xFF0010;

inline std::vector<uint16_t> report_program() {
    std::vector<uint16_t> code;
    for (int i = 0; i < 3; ++i) code.insert(code.end(), {0x13FC, 0x0000, 0x00E9, 0x4003});  // move.b #0,$E94003
    code.insert(code.end(), {0x23FC, 0x4D41, 0x524B, 0x0000, 0x1000});                      // move.l #"MARK",$1000
    code.push_back(0x60FE);                                                                 // bra.s *
    return code;
}

}  // namespace mivoda::test
