// CPU core benchmark: a CPU-bound 68000 workload (compiled C plus an assembly loop
// mix) run for a fixed budget of emulated cycles, in scanline-sized slices as the
// frame scheduler gives them, on a flat memory and on the machine's bus. Prints
// emulated instructions per host second and the emulated clock in MHz.
//
// The instruction count comes from a separate run of the same budget one step at a
// time, so the timed run has no counting in its path.
//
//   bench_cpu [WORKLOAD.bin] [--cycles N] [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "flat_bus.h"
#include "frontend/headless/headless_host.h"

namespace {

using namespace mivoda;
using bench::FlatBus;

constexpr uint32_t kLoadAddress = 0x1000;
constexpr int32_t kSlice = 320;  // about one scanline at 10 MHz

constexpr uint32_t kTrapAddress = 0x0800;  // every vector: BRA.S to itself

// Copies the image into a byte-pair swapped store at the load address and points
// every exception vector at a trap loop, so a workload gone wrong shows.
void load_image(uint8_t* store, const std::vector<uint8_t>& image) {
    auto poke = [&](uint32_t a, uint8_t v) { store[a ^ 1] = v; };
    for (size_t i = 0; i < image.size(); ++i) poke(kLoadAddress + uint32_t(i), image[i]);
    for (uint32_t v = 2; v < 256; ++v) {
        poke(v * 4 + 2, uint8_t(kTrapAddress >> 8));
        poke(v * 4 + 3, uint8_t(kTrapAddress));
    }
    poke(kTrapAddress, 0x60);
    poke(kTrapAddress + 1, 0xFE);
}

template <class BusT>
void start(Cpu<BusT>& cpu) {
    cpu.reset();
    cpu.set_pc(kLoadAddress);
    cpu.ctx.a[7] = 0xF0000;
    cpu.ctx.cycles = 0;
}

template <class BusT>
double timed_run(Cpu<BusT>& cpu, int64_t budget) {
    auto t0 = std::chrono::steady_clock::now();
    int64_t left = budget;
    while (left > 0) {
        cpu.ctx.cycles += kSlice;
        int32_t before = cpu.ctx.cycles;
        cpu.exec();
        left -= before - cpu.ctx.cycles;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the instructions of the same run, checking that pc never leaves the image.
template <class BusT>
int64_t count_instructions(Cpu<BusT>& cpu, int64_t budget, uint32_t image_end) {
    int64_t n = 0;
    int64_t left = budget;
    while (left > 0) {
        if (cpu.ctx.pc < kLoadAddress || cpu.ctx.pc >= image_end) {
            std::fprintf(stderr, "bench_cpu: workload left its code: pc=%06X after %lld instructions\n", cpu.ctx.pc,
                         (long long)n);
            std::exit(1);
        }
        int32_t before = cpu.ctx.cycles;
        cpu.step();
        left -= before - cpu.ctx.cycles;
        ++n;
    }
    return n;
}

void report(const char* what, int64_t instructions, int64_t cycles, double seconds) {
    std::printf("%-12s %10.1f M instructions/s  %8.1f emulated MHz  (%lld instructions, %lld cycles, %.3f s)\n", what,
                instructions / seconds / 1e6, cycles / seconds / 1e6, (long long)instructions, (long long)cycles,
                seconds);
}

template <class BusT, class Setup>
void measure(const char* what, Setup setup, int64_t budget, int repeat, uint32_t image_end) {
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
        auto [bus, cpu] = setup();
        best = std::min(best, timed_run(*cpu, budget));
    }
    auto [bus, cpu] = setup();
    int64_t n = count_instructions(*cpu, budget, image_end);
    report(what, n, budget, best);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = MIVODA_BENCH_WORKLOAD;
    int64_t budget = 2'000'000'000;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        // clang-format off
        if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc) budget = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else path = argv[i];
        // clang-format on
    }
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (image.empty()) {
        std::fprintf(stderr, "bench_cpu: cannot read workload %s\n", path.c_str());
        return 1;
    }

    const uint32_t image_end = kLoadAddress + uint32_t(image.size());
    measure<FlatBus>(
        "flat memory",
        [&] {
            auto bus = std::make_unique<FlatBus>();
            load_image(bus->store(), image);
            auto cpu = std::make_unique<Cpu<FlatBus>>(*bus);
            start(*cpu);
            return std::pair{std::move(bus), std::move(cpu)};
        },
        budget, repeat, image_end);

    // The machine's bus, with the CPU the machine owns; only the CPU runs.
    HeadlessHost headless(false);
    Host host = headless.host();
    measure<Bus>(
        "machine bus",
        [&] {
            auto machine = std::make_unique<Machine>(host, ".");
            if (!machine->bus.allocate_stores()) std::abort();
            load_image(machine->bus.main_ram(), image);
            start(machine->cpu);
            Cpu<Bus>* cpu = &machine->cpu;
            return std::pair{std::move(machine), cpu};
        },
        budget, repeat, image_end);
    return 0;
}
