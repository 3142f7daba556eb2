// Save state benchmark: the whole machine saved to a file and loaded back, timed
// over several rounds (best and median), with the size of the file. A save is
// shown whole and as its two parts: making the file's bytes (the state captured,
// packed, the CRC) and writing them (a temporary file, flushed to the disk,
// renamed into place).
//
//   bench_state [--rounds N]
//
// Three machines: Human68k at its prompt (booted from ../shared's floppy; skipped
// when that is absent), the same machine with a 40 MB SASI hard disk image as
// well (the state records each image's CRC: a floppy's is read at every save, a
// hard disk's only at the first, then kept up to date as sectors are written),
// and the same machine with all 12 MB of main memory random, which no
// compression can shrink.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/save_state.h"
#include "frontend/headless/headless_host.h"

namespace {

using namespace mivoda;
using SteadyClock = std::chrono::steady_clock;

double ms_since(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

struct Times {
    std::vector<double> save, encode, load;
};

void report(const char* name, const Times& t, uintmax_t bytes) {
    auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::pair<double, double>{v.front(), v[v.size() / 2]};
    };
    const auto [save_best, save_median] = stats(t.save);
    const auto [encode_best, encode_median] = stats(t.encode);
    const auto [load_best, load_median] = stats(t.load);
    std::printf("%s: file %.1f KB\n", name, double(bytes) / 1024.0);
    std::printf("  save   %6.1f ms (median %6.1f), of which making the bytes %6.1f ms (median %6.1f)\n", save_best,
                save_median, encode_best, encode_median);
    std::printf("  load   %6.1f ms (median %6.1f)\n", load_best, load_median);
}

// Saves and loads `m` `rounds` times through a file in `dir`.
Times measure(Machine& m, const std::filesystem::path& dir, int rounds, uintmax_t& bytes) {
    Times t;
    const std::filesystem::path file = dir / "bench.mvs";
    for (int i = 0; i < rounds; ++i) {
        auto t0 = SteadyClock::now();
        if (!save_state_file(m, file)) std::exit(1);
        t.save.push_back(ms_since(t0));
        t0 = SteadyClock::now();
        if (encode_state_file(m).empty()) std::exit(1);
        t.encode.push_back(ms_since(t0));
        t0 = SteadyClock::now();
        if (!load_state_file(m, file)) std::exit(1);
        t.load.push_back(ms_since(t0));
    }
    bytes = std::filesystem::file_size(file);
    return t;
}

class Rig {
public:
    explicit Rig(const std::filesystem::path& dir) : headless_(false), host_(headless_.host()) {
        m_ = std::make_unique<Machine>(host_, dir);
        m_->load_configuration();
        m_->settings.FrameRate = 1;
    }
    Machine& machine() { return *m_; }

private:
    HeadlessHost headless_;
    Host host_;
    std::unique_ptr<Machine> m_;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivoda_bench_state";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path data = std::filesystem::path(MIVODA_TESTDATA) / "x68000";
    const bool human68k =
        std::filesystem::exists(data / "iplrom.dat") && std::filesystem::exists(data / "human302.xdf");
    if (human68k) {
        std::filesystem::copy_file(data / "iplrom.dat", dir / "iplrom.dat");
        std::filesystem::copy_file(data / "human302.xdf", dir / "boot.xdf");
    } else {
        // A ROM that only spins: the machine is still whole.
        std::vector<uint8_t> rom(0x20000, 0xFF);
        const uint8_t vectors[] = {0x00, 0x00, 0x20, 0x00, 0x00, 0xFF, 0x00, 0x10};
        std::memcpy(rom.data() + 0x10000, vectors, sizeof vectors);
        const uint8_t loop[] = {0x60, 0xFE};  // BRA *
        std::memcpy(rom.data() + 0x10010, loop, sizeof loop);
        FILE* f = std::fopen((dir / "iplrom.dat").c_str(), "wb");
        std::fwrite(rom.data(), 1, rom.size(), f);
        std::fclose(f);
        std::puts("(no Human68k in ../shared: a machine that only spins instead of the prompt)");
    }
    std::vector<uint8_t> blank_cg(Bus::kCgRomSize, 0);
    FILE* f = std::fopen((dir / "cgrom.dat").c_str(), "wb");
    std::fwrite(blank_cg.data(), 1, blank_cg.size(), f);
    std::fclose(f);

    Rig rig(dir);
    Machine& m = rig.machine();
    if (!m.start()) return 1;
    if (human68k) m.floppy_drives.insert(0, (dir / "boot.xdf").string(), false, ImageType::Raw);
    for (int i = 0; i < 1500; ++i) m.main_loop_frame();

    uintmax_t bytes = 0;
    Times t = measure(m, dir, rounds, bytes);
    report(human68k ? "Human68k at its prompt" : "an idle machine", t, bytes);

    // A hard disk of the largest size the settings dialog makes.
    const std::filesystem::path hdd = dir / "hdd.hdf";
    {
        std::vector<uint8_t> zeros(Sasi::kSectorSize, 0);
        FILE* h = std::fopen(hdd.c_str(), "wb");
        for (uint32_t i = 0; h && i < Sasi::kDriveTypes[Sasi::kLargestDriveType].sectors(); ++i)
            std::fwrite(zeros.data(), 1, zeros.size(), h);
        if (h) std::fclose(h);
    }
    m.sasi.images[0] = hdd.string();
    auto t0 = SteadyClock::now();
    if (!save_state_file(m, dir / "first.mvs")) return 1;
    std::printf("with a 40 MB hard disk: first save %.1f ms (the image's CRC computed once)\n", ms_since(t0));
    t = measure(m, dir, rounds, bytes);
    report("with a 40 MB hard disk", t, bytes);
    m.sasi.images[0].clear();

    uint32_t x = 12345;
    uint8_t* ram = m.bus.main_ram();
    for (uint32_t i = 0; i < Bus::kMainRamSize; ++i) {
        x = x * 1664525u + 1013904223u;
        ram[i] = uint8_t(x >> 24);
    }
    t = measure(m, dir, rounds, bytes);
    report("12 MB of random memory", t, bytes);
    std::filesystem::remove_all(dir);
    return 0;
}
