// Typing at Human68k: the headless runner's --type goes through the same key table
// and queue as the desktop's keys, and Human68k's own keyboard driver and command
// interpreter make of it what a user typing would get.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::shell_quote;

// A program directory with the real IPL ROM and a boot floppy holding `files`.
struct Human68kRig {
    explicit Human68kRig(const std::vector<std::filesystem::path>& files = {}) {
        test::install_ipl_rom(dir.path());
        std::string error;
        ok = test::make_boot_floppy(image(), {files, "", ""}, &error);
        EXPECT_TRUE(ok) << error;
    }
    std::filesystem::path image() const { return dir / "boot.xdf"; }
    int run(const std::string& typed, long frames, std::string* err) {
        return test::run_headless("--dir " + shell_quote(dir.path().string()) + " --fdd0 " +
                                      shell_quote(image().string()) + " --frames " + std::to_string(frames) +
                                      " --type " + shell_quote(typed),
                                  nullptr, err);
    }

    test::TempDir dir;
    bool ok = false;
};

// --type's own escapes for `text`: only the backslash needs one.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

using Human68kTyping = test::Human68kTest;

TEST_F(Human68kTyping, ACommandLineWritesItsFile) {
    Human68kRig rig;
    ASSERT_TRUE(rig.ok);
    std::string err;
    ASSERT_EQ(rig.run("ECHO Typed on the X68000: 3*4=12 & \"quoted\" > F.TXT\\n", 1600, &err), 0) << err;
    // Read back with mtools, as a user would.
    std::string out;
    ASSERT_EQ(test::run_command("mtype -i " + shell_quote(rig.image().string()) + " ::F.TXT", &out, &err), 0)
        << "F.TXT was not written: " << err;
    EXPECT_EQ(out, "Typed on the X68000: 3*4=12 & \"quoted\" \r\n");
}

TEST_F(Human68kTyping, EveryPrintableCharacterArrivesAsTyped) {
    Human68kRig rig({test::x_program("x_keylog")});
    ASSERT_TRUE(rig.ok);
    std::string all;
    for (int c = 0x20; c < 0x7F; ++c) all += char(c);
    std::string err;
    ASSERT_EQ(rig.run("X_KEYLOG\\n" + escaped(all) + "\\t\\n\\e", 2000, &err), 0) << err;
    const auto keys = test::read_floppy_file(rig.image(), "KEYS.TXT");
    ASSERT_TRUE(keys.has_value()) << "the key logger did not finish";
    EXPECT_EQ(*keys, all + "\t\r");
}

TEST_F(Human68kTyping, ALongTextLosesNothing) {
    Human68kRig rig({test::x_program("x_keylog")});
    ASSERT_TRUE(rig.ok);
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::string text;
    for (int i = 0; i < 2500; ++i) text += (i % 61 == 60) ? '\r' : char(printable(rng));
    std::string typed;
    for (char c : text) typed += c == '\r' ? std::string("\\n") : escaped(std::string(1, c));
    // Two strokes a character, four with Shift, one a frame: well within the frames.
    std::string err;
    ASSERT_EQ(rig.run("X_KEYLOG\\n" + typed + "\\e", 12000, &err), 0) << err;
    const auto keys = test::read_floppy_file(rig.image(), "KEYS.TXT");
    ASSERT_TRUE(keys.has_value()) << "the key logger did not finish";
    ASSERT_EQ(keys->size(), text.size());
    EXPECT_EQ(*keys, text);
}

TEST(HeadlessTyping, TextTheLayoutCannotTypeIsAUsageError) {
    for (const std::string& text :
         {std::string("caf\xC3\xA9"), std::string("\\q"), std::string("tail\\"), std::string("bell\x07")}) {
        SCOPED_TRACE(text);
        test::TempDir dir;
        std::string err;
        EXPECT_EQ(test::run_headless("--dir " + shell_quote(dir.path().string()) + " --type " + shell_quote(text),
                                     nullptr, &err),
                  2);
        EXPECT_NE(err.find("--type"), std::string::npos) << err;
        EXPECT_NE(err.find("usage:"), std::string::npos) << err;
    }
    test::TempDir dir;
    std::string err;
    EXPECT_EQ(test::run_headless("--dir " + shell_quote(dir.path().string()) + " --type-at soon", nullptr, &err), 2);
}

}  // namespace
}  // namespace mivoda
