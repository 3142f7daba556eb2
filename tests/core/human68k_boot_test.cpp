// The real thing: the machine's IPL ROMs boot Human68k 3.02 from a floppy, and the
// command interpreter runs AUTOEXEC.BAT, writing its output back to the disk; our
// own X executable and Sharp's X-BASIC run there.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Human68kBoot = test::Human68kTest;

TEST_F(Human68kBoot, EachIplRomBootsAndRunsAutoexec) {
    for (const char* rom : {"iplrom.dat", "iplromxv.dat", "iplromco.dat", "iplrom30.dat"}) {
        SCOPED_TRACE(rom);
        test::TempDir dir;
        test::install_ipl_rom(dir.path(), rom);
        const auto image = dir / "boot.xdf";
        std::string error;
        ASSERT_TRUE(test::make_boot_floppy(image, {{}, "VER > RESULT.TXT", ""}, &error)) << error;
        ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                         test::shell_quote(image.string()) + " --frames 1500",
                                     nullptr, &error),
                  0)
            << error;
        const auto result = test::read_floppy_file(image, "RESULT.TXT");
        ASSERT_TRUE(result.has_value()) << "AUTOEXEC.BAT did not run";
        EXPECT_NE(result->find("Human68k version 3.02"), std::string::npos) << *result;
    }
}

// A program of our own, built here as an X executable, runs under Human68k and
// writes a file through DOS calls.
TEST_F(Human68kBoot, RunsAnXExecutableBuiltHere) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const auto image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(
        test::make_boot_floppy(image, {{test::x_program("x_hello")}, "X_HELLO > OUT.TXT\nVER >> OUT.TXT", ""}, &error))
        << error;
    ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                     test::shell_quote(image.string()) + " --frames 1500",
                                 nullptr, &error),
              0)
        << error;
    EXPECT_EQ(test::read_floppy_file(image, "HELLO.TXT"), std::optional<std::string>("HELLO"));
    const auto out = test::read_floppy_file(image, "OUT.TXT");
    ASSERT_TRUE(out.has_value());
    EXPECT_NE(out->find("x_hello done"), std::string::npos) << *out;
    EXPECT_NE(out->find("Human68k version 3.02"), std::string::npos) << "second AUTOEXEC line: " << *out;
}

// X-BASIC from the system disk runs a program: the floating-point driver's F-line
// calls give its square root and sine, the graphics library draws a circle in the
// 65,536-colour screen, and the file functions write the results to the floppy.
TEST_F(Human68kBoot, XBasicRunsAProgramWithFloatsGraphicsAndAFile) {
    const std::filesystem::path system = test::x68000_testdata() / "human302";
    if (!std::filesystem::exists(system / "basic2" / "basic.x")) GTEST_SKIP() << "no X-BASIC in the test data";
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    // X-BASIC reads its settings line by line, each ending in CR LF.
    test::write_text(dir / "BASIC.CNF", "FUNC = GRAPH\r\n");
    test::write_text(dir / "TEST.BAS",
                     "10 int fp\r\n"
                     "20 screen 1,3,1,1\r\n"
                     "30 circle(256,256,100,31)\r\n"
                     "40 fp=fopen(\"OUT.TXT\",\"c\")\r\n"
                     "50 fwrites(\"SQR \"+str$(sqr(2))+\" SIN \"+str$(sin(1)),fp)\r\n"
                     "60 fclose(fp)\r\n"
                     "70 end\r\n\x1a");
    const auto image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(
        test::make_boot_floppy(image,
                               {{system / "basic2" / "basic.x", dir / "BASIC.CNF", system / "basic2" / "graph.fnc",
                                 system / "sys" / "float2.x", dir / "TEST.BAS"},
                                "BASIC TEST.BAS",
                                "DEVICE = \\FLOAT2.X"},
                               &error))
        << error;
    const auto gvram = dir / "gvram.bin";
    ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                     test::shell_quote(image.string()) +
                                     " --frames 1500 --dump-ram 0xC00000:0x80000:" + test::shell_quote(gvram.string()),
                                 nullptr, &error),
              0)
        << error;
    EXPECT_EQ(test::read_floppy_file(image, "OUT.TXT"),
              std::optional<std::string>("SQR 1.4142135623731 SIN 0.8414709848079"));
    // One 16-bit pixel per dot, 512 to a line.
    const std::vector<uint8_t> g = test::read_file(gvram);
    ASSERT_EQ(g.size(), 0x80000u);
    auto pixel = [&](int x, int y) {
        const size_t at = size_t(y * 512 + x) * 2;
        return g[at] << 8 | g[at + 1];
    };
    EXPECT_EQ(pixel(356, 256), 31);
    EXPECT_EQ(pixel(156, 256), 31);
    EXPECT_EQ(pixel(256, 156), 31);
    EXPECT_EQ(pixel(256, 356), 31);
    EXPECT_EQ(pixel(256, 256), 0);
}

}  // namespace
}  // namespace mivoda
