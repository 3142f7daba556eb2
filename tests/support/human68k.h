// Real-software tests: the machine's own IPL ROMs and Human68k 3.02 from the shared
// test data, boot floppies built around them, and the headless runner driving them.
// Every helper here is usable only when `human68k_available()`; tests derive their
// fixture from `Human68kTest`, which skips them otherwise.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mivoda::test {

// The folder with iplrom.dat, human302.xdf and human302/.
std::filesystem::path x68000_testdata();

// True when the real ROMs, the Human68k system files and the floppy builder (with
// a python3 to run it) are all there.
bool human68k_available();

// The fixture of every test that needs the real ROMs and Human68k: without them
// (../shared absent, as on a fresh checkout) the test skips, saying why. A suite
// that needs more overrides SetUp: it calls this one, returns when IsSkipped(),
// then checks what else it needs.
class Human68kTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!human68k_available()) GTEST_SKIP() << "no Human68k test data in " << x68000_testdata().string();
    }
};

// Copies the IPL ROM (iplrom.dat by default) into a program directory.
void install_ipl_rom(const std::filesystem::path& program_dir, const std::string& rom = "iplrom.dat");

struct BootFloppy {
    std::vector<std::filesystem::path> files;  // extra files for the root directory
    // AUTOEXEC.BAT and CONFIG.SYS lines, separated by newlines (or the builder's own
    // two-character "\n"); empty: no such file.
    std::string autoexec;
    std::string config;
};

// Writes a bootable 2HD floppy holding HUMAN.SYS, COMMAND.X and `floppy.files`.
// False when the builder failed (its error text in `error`).
bool make_boot_floppy(const std::filesystem::path& image, const BootFloppy& floppy, std::string* error = nullptr);

// A root-directory file of a floppy image, as stored (Shift-JIS, CR LF); nullopt
// when the image has no such file.
std::optional<std::string> read_floppy_file(const std::filesystem::path& image, const std::string& name);

// The host drive's guest driver, MIVDRV.SYS, as built here, for the suites given its
// path (MIVODA_DRIVER); empty for the others, and when it has not been built.
std::filesystem::path guest_driver();

// Path of a Human68k test program (tests/programs/x_NAME.S) built as an X executable.
std::filesystem::path x_program(const std::string& name);

// `text` quoted for the shell.
std::string shell_quote(const std::string& text);

// Runs the headless runner with `arguments` (already quoted where needed) and returns
// its exit status; its standard output and error go to `out` and `err`.
int run_headless(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr);

}  // namespace mivoda::test
