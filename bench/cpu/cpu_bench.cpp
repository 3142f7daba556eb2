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
#include "workload_run.h"
#include "frontend/headless/headless_host.h"

namespace {

using namespace mivoda;
using namespace bench;

// The image in a byte-pair swapped store, as the buses keep memory.
void load_image(uint8_t* store, const std::vector<uint8_t>& image) {
    load_workload([&](uint32_t a, uint8_t v) { store[a ^ 1] = v; }, image);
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
    std::vector<uint8_t> image = read_image(path);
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
