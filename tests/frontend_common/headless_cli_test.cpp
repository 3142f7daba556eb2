// The headless runner's command line and what it prints, in the user's language:
// --help and --version, and the one piece of progress a first run shows (the CG ROM
// built from the host's fonts), as a line or, on a terminal, as a bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "machine/cgrom_builder.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using test::TempDir;

constexpr const char* kEnglish = "LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C.UTF-8";
constexpr const char* kJapanese = "LANGUAGE= LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8";

int headless(const char* environment, const std::string& args, std::string* out, std::string* err) {
    return test::run_command(std::string(environment) + " " + MIVODA_HEADLESS + " " + args, out, err);
}

TEST(HeadlessCommandLine, HelpGoesToStandardOutputInTheUsersLanguage) {
    struct Case {
        const char* environment;
        const char* phrase;  // from the option list, in that language
    } cases[] = {
        {kEnglish, "show this help and end"},
        {kJapanese, "このヘルプを表示して終了する"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        std::string out, err;
        EXPECT_EQ(headless(c.environment, "--help", &out, &err), 0);
        EXPECT_EQ(out.rfind("usage: mivoda-headless ", 0), 0u) << out;
        EXPECT_NE(out.find(c.phrase), std::string::npos) << out;
        // Every option the runner takes is explained.
        for (const char* option : {"--dir",         "--frames",        "--fdd0",    "--clock", "--screenshot",
                                   "--audio-out",   "--dump-ram",      "--answer",  "--stats", "--midi-log",
                                   "--host-drive",  "--type ",         "--type-at", "--rtc",   "--load-state",
                                   "--save-state ", "--save-state-at", "--gdb",     "--help",  "--version"})
            EXPECT_NE(out.find(std::string("\n  ") + option), std::string::npos) << option;
        EXPECT_EQ(err, "");
    }
}

TEST(HeadlessCommandLine, VersionIsTheProductAndItsVersion) {
    for (const char* environment : {kEnglish, kJapanese}) {
        std::string out, err;
        EXPECT_EQ(headless(environment, "--version", &out, &err), 0);
        EXPECT_EQ(out, std::string("Mivoda ") + MIVODA_VERSION + "\n");
        EXPECT_EQ(err, "");
    }
}

TEST(HeadlessCommandLine, AUsageErrorPointsToTheHelp) {
    struct Case {
        const char* environment;
        const char* hint;
    } cases[] = {
        {kEnglish, "Try 'mivoda-headless --help' for the options."},
        {kJapanese, "オプションの説明は 'mivoda-headless --help' で表示されます。"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(headless(c.environment, "--frames", &out, &err), 2);
        EXPECT_EQ(err.rfind("usage: mivoda-headless ", 0), 0u) << err;
        EXPECT_NE(err.find(c.hint), std::string::npos) << err;
        EXPECT_EQ(out, "");
    }
}

// A first start has no CG ROM: the one line on standard error says what is being
// built and that it is kept; the next start loads what was kept and says nothing.
TEST(HeadlessProgress, AFirstRunBuildsTheCgRomWithOneLine) {
    struct Case {
        const char* environment;
        const char* title;
    } cases[] = {
        {kEnglish, kCgRomBuildTitle.english},
        {kJapanese, kCgRomBuildTitle.japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        TempDir dir;
        test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
        std::string err;
        EXPECT_EQ(headless(c.environment, "--dir " + dir.path().string() + " --frames 1", nullptr, &err), 0);
        EXPECT_EQ(err, std::string(c.title) + "\n");
        EXPECT_EQ(test::read_file(dir / "cgrom.tmp").size(), size_t(kCgRomBytes));
        EXPECT_EQ(headless(c.environment, "--dir " + dir.path().string() + " --frames 1", nullptr, &err), 0);
        EXPECT_EQ(err, "");
    }
}

// On a terminal (script(1) gives the runner one) the title comes once, then a bar
// redrawn in place from 0% to 100%, its line ended when the work is done.
TEST(HeadlessProgress, OnATerminalTheProgressIsABar) {
    TempDir dir;
    test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
    const std::string command =
        std::string(kEnglish) + " " + MIVODA_HEADLESS + " --dir " + dir.path().string() + " --frames 1";
    std::string shown;
    if (test::run_command("script -qec '" + command + "' /dev/null", &shown) != 0 || shown.empty())
        GTEST_SKIP() << "no terminal to run on";
    const std::string title = kCgRomBuildTitle.english;
    ASSERT_EQ(shown.rfind(title + "\r\n", 0), 0u) << shown.substr(0, 200);
    const size_t first = shown.find("\r[------------------------------]   0%  Building the 8x8 font (1/256)");
    const size_t last = shown.find("\r[##############################] 100%  Building the 24x24 font (7238/7238)");
    ASSERT_NE(first, std::string::npos) << shown.substr(0, 400);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    // One redraw per percent, no more, and the title only once.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '%'), 101);
    EXPECT_EQ(shown.find(title, 1), std::string::npos);
    EXPECT_NE(shown.find("\x1b[K\r\n", last), std::string::npos) << "the bar's line is ended";
}

}  // namespace
}  // namespace mivoda
