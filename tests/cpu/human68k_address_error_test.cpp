// Address errors under Human68k 3.02: a program of our own handles them itself
// and checks the frames the CPU stacks in user mode, then leaves the next one to
// Human68k, whose error display ends the program after a key so that the shell
// goes on with AUTOEXEC.BAT.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Human68kAddressErrors = test::Human68kTest;

TEST_F(Human68kAddressErrors, AProgramSeesTheFramesAndHuman68kEndsItOnTheNext) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const auto image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(test::make_boot_floppy(
        image, {{test::x_program("x_address_error")}, "X_ADDRESS_ERROR > OUT.TXT\nVER >> OUT.TXT", ""}, &error))
        << error;
    // The key answers Human68k's error display, well after the program has run.
    ASSERT_EQ(test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                     test::shell_quote(image.string()) + " --frames 2000 --type a --type-at 1200",
                                 nullptr, &error),
              0)
        << error;
    const std::optional<std::string> out = test::read_floppy_file(image, "OUT.TXT");
    ASSERT_TRUE(out.has_value()) << "the program did not run";
    for (const char* line : {"case 1 ok", "case 2 ok", "case 3 ok", "case 4 ok"}) {
        EXPECT_NE(out->find(line), std::string::npos) << line << " in:\n" << *out;
    }
    EXPECT_NE(out->find("unhandled next"), std::string::npos) << *out;
    EXPECT_EQ(out->find("not reached"), std::string::npos) << "Human68k let the program go on:\n" << *out;
    EXPECT_NE(out->find("Human68k version 3.02"), std::string::npos) << "the shell did not go on:\n" << *out;
}

}  // namespace
}  // namespace mivoda
