// OPM benchmark: all eight channels keyed on with four operators each, every
// operator amplitude-modulated, pitch modulation on every channel, channel 7 on
// noise, at 44,100 Hz and at the chip's own rate (4 MHz / 64 = 62,500 Hz), or at
// the one rate given. Prints how many times faster than real time the synthesizer
// renders, in long blocks and in the few frames per scanline that the mixer asks
// for while the machine runs.
//
//   bench_opm [--seconds S] [--rate R] [--pattern blocks|lines|single] [--frames N] [--dump FILE]
//
// --frames renders exactly N frames of the chosen pattern and prints nothing but
// their count, for instruction-counting tools; --dump FILE also writes them (raw
// 16-bit stereo), to compare two builds of the synthesizer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "frontend/headless/headless_host.h"

namespace {

using namespace mivoda;
using Clock = std::chrono::steady_clock;
using R = Opm::Reg;

// The rate the chip itself makes samples at: its clock over 64.
constexpr uint32_t kChipRate = Opm::kClock / 64;

void reg(Opm& opm, uint8_t r, uint8_t v) {
    opm.write(0xE90001, r);
    opm.write(0xE90003, v);
}

// A sustained, busy voice on every channel: connection = channel number, feedback,
// detune and multipliers that differ per operator, a slow decay to a sustain level
// that holds, and AMS-EN on every operator.
void setup(Opm& opm, uint32_t rate) {
    opm.initialise(Opm::kClock, rate);
    opm.set_volume(12);
    reg(opm, R::LFRQ, 0xC8);
    reg(opm, R::PMD_AMD, 0x40);         // AMD
    reg(opm, R::PMD_AMD, 0x80 | 0x30);  // PMD
    reg(opm, R::CT_W, 0x02);            // triangle
    reg(opm, R::NE_NFRQ, 0x80 | 0x10);
    for (int ch = 0; ch < 8; ++ch) {
        reg(opm, uint8_t(R::RL_FB_CONNECT + ch), uint8_t(0xC0 | 5 << 3 | ch));
        reg(opm, uint8_t(R::KC + ch), uint8_t(0x30 + 0x08 * ch + 0x04));
        reg(opm, uint8_t(R::KF + ch), uint8_t(ch * 20));
        reg(opm, uint8_t(R::PMS_AMS + ch), uint8_t(0x50 | 0x01));
        for (int k = 0; k < 4; ++k) {
            const uint8_t slot = uint8_t(ch + 8 * k);
            reg(opm, uint8_t(R::DT1_MUL + slot), uint8_t((k + 1) << 4 | (k + 1)));
            reg(opm, uint8_t(R::TL + slot), uint8_t(k == 3 ? 8 : 24));
            reg(opm, uint8_t(R::KS_AR + slot), uint8_t(0x40 | 28));
            reg(opm, uint8_t(R::AMSEN_D1R + slot), uint8_t(0x80 | 6));
            reg(opm, uint8_t(R::DT2_D2R + slot), uint8_t(k << 6));
            reg(opm, uint8_t(R::D1L_RR + slot), uint8_t(0x30 | 7));
        }
        reg(opm, R::KON, uint8_t(0x78 | ch));
    }
}

// The frames of each generate call: `block` every time, or (block 0) a 64 us
// scanline's share at `rate`, as the mixer counts it, which is 2 or 3 frames and
// now and then none.
class CallPattern {
public:
    CallPattern(uint32_t block, uint32_t rate) : block_(block), rate_(rate) {}
    uint32_t next() {
        if (block_) return block_;
        line_accumulator_ += 640ull * rate_;
        const auto n = uint32_t(line_accumulator_ / 10000000);
        line_accumulator_ %= 10000000;
        return n;
    }

private:
    uint32_t block_;
    uint32_t rate_;
    uint64_t line_accumulator_ = 0;
};

// Renders for about `seconds` of host time in the pattern's calls; returns frames
// rendered per host second.
double measure(Opm& opm, double seconds, uint32_t block, uint32_t rate) {
    std::vector<StereoFrame> out(4096);
    CallPattern pattern(block, rate);
    uint64_t frames = 0;
    int64_t checksum = 0;
    const auto t0 = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 64; ++i) {
            const uint32_t n = pattern.next();
            if (!n) continue;
            opm.generate(out.data(), n);
            checksum += out[n - 1].left;
            frames += n;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (elapsed < seconds);
    if (checksum == 0x7FFFFFFFFFFF) std::puts("");  // keeps the output alive
    return double(frames) / elapsed;
}

// Renders exactly `total` frames in the pattern's calls.
uint64_t render_frames(Opm& opm, uint64_t total, uint32_t block, uint32_t rate, std::FILE* dump) {
    std::vector<StereoFrame> out(4096);
    CallPattern pattern(block, rate);
    uint64_t frames = 0;
    int64_t checksum = 0;
    while (frames < total) {
        const uint32_t n = pattern.next();
        if (!n) continue;
        opm.generate(out.data(), n);
        if (dump) std::fwrite(out.data(), sizeof(StereoFrame), n, dump);
        checksum += out[n - 1].left;
        frames += n;
    }
    return frames + uint64_t(checksum == 0x7FFFFFFFFFFF);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    uint32_t rate = 0;  // both default rates
    const char* only = nullptr;
    uint64_t frames = 0;
    const char* dump_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
            rate = uint32_t(std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--pattern") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = uint64_t(std::atoll(argv[++i]));
        } else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) {
            dump_path = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_opm [--seconds S] [--rate R] [--pattern blocks|lines|single] [--frames N] "
                         "[--dump FILE]\n");
            return 2;
        }
    }
    // --frames renders at one rate: the one given, or 44,100 Hz.
    std::vector<uint32_t> rates;
    if (rate)
        rates = {rate};
    else if (frames)
        rates = {44100};
    else
        rates = {44100, kChipRate};
    HeadlessHost headless(false);
    Host host = headless.host();
    auto m = std::make_unique<Machine>(host, "/nonexistent");
    struct Pattern {
        const char* key;
        const char* name;
        uint32_t block;
    };
    for (const uint32_t r : rates) {
        std::printf("OPM, 8 channels x 4 operators keyed on, LFO (AM + PM) and noise, %u Hz\n", r);
        for (const Pattern& p :
             {Pattern{"blocks", "blocks of 1024 frames", 1024}, Pattern{"lines", "scanline shares (2-3 frames)", 0},
              Pattern{"single", "single frames", 1}}) {
            if (only && std::strcmp(only, p.key)) continue;
            setup(m->opm, r);
            if (frames) {
                std::FILE* dump = nullptr;
                if (dump_path && !(dump = std::fopen(dump_path, "wb"))) {
                    std::fprintf(stderr, "bench_opm: cannot write %s\n", dump_path);
                    return 1;
                }
                const uint64_t done = render_frames(m->opm, frames, p.block, r, dump);
                if (dump) std::fclose(dump);
                std::printf("  %-30s %llu frames\n", p.name, (unsigned long long)done);
                continue;
            }
            measure(m->opm, 0.2, p.block, r);  // the attacks, and a warm cache
            const double fps = measure(m->opm, seconds, p.block, r);
            std::printf("  %-30s %8.1f x real time (%.2f Mframes/s)\n", p.name, fps / r, fps / 1e6);
        }
    }
    return 0;
}
