// The headless runner's debugger options: --break stops at the first breakpoint
// reached, writes the RAM dumps and the screenshot of that instant and one line of
// registers, and ends with status 0, or 3 when none was reached; --trace writes the
// instructions run. Last, a Human68k program of our own is stopped at a label, as a
// developer would stop theirs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/bus.h"
#include "support/debug_program.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::shell_quote;

using namespace test::debug_program;

// The register line: every register, lowercase hex, in this order.
const std::regex kRegisterLine(
    "pc=([0-9a-f]{8}) sr=([0-9a-f]{4})( d[0-7]=[0-9a-f]{8}){8}( a[0-7]=[0-9a-f]{8}){8} usp=[0-9a-f]{8} "
    "ssp=[0-9a-f]{8}\n");

// A register's value in the line.
uint32_t field(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=";
    const size_t at = (" " + line).find(key);  // the first field has no space before it
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : uint32_t(std::stoul(line.substr(at + key.size() - 1, 8), nullptr, 16));
}

class HeadlessDebug : public ::testing::Test {
protected:
    void SetUp() override { install(dir.path()); }
    int run(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr) {
        return test::run_headless("--dir " + shell_quote(dir.path().string()) + " " + arguments, out, err);
    }
    test::TempDir dir;
};

TEST_F(HeadlessDebug, BreakStopsAtTheFirstHitAndWritesThatInstant) {
    const auto dump = dir / "results.bin", shot = dir / "break.png";
    std::string out, err;
    ASSERT_EQ(run("--frames 50 --break 0x123456 --break " + shell_quote("$fe010a") + " --dump-ram 0x3000:16:" +
                      shell_quote(dump.string()) + " --screenshot " + shell_quote(shot.string()) + " --stats",
                  &out, &err),
              0)
        << err;
    // The register line, then the statistics, last as ever.
    const size_t stats = out.find("frames=");
    ASSERT_NE(stats, std::string::npos) << out;
    const std::string line = out.substr(0, stats);
    EXPECT_TRUE(std::regex_match(line, kRegisterLine)) << line;
    EXPECT_EQ(field(line, "pc"), kTrap0);
    EXPECT_EQ(field(line, "sr"), 0x2500u);
    EXPECT_EQ(field(line, "a7"), kStack);  // the supervisor's stack, empty in the loop
    EXPECT_EQ(field(line, "ssp"), kStack);
    EXPECT_EQ(field(line, "d0"), 2u);  // the subroutine's result
    EXPECT_EQ(out.compare(stats, 9, "frames=1 "), 0) << "the break comes in the first frame: " << out;
    // Memory as it stood: the loop's first round has not made its TRAP yet.
    const std::vector<uint8_t> results = test::read_file(dump);
    ASSERT_EQ(results.size(), 16u);
    EXPECT_EQ(test::be32(results, 0), 1u);  // the dump starts at the loop count
    EXPECT_EQ(test::be32(results, kTrapCount - kLoopCount), 0u);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(HeadlessDebug, ARunWithoutAHitEndsWithStatus3) {
    const auto dump = dir / "results.bin";
    std::string out, err;
    EXPECT_EQ(run("--frames 5 --break 0x123456 --dump-ram 0x3000:4:" + shell_quote(dump.string()), &out, &err), 3)
        << err;
    EXPECT_EQ(out, "");
    // The run went its whole way and wrote its dump as usual.
    EXPECT_GT(test::be32(test::read_file(dump), 0), 100u);
}

TEST_F(HeadlessDebug, TheDebuggerOptionsRefuseWhatCannotBe) {
    const char* refused[] = {
        "--break",                              // no address
        "--break fe010a",                       // hex needs its prefix
        "--break 0x1000000",                    // beyond the bus
        "--break 0xfe010a --save-state s.mvs",  // no state inside a frame
        "--trace-limit 10",                     // a condition without a trace
        "--trace t.txt --trace-bus some",
        "--trace t.txt --trace-limit 0",
    };
    for (const char* arguments : refused) {
        std::string err;
        EXPECT_EQ(run(arguments, nullptr, &err), 2) << arguments;
    }
    std::string err;
    EXPECT_EQ(run("--frames 1 --trace " + shell_quote((dir / "no" / "such" / "t.txt").string()), nullptr, &err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}

TEST_F(HeadlessDebug, TraceWritesTheInstructionsRunFromTheReset) {
    const auto trace = dir / "trace.txt";
    std::string err;
    ASSERT_EQ(
        run("--frames 2 --trace " + shell_quote(trace.string()) + " --trace-limit 40 --trace-bus all", nullptr, &err),
        0)
        << err;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 40u);
    EXPECT_EQ(lines[0], "fe0000  46fc 2700                 move.w #0x2700,%sr");
    EXPECT_EQ(lines[1].substr(0, 52), "fe0004  41f8 3000                 lea (0x3000).w,%a0");
    EXPECT_EQ(lines[4], "          w.l 003000 00000000");  // clr.l (%a0)+ clears the first result
    size_t instructions = 0;
    for (const std::string& l : lines) instructions += l[0] != ' ';
    EXPECT_EQ(instructions, 40u);
}

// ---- Human68k ----

// A developer's program, loaded by Human68k where Human68k puts it, is stopped at a
// label: the first run finds the program in memory, the second, the same boot with
// the clock pinned, stops at the label's address and shows that instant.
class HeadlessBreakHuman68k : public test::Human68kTest {};

TEST_F(HeadlessBreakHuman68k, AProgramStopsAtItsLabel) {
    // x_break.S: the marker's 8 bytes end at the label; the program's `stage` word
    // lies 16 bytes past the label.
    constexpr uint32_t kMarkerLength = 8, kStageOffset = 16;
    constexpr uint32_t kDumpLength = 0x200000;
    const std::string kClock = "--rtc '2024-05-06 07:08:09'";
    test::TempDir work;
    const auto image = work / "boot.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(image, {{test::x_program("x_break")}, "X_BREAK", ""}, &error)) << error;
    auto machine_dir = [&](const char* name) {
        const auto d = work / name;
        std::filesystem::create_directory(d);
        test::install_ipl_rom(d);
        std::filesystem::copy_file(image, d / "boot.xdf");
        return d;
    };
    auto args = [&](const std::filesystem::path& d) {
        return "--dir " + shell_quote(d.string()) + " --fdd0 " + shell_quote((d / "boot.xdf").string()) +
               " --frames 1500 " + kClock;
    };

    // Where Human68k loaded it: the marker in memory.
    const auto first = machine_dir("first");
    const auto memory = work / "memory.bin";
    ASSERT_EQ(test::run_headless(
                  args(first) + " --dump-ram 0:" + std::to_string(kDumpLength) + ":" + shell_quote(memory.string()),
                  nullptr, &error),
              0)
        << error;
    const std::vector<uint8_t> ram = test::read_file(memory);
    const std::string text(ram.begin(), ram.end());
    // Copies of the file (the disk's buffers) hold it too; the program is the copy
    // whose `stage` it has set, past its label.
    std::optional<uint32_t> program;
    for (size_t at = text.find("XBRKHERE"); at != std::string::npos; at = text.find("XBRKHERE", at + 1)) {
        const uint32_t label = uint32_t(at) + kMarkerLength;
        if (label + kStageOffset + 4 <= ram.size() && test::be32(ram, label + kStageOffset) == 2) {
            EXPECT_FALSE(program.has_value()) << "two programs";
            program = label;
        }
    }
    ASSERT_TRUE(program.has_value()) << "the program did not run";
    const uint32_t label = *program;

    // Stopped at the label.
    const auto second = machine_dir("second");
    const auto stage = work / "stage.bin";
    char address[16];
    std::snprintf(address, sizeof address, "0x%06x", label);
    std::string out;
    ASSERT_EQ(test::run_headless(args(second) + " --break " + address + " --dump-ram " + address + ":" +
                                     std::to_string(kStageOffset + 4) + ":" + shell_quote(stage.string()),
                                 &out, &error),
              0)
        << error;
    ASSERT_TRUE(std::regex_match(out, kRegisterLine)) << out;
    EXPECT_EQ(field(out, "pc"), label);
    EXPECT_EQ(field(out, "d3"), 5050u);
    EXPECT_EQ(field(out, "d4"), 0x5842524Bu);  // 'XBRK'
    EXPECT_EQ(field(out, "sr") & 0x2000, 0u) << "a program runs in user mode";
    EXPECT_EQ(test::be32(test::read_file(stage), kStageOffset), 1u) << "the instant before the label's instruction";
}

}  // namespace
}  // namespace mivoda
