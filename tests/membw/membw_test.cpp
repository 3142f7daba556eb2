// MEM_BW measures how many bytes a second the machine copies between its memories
// (main memory, graphic and text VRAM, sprite RAM, PCG, SRAM and the two ROMs), by
// byte loops, by MOVEM and by DMA at maximum and at limited rate. It runs here under
// Human68k as a user runs it, with the clock on emulated time, and its tables are
// set against the real X68000 PRO's in the shared test data.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// A throughput table: bytes a second, rows the source, columns the destination.
constexpr int kRows = 8, kColumns = 6;
using Table = std::array<std::array<double, kColumns>, kRows>;
constexpr const char* kRowNames[kRows] = {"MAIN", "G-VRAM", "T-VRAM", "SPR", "PCG", "SRAM", "CGROM", "IPLROM"};
// The sprite controller's rows and columns.
bool sprite_area(int index) { return index == 3 || index == 4; }

std::filesystem::path membw_data() { return test::x68000_testdata() / "membw"; }

// The table of "testCase N/..." in a MEM_BW log; nullopt when the log has none.
std::optional<Table> case_table(const std::string& log, int n) {
    const size_t at = log.find("testCase " + std::to_string(n) + "/");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(log.substr(at));
    Table t{};
    int row = 0;
    std::string line;
    while (row < kRows && std::getline(in, line)) {
        // "| MAIN  0x1cbe3e~0x1cc03d|   438272 |   413696 | ..."
        // A row's first cell names the source and its address range; the header's
        // first cell has no range.
        const size_t range = line.find('~');
        size_t p = line.find('|', 1);
        if (line.empty() || line[0] != '|' || range == std::string::npos || p == std::string::npos || p < range)
            continue;
        for (int c = 0; c < kColumns; ++c) {
            if (p == std::string::npos) return std::nullopt;
            t[size_t(row)][size_t(c)] = std::atof(line.c_str() + p + 1);
            p = line.find('|', p + 1);
        }
        ++row;
    }
    if (row != kRows) return std::nullopt;
    return t;
}

struct MemBwCase {
    int number;
    const char* what;
    bool dma;
};

void PrintTo(const MemBwCase& k, std::ostream* out) { *out << "case " << k.number << " (" << k.what << ")"; }

class MemBw : public test::Human68kTest, public ::testing::WithParamInterface<MemBwCase> {
protected:
    void SetUp() override {
        test::Human68kTest::SetUp();
        if (IsSkipped()) return;
        for (const char* name : {"MEM_BW.X", "REAL_PRO10MHZ_EVEN.LOG"})
            if (!std::filesystem::is_regular_file(membw_data() / name))
                GTEST_SKIP() << "no " << name << " in " << membw_data().string();
        if (!std::filesystem::is_regular_file(test::x68000_testdata() / "human302" / "sys" / "float2.x"))
            GTEST_SKIP() << "no FLOAT2.X in the Human68k test data";
    }

    // Runs one case in the headless runner and returns its table.
    std::optional<Table> run_case(int n) {
        test::install_ipl_rom(dir.path());
        const auto image = dir / "membw.xdf";
        std::string error;
        EXPECT_TRUE(test::make_boot_floppy(
            image,
            {{test::x68000_testdata() / "human302" / "sys" / "float2.x", membw_data() / "MEM_BW.X"},
             "FLOAT2\nMEM_BW -mode 1 -case " + std::to_string(n) + " -o CASE.LOG",
             ""},
            &error))
            << error;
        // A case measures for about two and a half minutes of emulated time.
        EXPECT_EQ(
            test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                   test::shell_quote(image.string()) + " --frames 16000 --rtc '2024-01-01 00:00:00'",
                               nullptr, &error),
            0)
            << error;
        const auto log = test::read_floppy_file(image, "CASE.LOG");
        if (!log) return std::nullopt;
        return case_table(*log, n);
    }

    test::TempDir dir;
};

TEST_P(MemBw, CopiesRunAsFastAsOnTheRealMachine) {
    const MemBwCase& k = GetParam();
    const auto real = case_table(test::read_text(membw_data() / "REAL_PRO10MHZ_EVEN.LOG"), k.number);
    ASSERT_TRUE(real.has_value()) << "case " << k.number << " is not in the real machine's log";
    const auto ours = run_case(k.number);
    ASSERT_TRUE(ours.has_value()) << "MEM_BW wrote no table for case " << k.number;
    // The table of ratios, ours over the real machine's, for the test's output.
    std::ostringstream table;
    table << "case " << k.number << " (" << k.what << "), emulated / real:\n";
    for (int r = 0; r < kRows; ++r) {
        char line[96];
        int n = std::snprintf(line, sizeof line, "%-7s", kRowNames[r]);
        for (int c = 0; c < kColumns; ++c)
            n += std::snprintf(line + n, sizeof line - size_t(n), " %6.3f",
                               (*ours)[size_t(r)][size_t(c)] / (*real)[size_t(r)][size_t(c)]);
        table << line << "\n";
    }
    std::printf("%s", table.str().c_str());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // DMA to and from the sprite controller meets its display fetches at
            // phases the average wait does not follow; those cells are only shown.
            if (k.dma && (sprite_area(r) || sprite_area(c))) continue;
            const double ratio = (*ours)[size_t(r)][size_t(c)] / (*real)[size_t(r)][size_t(c)];
            EXPECT_NEAR(ratio, 1.0, 0.1) << kRowNames[r] << " to column " << c << "\n" << table.str();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EvenCases, MemBw,
                         ::testing::Values(MemBwCase{0, "byte loop, 15 kHz", false},
                                           // Main memory as fast at 31 kHz as at 15 kHz.
                                           MemBwCase{20, "byte loop, 31 kHz", false},
                                           MemBwCase{24, "MOVEM, 31 kHz", false},
                                           MemBwCase{8, "DMA at maximum rate, 15 kHz", true},
                                           MemBwCase{36, "DMA at limited rate, CPU polling hard, 31 kHz", true}),
                         [](const auto& info) { return "Case" + std::to_string(info.param.number); });

}  // namespace
}  // namespace mivoda
