// The names of Human68k's DOS calls and of the IOCS calls, and the comments the
// debugger's listings and traces put beside the instructions that make them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "machine/system_calls.h"

namespace mivoda {
namespace {

struct Annotation {
    uint16_t opcode;
    std::optional<uint8_t> iocs;
    const char* comment;
};
const Annotation kAnnotations[] = {
    {0xFF09, std::nullopt, "; DOS _PRINT"},
    {0xFF00, std::nullopt, "; DOS _EXIT"},
    {0xFF4B, std::nullopt, "; DOS _EXEC"},
    {0xFF80, std::nullopt, "; DOS _SETPDB"},
    {0xFF50, std::nullopt, "; DOS _SETPDB"},  // Human68k 2's number for the same call
    {0xFF7F, std::nullopt, "; DOS _S_PROCESS"},
    {0xFFF5, std::nullopt, "; DOS _INDOSFLG"},
    {0xFFFF, std::nullopt, "; DOS _CHANGE_PR"},
    {0xFF14, std::nullopt, "; DOS $ff14"},  // a number that names no call
    {0x4E4F, uint8_t{0x21}, "; IOCS _B_PRINT"},
    {0x4E4F, uint8_t{0x00}, "; IOCS _B_KEYINP"},
    {0x4E4F, uint8_t{0x10}, "; IOCS _CRTMOD"},
    {0x4E4F, uint8_t{0xB6}, "; IOCS _PSET"},
    {0x4E4F, uint8_t{0xFF}, "; IOCS _ABORTJOB"},
    {0x4E4F, uint8_t{0x36}, "; IOCS $36"},
    {0x4E4F, std::nullopt, ""},   // no number known: no comment
    {0x4E4E, uint8_t{0x21}, ""},  // TRAP #14 is no IOCS call
    {0xFE00, std::nullopt, ""},   // line F, but not a DOS call
    {0x4E75, std::nullopt, ""},
};

TEST(SystemCalls, InstructionsAreAnnotatedWithTheirCalls) {
    for (const Annotation& a : kAnnotations) {
        SCOPED_TRACE(a.comment);
        char out[kAnnotationSize];
        const size_t n = annotate_call(a.opcode, a.iocs, out);
        EXPECT_EQ(std::string(out, n), a.comment);
    }
}

TEST(SystemCalls, TheIocsNumberComesFromMoveqToD0) {
    EXPECT_EQ(moveq_to_d0(0x7021), std::optional<uint8_t>(0x21));
    EXPECT_EQ(moveq_to_d0(0x70FF), std::optional<uint8_t>(0xFF));
    EXPECT_EQ(moveq_to_d0(0x7221), std::nullopt);  // MOVEQ to D1
    EXPECT_EQ(moveq_to_d0(0x7121), std::nullopt);  // bit 8 set: not MOVEQ
    EXPECT_EQ(moveq_to_d0(0x4E4F), std::nullopt);
}

// Every name is a call's: an underscore, then capitals, digits and underscores;
// and no two calls of one table share a name, except the DOS calls' two numbers.
TEST(SystemCalls, NamesAreWellFormedAndDistinct) {
    auto well_formed = [](std::string_view name) {
        if (name.size() < 2 || name[0] != '_') return false;
        for (char c : name.substr(1))
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
        return true;
    };
    std::set<std::string_view> iocs, dos;
    for (int n = 0; n < 256; ++n) {
        const std::string_view i = iocs_call_name(uint8_t(n));
        if (!i.empty()) {
            EXPECT_TRUE(well_formed(i)) << i;
            EXPECT_TRUE(iocs.insert(i).second) << i << " twice";
        }
        const std::string_view d = dos_call_name(uint16_t(0xFF00 + n));
        if (!d.empty() && !(n >= 0x50 && n < 0x80)) {
            EXPECT_TRUE(well_formed(d)) << d;
            EXPECT_TRUE(dos.insert(d).second) << d << " twice";
        }
        if (n >= 0x50 && n < 0x80) {
            EXPECT_EQ(d, dos_call_name(uint16_t(0xFF30 + n))) << n;
        }
    }
    EXPECT_EQ(dos_call_name(0x4E75), "");
}

}  // namespace
}  // namespace mivoda
