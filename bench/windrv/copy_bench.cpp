// Human68k's COPY moves a 4 MB file from host drive E: to host drive F:. Counts the
// emulated frames from the moment the copy creates its target until the file after
// it arrives, and checks the copy byte for byte.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/machine.h"

namespace {

namespace fs = std::filesystem;
using namespace mivoda;

constexpr size_t kFileBytes = 4u << 20;
// Bounds the wait: if the file after the copy has not arrived by then, finished stays -1 and main
// returns 1 instead of looping forever.
constexpr long kFrameLimit = 6000;

// A host with no screen, sound or real clock: audio_open refuses, audio_ring gives null and
// ticks_ms stays at 0. Only message boxes get out, to stderr, so the machine's complaints still
// reach whoever runs the benchmark.
class BenchHost final : public HostServices {
public:
    void message_box(std::string_view text) override { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
    bool ask_yes_no(std::string_view) override { return false; }
    void set_title(std::string_view) override {}
    uint32_t ticks_ms() override { return 0; }
    LocalTime local_time() override { return {}; }
    bool display_init() override { return true; }
    void display_release() override {}
    PixelFormat pixel_format() const override { return {}; }
    void present(const uint16_t*, int, Rect) override {}
    bool audio_open(int, int) override { return false; }
    void audio_close() override {}
    void audio_play() override {}
    void audio_stop() override {}
    AudioRing* audio_ring() override { return nullptr; }
};

// Wraps a path in single quotes for the shell. A quote inside it closes the string, adds an
// escaped quote and opens it again, so a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened reads as an empty string, which main's comparison then counts as a
// difference.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
    const fs::path shared = MIVODA_SHARED, x68000 = shared / "testdata" / "x68000", human = x68000 / "human302";
    if (!fs::exists(x68000 / "iplrom.dat") || !fs::exists(shared / "tools" / "mkhuman.py")) {
        std::fprintf(stderr, "windrv_copy_bench: needs %s\n", shared.c_str());
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("mivoda-windrv-bench-" + std::to_string(std::time(nullptr)));
    const fs::path source = work / "source", target = work / "target";
    fs::create_directories(source);
    fs::create_directories(target);
    fs::copy_file(x68000 / "iplrom.dat", work / "iplrom.dat");
    fs::copy_file(MIVODA_DRIVER, work / "MIVDRV.SYS");
    std::string big(kFileBytes, '\0');
    // Each byte depends on its position (byte 0 is 0x00, byte 1 is 0xBB), so a block lost or
    // shifted in the copy shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before the machine runs.
    std::ofstream(source / "BIG.DAT", std::ios::binary) << big;
    std::ofstream(source / "DONE.TXT", std::ios::binary) << "done\r\n";

    const fs::path image = work / "boot.xdf";
    // The two COPY commands run in order, so DONE.TXT appearing in the target marks the end of the
    // big copy. The doubled backslash hands the script a literal \n between them.
    const std::string build = "python3 " + quote((shared / "tools" / "mkhuman.py").string()) + " " +
                              quote(image.string()) + " " + quote((human / "bin" / "format.x").string()) + " " +
                              quote((human / "human.sys").string()) + " " + quote((human / "command.x").string()) +
                              " " + quote((work / "MIVDRV.SYS").string()) +
                              " --config 'DEVICE = MIVDRV.SYS' --autoexec 'COPY E:BIG.DAT F:BIG.DAT\\nCOPY "
                              "E:DONE.TXT F:DONE.TXT'";
    if (std::system(build.c_str()) != 0) return 1;

    BenchHost bench_host;
    Host host = bench_host.host();
    Machine m(host, work);
    m.load_configuration();
    m.settings.WinDrvDir[0] = source.string();
    m.settings.WinDrvDir[1] = target.string();
    m.settings.DSAlert = false;  // no sound card here, and no need to say so
    if (!m.start()) return 1;
    m.floppy_drives.insert(0, image.string(), false, image_type_for_name(image.string()));

    // Frame numbers, -1 until the event is seen.
    long started = -1, finished = -1;
    uint64_t emulated = 0;  // 100 ns units from the start of the copy
    const auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < kFrameLimit && finished < 0; ++f) {
        m.main_loop_frame();
        // Added before the test below, so the frame that creates BIG.DAT is left out and the one
        // that brings DONE.TXT is counted: started 100 and finished 350 sum 250 frames, matching
        // finished - started.
        if (started >= 0) emulated += m.scheduler.frame_time;
        if (started < 0 && fs::exists(target / "BIG.DAT")) started = f;
        if (fs::exists(target / "DONE.TXT")) finished = f;
    }
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.shutdown();
    // Must come before remove_all, which deletes the copy.
    const bool same = slurp(target / "BIG.DAT") == big;
    fs::remove_all(work);
    if (started < 0 || finished < 0 || !same) {
        std::fprintf(stderr, "windrv_copy_bench: the copy %s\n", same ? "did not finish" : "differs");
        return 1;
    }
    // 1e7 units of 100 ns make a second, so 25,000,000 prints as 2.500. The host time also covers
    // booting.
    std::printf("copy_4mb_frames=%ld emulated_seconds=%.3f host_seconds_whole_run=%.3f\n", finished - started,
                double(emulated) / 1e7, host_seconds);
    return 0;
}
