// Our 68000 core side by side with Musashi's, in one run, the two taking turns
// round by round; the table gives the medians.
//
// Flat memory: the CPU benchmark's workload image for the same budget of emulated
// cycles in scanline-sized slices, on our core over the flat bus and on Musashi over
// a byte array; instructions per host second (the engines count cycles apart, so
// instructions are the common measure), each counted in a separate run one step at a
// time. The counting runs also compare the two: registers and all 16 MB of memory
// after the same number of instructions.
//
// Whole machine: the workload as an IPL ROM on mivoda-headless (unthrottled, 10 MHz),
// counting the passes of its loop in RAM, against Musashi running the same ROM on
// flat memory until it has made as many passes; passes per host second. The pass
// record also holds the registers of the last pass's start, which must be the same.
//
//   bench_musashi_run [--rounds N] [--cycles N] [--frames N] [--only flat|machine]
//                     [--workload FILE] [--ipl-dir DIR] [--headless PROGRAM]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flat_bus.h"
#include "musashi_peer.h"
#include "workload_run.h"

namespace {

using namespace mivoda;
using namespace mivoda::bench;

constexpr uint32_t kPassRecord = MIVODA_BENCH_PASS_RECORD;
constexpr uint32_t kPassRecordBytes = 64;  // the count, then D0-D7 and A0-A6
constexpr uint32_t kIplBase = 0xFE0000;
constexpr uint32_t kIplSize = 0x20000;
constexpr uint32_t kIplVectors = 0xFF0000;  // SSP and PC, read at reset through address 0
constexpr uint16_t kSrBits = 0xA71F;        // the bits a 68000's SR has

struct Options {
    int rounds = 3;
    int64_t cycles = 2'000'000'000;
    long frames = 12000;
    bool flat = true, machine = true;
    std::string workload = MIVODA_BENCH_WORKLOAD;
    std::string ipl_dir = MIVODA_BENCH_IPL_DIR;
    std::string headless = MIVODA_BENCH_HEADLESS;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_musashi: %s\n", what.c_str());
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void print_state(const char* who, const CpuState& s) {
    std::fprintf(stderr, "  %-8s pc=%06X sr=%04X", who, s.pc, s.sr);
    for (int i = 0; i < 8; ++i) std::fprintf(stderr, " d%d=%08X", i, s.d[i]);
    for (int i = 0; i < 8; ++i) std::fprintf(stderr, " a%d=%08X", i, s.a[i]);
    std::fprintf(stderr, " memory=%016llX\n", (unsigned long long)s.memory_hash);
}

// ---- Flat memory ----

struct OurFlat {
    FlatBus bus;
    Cpu<FlatBus> cpu{bus};
    explicit OurFlat(const std::vector<uint8_t>& image) {
        uint8_t* store = bus.store();
        load_workload([&](uint32_t a, uint8_t v) { store[a ^ 1] = v; }, image);
        start(cpu);
    }
    CpuState state() {
        CpuState s{};
        std::copy(std::begin(cpu.ctx.d), std::end(cpu.ctx.d), s.d);
        std::copy(std::begin(cpu.ctx.a), std::end(cpu.ctx.a), s.a);
        s.pc = cpu.ctx.pc;
        s.sr = cpu.ctx.sr() & kSrBits;
        s.memory_hash = hash_memory([&](uint32_t a) { return bus.read8(a); });
        return s;
    }
};

// Musashi with the same memory and start state as start() gives our core.
std::unique_ptr<MusashiPeer> musashi_flat(const std::vector<uint8_t>& image) {
    auto peer = std::make_unique<MusashiPeer>();
    uint8_t* mem = peer->memory();
    load_workload([&](uint32_t a, uint8_t v) { mem[a] = v; }, image);
    peer->reset();
    peer->set_pc(kLoadAddress);
    peer->set_sp(kStackTop);
    return peer;
}

double musashi_timed_run(MusashiPeer& peer, int64_t budget) {
    auto t0 = std::chrono::steady_clock::now();
    for (int64_t left = budget; left > 0;) left -= peer.run(kSlice);
    return seconds_since(t0);
}

// Steps Musashi through the budget, counting its instructions (the result), and on
// to `compare_at` instructions if that is further, taking the state there into `at`.
int64_t musashi_count(MusashiPeer& peer, int64_t budget, uint32_t image_end, int64_t compare_at, CpuState& at) {
    int64_t n = 0, counted = 0;
    for (int64_t left = budget; left > 0 || n < compare_at; ++n) {
        if (n == compare_at) at = peer.state();
        if (peer.pc() < kLoadAddress || peer.pc() >= image_end) {
            char where[80];
            std::snprintf(where, sizeof where, "pc=%06X after %lld instructions", peer.pc(), (long long)n);
            fail(std::string("Musashi left the workload's code: ") + where);
        }
        left -= peer.step();
        if (left <= 0 && !counted) counted = n + 1;
    }
    if (n == compare_at) at = peer.state();
    return counted;
}

void flat_memory(const Options& o, std::vector<double>& ours, std::vector<double>& theirs) {
    std::vector<uint8_t> image = read_image(o.workload);
    if (image.empty()) fail("cannot read the workload " + o.workload);
    const uint32_t image_end = kLoadAddress + uint32_t(image.size());

    // The instruction counts, and the comparison at the end of ours.
    int64_t n_ours, n_musashi;
    CpuState ours_state, musashi_state{};
    {
        auto run = std::make_unique<OurFlat>(image);
        n_ours = count_instructions(run->cpu, o.cycles, image_end);
        ours_state = run->state();
    }
    {
        auto peer = musashi_flat(image);
        n_musashi = musashi_count(*peer, o.cycles, image_end, n_ours, musashi_state);
    }
    if (!(ours_state == musashi_state)) {
        std::fprintf(stderr, "bench_musashi: the engines differ after %lld instructions:\n", (long long)n_ours);
        print_state("Mivoda", ours_state);
        print_state("Musashi", musashi_state);
        std::exit(1);
    }
    std::printf(
        "flat memory: %lld cycles: Mivoda %lld instructions, Musashi %lld; registers and memory equal "
        "after %lld (memory hash %016llX)\n",
        (long long)o.cycles, (long long)n_ours, (long long)n_musashi, (long long)n_ours,
        (unsigned long long)ours_state.memory_hash);

    for (int r = 0; r < o.rounds; ++r) {
        double t_ours = 0, t_musashi = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + r) % 2 == 0) {
                auto run = std::make_unique<OurFlat>(image);
                t_ours = timed_run(run->cpu, o.cycles);
            } else {
                auto peer = musashi_flat(image);
                t_musashi = musashi_timed_run(*peer, o.cycles);
            }
        }
        ours.push_back(n_ours / t_ours / 1e6);
        theirs.push_back(n_musashi / t_musashi / 1e6);
        std::printf("  round %d: Mivoda %.1f M instructions/s (%.3f s), Musashi %.1f (%.3f s)\n", r + 1, ours.back(),
                    t_ours, theirs.back(), t_musashi);
        std::fflush(stdout);
    }
}

