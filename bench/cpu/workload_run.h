// How the CPU benchmarks run the workload image: where it is loaded, the vectors
// around it, the start state, the timed run in scanline-sized slices and the
// instruction count of the same run. Shared by bench_cpu and the Musashi comparison.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace mivoda::bench {

constexpr uint32_t kLoadAddress = 0x1000;
constexpr uint32_t kStackTop = 0xF0000;
constexpr int32_t kSlice = 320;            // about one scanline at 10 MHz
constexpr uint32_t kTrapAddress = 0x0800;  // every vector: BRA.S to itself

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> read_image(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Stores the image at the load address through poke(address, byte) and points every
// exception vector at a trap loop, so a workload gone wrong shows.
template <class Poke>
void load_workload(Poke poke, const std::vector<uint8_t>& image) {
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
    cpu.ctx.a[7] = kStackTop;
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
            std::fprintf(stderr, "workload left its code: pc=%06X after %lld instructions\n", cpu.ctx.pc, (long long)n);
            std::exit(1);
        }
        int32_t before = cpu.ctx.cycles;
        cpu.step();
        left -= before - cpu.ctx.cycles;
        ++n;
    }
    return n;
}

}  // namespace mivoda::bench
