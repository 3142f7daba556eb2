// The headless runner's --host-drive: for one run only, and only directories.
#include <gtest/gtest.h>

#include "core/bus.h"
#include "support/human68k.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// The constructor lays out the least a one-frame run is given: an IPL image, a zero-filled
// character ROM of the size the bus expects, and an empty directory to offer as a host drive.
class HostDriveOption : public ::testing::Test {
protected:
    HostDriveOption() {
        test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010));
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        std::filesystem::create_directory(dir / "host");
    }
    // Returns the runner's exit status. The text in args joins the command line unchanged, so
    // callers must quote paths themselves.
    int run(const std::string& args, std::string* err = nullptr) {
        return test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --frames 1 " + args, nullptr,
                                  err);
    }
    test::TempDir dir;
};

TEST_F(HostDriveOption, ReplacesTheConfiguredListForOneRun) {
    // Two keys are set because the option replaces the whole list: saving it could damage either
    // one.
    test::write_text(dir / "tobrane.ini", "[Tobrane]\nWinDrvDir1=/configured/one\nWinDrvDir2=/configured/two\n");
    ASSERT_EQ(run("--host-drive " + test::shell_quote((dir / "host").string())), 0);
    const std::string ini = test::read_text(dir / "tobrane.ini");
    EXPECT_NE(ini.find("WinDrvDir1=/configured/one"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WinDrvDir2=/configured/two"), std::string::npos) << ini;
    // The directory given for this run must not turn up under another key either.
    EXPECT_EQ(ini.find((dir / "host").string()), std::string::npos) << ini;
}

TEST_F(HostDriveOption, RefusesWhatIsNotADirectory) {
    test::write_text(dir / "file.txt", "x");
    // A path that does not exist, a regular file and an empty argument share one answer, status 2
    // with the usage text.
    for (const std::string& bad : {(dir / "missing").string(), (dir / "file.txt").string(), std::string()}) {
        SCOPED_TRACE(bad);
        std::string err;
        EXPECT_EQ(run("--host-drive " + test::shell_quote(bad), &err), 2);
        EXPECT_NE(err.find("usage:"), std::string::npos) << err;
    }
    // Here the option is the last word, with no value after it.
    EXPECT_EQ(run("--host-drive"), 2);
}

}  // namespace
}  // namespace mivoda
