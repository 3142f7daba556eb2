// A device's trace: only the instructions that reached the device's registers, each
// with its accesses to them, on the debugger's test program (tests/programs/ipl_debug.S).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/debugger.h"
#include "machine/machine.h"
#include "support/debug_program.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using namespace test::debug_program;

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(DebuggerDeviceTrace, OnlyTheStepsThatReachTheRangeAreWritten) {
    // The loop reads GPIP (E88001) once a round and writes main memory at 0x3010;
    // Timer C's handler, interrupting it, touches memory only.
    struct Case {
        const char* name;
        IoRange range;
        debug::TraceOptions::Bus bus;
        const char* address;  // the one instruction expected, or none
        const char* access;
    } cases[] = {
        {"MFP registers", io_map::kMfp, debug::TraceOptions::Bus::kIo, "fe011c", "          r.b e88001"},
        {"a RAM word", {0x3010, 0x3011}, debug::TraceOptions::Bus::kAll, nullptr, "          "},
        {"DMAC registers", io_map::kDmac, debug::TraceOptions::Bus::kIo, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        install(dir.path());
        test::RecordingHost rec;
        Host host{rec, rec, rec, rec, rec, rec, rec, rec, rec, rec};
        Machine m(host, dir.path());
        m.load_configuration();
        ASSERT_TRUE(m.start());
        debug::TraceOptions o;
        o.file = dir / "device.txt";
        o.start_at = kLoop;
        o.bus = c.bus;
        o.bus_range = c.range;
        o.accesses_only = true;
        o.limit = 6;
        ASSERT_TRUE(m.debugger.start_trace(o));
        for (int f = 0; f < 3; ++f) m.run_frame();
        m.debugger.stop_trace();
        const std::vector<std::string> lines = lines_of(o.file);
        if (!c.access) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // Instruction lines alternate with one access line each.
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(m.debugger.traced_instructions(), 6u) << "the limit counts the steps written";
        for (size_t i = 0; i < lines.size(); i += 2) {
            if (c.address) {
                EXPECT_EQ(lines[i].substr(0, 6), c.address) << lines[i];
            } else {
                // Both the loop's read and its write of the word.
                const std::string at = lines[i].substr(0, 6);
                EXPECT_TRUE(at == "fe0112" || at == "fe0118") << lines[i];
            }
            EXPECT_EQ(lines[i + 1].compare(0, std::string(c.access).size(), c.access), 0) << lines[i + 1];
            EXPECT_NE(lines[i + 1].find(c.address ? "e88001" : "003010"), std::string::npos) << lines[i + 1];
        }
    }
}

}  // namespace
}  // namespace mivoda
