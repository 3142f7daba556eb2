// The real thing: the machine's IPL ROMs boot Human68k 3.02 from a floppy, and the
// command interpreter runs AUTOEXEC.BAT, writing its output back to the disk.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

TEST(Human68kBoot, EachIplRomBootsAndRunsAutoexec) {
    if (!test::human68k_available()) GTEST_SKIP() << "no Human68k test data";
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
TEST(Human68kBoot, RunsAnXExecutableBuiltHere) {
    if (!test::human68k_available()) GTEST_SKIP() << "no Human68k test data";
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const auto image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(image, {{test::x_program("x_hello")}, "X_HELLO > OUT.TXT\nVER >> OUT.TXT", ""}, &error))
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

}  // namespace
}  // namespace mivoda
