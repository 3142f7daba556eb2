/*
 * Finds the Human68k test data and drives two outside programs through the shell: the Python
 * floppy builder and the headless runner. The base paths come from macros set at build time.
 * make_boot_floppy and read_floppy_file quote their pieces with shell_quote, hand one command line
 * to run_command and judge success by its exit status.
 */
#include "support/human68k.h"

#include "support/test_support.h"

namespace mivoda::test {

namespace {

std::filesystem::path floppy_builder() { return std::filesystem::path(MIVODA_SHARED_TOOLS) / "mkhuman.py"; }

std::filesystem::path human302() { return x68000_testdata() / "human302"; }

}  // namespace

std::filesystem::path x68000_testdata() { return std::filesystem::path(MIVODA_TESTDATA) / "x68000"; }

bool human68k_available() {
    namespace fs = std::filesystem;
    // Worked out once per process and kept, so that later calls neither look at the files nor
    // start Python again.
    static const bool available = [] {
        for (const fs::path& p : {x68000_testdata() / "iplrom.dat", human302() / "human.sys", human302() / "command.x",
                                  human302() / "bin" / "format.x", floppy_builder()}) {
            if (!fs::is_regular_file(p)) return false;
        }
        return run_command("python3 -c pass") == 0;
    }();
    return available;
}

void install_ipl_rom(const std::filesystem::path& program_dir, const std::string& rom) {
    // Whatever `rom` is called, the copy is named iplrom.dat and replaces one already there.
    std::filesystem::copy_file(x68000_testdata() / rom, program_dir / "iplrom.dat",
                               std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path guest_driver() {
#ifdef MIVODA_DRIVER
    if (std::filesystem::is_regular_file(MIVODA_DRIVER)) return MIVODA_DRIVER;
#endif
    return {};
}

std::filesystem::path x_program(const std::string& name) {
    return std::filesystem::path(MIVODA_TEST_PROGRAMS) / (name + ".x");
}

std::string shell_quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // A single quote cannot stand inside single quotes, so the string is closed, an escaped
        // quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool make_boot_floppy(const std::filesystem::path& image, const BootFloppy& floppy, std::string* error) {
    std::string command = "python3 " + shell_quote(floppy_builder().string()) + " " + shell_quote(image.string()) +
                          " " + shell_quote((human302() / "bin" / "format.x").string()) + " " +
                          shell_quote((human302() / "human.sys").string()) + " " +
                          shell_quote((human302() / "command.x").string());
    for (const std::filesystem::path& f : floppy.files) command += " " + shell_quote(f.string());
    // The builder takes its lines joined by the two characters "\n".
    auto lines = [](std::string text) {
        // Stepping by 2 passes over the characters just put in: in a, newline, b the newline at 1
        // is replaced and the search goes on at 3.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
        return text;
    };
    if (!floppy.autoexec.empty()) command += " --autoexec " + shell_quote(lines(floppy.autoexec));
    if (!floppy.config.empty()) command += " --config " + shell_quote(lines(floppy.config));
    return run_command(command, nullptr, error) == 0;
}

std::optional<std::string> read_floppy_file(const std::filesystem::path& image, const std::string& name) {
    std::string out;
    const int status = run_command("python3 " + shell_quote(floppy_builder().string()) + " --read " +
                                       shell_quote(image.string()) + " " + shell_quote(name),
                                   &out);
    // A failed run gives nullopt, so an empty file, which gives an empty string, stays distinct
    // from a missing one.
    if (status != 0) return std::nullopt;
    return out;
}

int run_headless(const std::string& arguments, std::string* out, std::string* err) {
    return run_command(std::string(MIVODA_HEADLESS) + " " + arguments, out, err);
}

}  // namespace mivoda::test