// ---- Whole machine ----

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

struct MachineRun {
    double seconds;
    std::vector<uint8_t> record;  // kPassRecordBytes at kPassRecord
    uint32_t passes() const { return be32(record.data()); }
};

MachineRun run_machine(const Options& o) {
    const std::string dump = o.ipl_dir + "/pass_record.bin";
    char range[64];
    std::snprintf(range, sizeof range, "0x%X:%u:", kPassRecord, kPassRecordBytes);
    const std::string cmd = quoted(o.headless) + " --dir " + quoted(o.ipl_dir) + " --frames " +
                            std::to_string(o.frames) + " --clock 0 --stats --dump-ram " + quoted(range + dump);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) fail("cannot run " + o.headless);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) fail("the runner failed: " + cmd);
    size_t at = out.find("host_seconds=");
    if (at == std::string::npos) fail("no stats line from the runner: " + out);
    MachineRun run{std::atof(out.c_str() + at + std::strlen("host_seconds=")), read_image(dump)};
    if (run.record.size() != kPassRecordBytes || run.seconds <= 0) fail("no pass record from the runner");
    if (run.passes() == 0) fail("the workload made no pass on the machine");
    return run;
}

std::vector<uint8_t> read_ipl(const Options& o) {
    std::vector<uint8_t> rom = read_image(o.ipl_dir + "/iplrom.dat");
    if (rom.size() != kIplSize) fail("cannot read the IPL ROM " + o.ipl_dir + "/iplrom.dat");
    return rom;
}

