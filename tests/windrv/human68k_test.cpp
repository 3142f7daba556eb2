// Human68k itself uses a host directory through our driver: COMMAND.X lists it,
// copies to and from it, makes and removes directories, and writes its output there.
#include <gtest/gtest.h>

#include <fstream>

#include "machine/machine.h"
#include "support/human68k.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

namespace fs = std::filesystem;

// The floppy driver counts the two internal drives: it probes with the OPM's CT2
// forcing the drives ready, and units 2 and 3 then answer that they are absent.
// The first host directory becomes the next drive.
constexpr const char* kHostDrive = "C:";

// Human68k from the shared test data, and the guest driver built here.
class WinDrvHuman68k : public test::Human68kTest {
protected:
    void SetUp() override {
        Human68kTest::SetUp();
        if (IsSkipped()) return;
        if (test::guest_driver().empty()) GTEST_SKIP() << "no guest driver built";
    }
};

// MIVDRV.SYS under its name on the floppy.
fs::path driver_copy(const test::TempDir& dir) {
    const fs::path copy = dir / "MIVDRV.SYS";
    fs::copy_file(test::guest_driver(), copy, fs::copy_options::overwrite_existing);
    return copy;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int run(const test::TempDir& dir, const fs::path& image, const std::string& extra, std::string* err) {
    return test::run_headless("--dir " + test::shell_quote(dir.path().string()) + " --fdd0 " +
                                  test::shell_quote(image.string()) + " --frames 1500 " + extra,
                              nullptr, err);
}

TEST_F(WinDrvHuman68k, CommandInterpreterUsesAHostDirectory) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const fs::path host = dir / "host";
    fs::create_directory(host);
    test::write_text(host / "FromHost.txt", "written on the host\r\n");
    test::write_text(host / "表.TXT", "kanji name\r\n");
    fs::create_directory(host / "OLD");
    test::write_text(dir / "TOHOST.TXT", "written on the floppy\r\n");

    const std::string script = replace_all(
        "DIR H: > H:OUT.TXT\n"
        "COPY H:FROMHOST.TXT A:FROMHOST.TXT >> H:OUT.TXT\n"
        "COPY H:表.TXT A:KANJI.TXT >> H:OUT.TXT\n"  // the floppy builder writes it in Shift-JIS
        "COPY A:TOHOST.TXT H:TOHOST.TXT >> H:OUT.TXT\n"
        "MD H:MADE\n"
        "MD H:MADE\\INNER\n"
        "RD H:OLD\n"
        "DIR H:MADE >> H:OUT.TXT\n"
        "VER >> H:OUT.TXT",
        "H:", kHostDrive);
    const fs::path image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(
        test::make_boot_floppy(image, {{driver_copy(dir), dir / "TOHOST.TXT"}, script, "DEVICE = MIVDRV.SYS"}, &error))
        << error;
    ASSERT_EQ(run(dir, image, "--host-drive " + test::shell_quote(host.string()), &error), 0) << error;

    // What Human68k wrote on the host.
    ASSERT_TRUE(fs::exists(host / "OUT.TXT")) << "AUTOEXEC.BAT did not write to the host drive";
    const std::string out = test::read_text(host / "OUT.TXT");
    EXPECT_NE(out.find("FromHost"), std::string::npos) << out;  // the listing shows host names
    EXPECT_NE(out.find("\x95\x5C"), std::string::npos) << out;  // in Shift-JIS
    EXPECT_NE(out.find("INNER"), std::string::npos) << out;
    EXPECT_NE(out.find("Human68k version 3.02"), std::string::npos) << out;
    EXPECT_EQ(test::read_text(host / "TOHOST.TXT"), "written on the floppy\r\n");
    EXPECT_TRUE(fs::is_directory(host / "MADE" / "INNER"));
    EXPECT_FALSE(fs::exists(host / "OLD"));
    EXPECT_EQ(test::read_text(host / "FromHost.txt"), "written on the host\r\n");

    // What it copied to the floppy.
    EXPECT_EQ(test::read_floppy_file(image, "FROMHOST.TXT"), std::optional<std::string>("written on the host\r\n"));
    EXPECT_EQ(test::read_floppy_file(image, "KANJI.TXT"), std::optional<std::string>("kanji name\r\n"));
}

TEST_F(WinDrvHuman68k, WithoutHostDirectoriesTheDriverStepsAside) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const fs::path image = dir / "boot.xdf";
    std::string error;
    const std::string script = replace_all("VER > A:RESULT.TXT\nDIR H: >> A:RESULT.TXT", "H:", kHostDrive);
    ASSERT_TRUE(test::make_boot_floppy(image, {{driver_copy(dir)}, script, "DEVICE = MIVDRV.SYS"}, &error)) << error;
    ASSERT_EQ(run(dir, image, "", &error), 0) << error;
    const auto result = test::read_floppy_file(image, "RESULT.TXT");
    ASSERT_TRUE(result.has_value()) << "Human68k did not finish booting";
    EXPECT_NE(result->find("Human68k version 3.02"), std::string::npos) << *result;
    EXPECT_EQ(result->find(std::string(kHostDrive) + "\\"), std::string::npos) << *result;  // no drive listed
}

// A machine without the bridge: the driver's probe meets a bus error, which it
// catches; it does not install itself and Human68k boots on.
TEST_F(WinDrvHuman68k, WithoutTheBridgeTheProbeSurvivesTheBusError) {
    test::TempDir dir;
    test::install_ipl_rom(dir.path());
    const fs::path host = dir / "host";
    fs::create_directory(host);
    const fs::path image = dir / "boot.xdf";
    std::string error;
    ASSERT_TRUE(
        test::make_boot_floppy(image, {{driver_copy(dir)}, "VER > A:RESULT.TXT", "DEVICE = MIVDRV.SYS"}, &error))
        << error;

    test::MachineFixture fx;
    test::install_ipl_rom(fx.dir.path());
    Machine& m = *fx.m;
    m.load_configuration();
    m.settings.WinDrvDir[0] = host.string();  // a unit that the guest can never reach
    ASSERT_TRUE(m.start());
    struct Absent {
        Bus* bus;
        uint8_t read(uint32_t) {
            bus->status = kBusReadFault;
            return 0;
        }
        void write(uint32_t, uint8_t) { bus->status = kBusWriteFault; }
    } absent{&m.bus};
    m.bus.map(io_map::kWinDrv, page_handler(absent));
    ASSERT_TRUE(m.floppy_drives.insert(0, image.string(), false, image_type_for_name(image.string())));
    for (int f = 0; f < 1500; ++f) m.main_loop_frame();
    m.shutdown();

    const auto result = test::read_floppy_file(image, "RESULT.TXT");
    ASSERT_TRUE(result.has_value()) << "Human68k did not finish booting";
    EXPECT_NE(result->find("Human68k version 3.02"), std::string::npos) << *result;
}

}  // namespace
}  // namespace mivoda