// Musashi from reset on the ROM until the pass record counts `passes`; the time
// and the record.
double musashi_passes(const std::vector<uint8_t>& rom, uint32_t passes, std::vector<uint8_t>& record) {
    auto peer = std::make_unique<MusashiPeer>();
    uint8_t* mem = peer->memory();
    std::copy(rom.begin(), rom.end(), mem + kIplBase);
    std::copy_n(mem + kIplVectors, 8, mem);
    peer->reset();
    auto t0 = std::chrono::steady_clock::now();
    // A workload gone wrong would never count: a pass takes about 6 million cycles,
    // so 100 million a pass is plenty.
    int64_t limit = int64_t(passes + 1) * 100'000'000, spent = 0;
    while (peer->read32(kPassRecord) < passes) {
        spent += peer->run(kSlice);
        if (spent > limit) fail("Musashi made no pass of the IPL workload");
    }
    double seconds = seconds_since(t0);
    record.assign(mem + kPassRecord, mem + kPassRecord + kPassRecordBytes);
    return seconds;
}

void whole_machine(const Options& o, std::vector<double>& ours, std::vector<double>& theirs) {
    const std::vector<uint8_t> rom = read_ipl(o);
    for (int r = 0; r < o.rounds; ++r) {
        // The machine's run sets the number of passes, so it goes first in every round.
        MachineRun m = run_machine(o);
        std::vector<uint8_t> record;
        double t = musashi_passes(rom, m.passes(), record);
        if (record != m.record) fail("Musashi's pass record differs from the machine's after the same passes");
        ours.push_back(m.passes() / m.seconds);
        theirs.push_back(m.passes() / t);
        std::printf("  round %d: %u passes: machine %.1f passes/s (%.3f s), Musashi %.1f (%.3f s); records equal\n",
                    r + 1, m.passes(), ours.back(), m.seconds, theirs.back(), t);
        std::fflush(stdout);
    }
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) fail("usage: see the head of musashi_bench.cpp (" + a + " wants a value)");
        ++i;
        // clang-format off
        if (a == "--rounds") o.rounds = std::max(1, std::atoi(v));
        else if (a == "--cycles") o.cycles = std::max<int64_t>(kSlice, std::atoll(v));
        else if (a == "--frames") o.frames = std::max(1L, std::atol(v));
        else if (a == "--only" && !std::strcmp(v, "flat")) o.machine = false;
        else if (a == "--only" && !std::strcmp(v, "machine")) o.flat = false;
        else if (a == "--workload") o.workload = v;
        else if (a == "--ipl-dir") o.ipl_dir = v;
        else if (a == "--headless") o.headless = v;
        else fail("unknown option " + a + " " + v);
        // clang-format on
    }
    return o;
}

void row(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
    double a = median(ours), b = median(theirs);
    std::printf("%-26s %12.1f %12.1f %14.2fx\n", what, a, b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    std::vector<double> flat_ours, flat_theirs, machine_ours, machine_theirs;
    if (o.flat) flat_memory(o, flat_ours, flat_theirs);
    if (o.machine) {
        std::printf("whole machine: the workload as an IPL ROM, %ld frames at 10 MHz\n", o.frames);
        whole_machine(o, machine_ours, machine_theirs);
    }
    std::printf("\nmedians of %d rounds %16s %12s %15s\n", o.rounds, "Mivoda", "Musashi", "Mivoda/Musashi");
    if (o.flat) row("flat memory (M instr/s)", flat_ours, flat_theirs);
    if (o.machine) row("whole machine (passes/s)", machine_ours, machine_theirs);
    return 0;
}
