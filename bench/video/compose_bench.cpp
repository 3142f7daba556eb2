// Line compositor benchmark: full 768 x 512 frames composed with every line dirty,
// for the heaviest layer mixes, set up through the machine's video registers and
// filled with pseudo-random pictures. Prints composed frames per host second, and
// the cost of a frame in which no line changed.
//
//   bench_video [--seconds S] [--scene NAME] [--no-sprites]
//
// --no-sprites switches the sprite/BG layer off (the compositor's debug switch), to
// tell the compositor's own cost from the sprite/BG line builder's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "frontend/headless/headless_host.h"

namespace {

using namespace mivoda;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 768;
constexpr int kLines = 512;

class Scene {
public:
    Scene() : headless_(false), bundle_(headless_.host()), m_(std::make_unique<Machine>(bundle_, "/nonexistent")) {
        m_->bus.allocate_stores();
        m_->crtc.reset();
        m_->tvram.reset();
        m_->gvram.reset();
        m_->sprite.reset();
        m_->palette.reset();
        // 768 x 512 at the 31 kHz timing.
        crtc_reg(20, 0x0016);
        crtc_reg(2, 0x20);
        crtc_reg(3, uint16_t(0x20 + kWidth / 8));
        crtc_reg(6, 0x20);
        crtc_reg(7, uint16_t(0x20 + kLines));
        for (uint32_t i = 0; i < 256; ++i) {
            pal(0xE82000 + 2 * i, uint16_t(next() | 1));
            pal(0xE82200 + 2 * i, uint16_t(next() | 1));
        }
    }

    Machine& machine() { return *m_; }

    uint32_t next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }
    void crtc_reg(int r, uint16_t v) {
        m_->crtc.write(0xE80000 + 2 * uint32_t(r), uint8_t(v >> 8));
        m_->crtc.write(0xE80000 + 2 * uint32_t(r) + 1, uint8_t(v));
    }
    void pal(uint32_t address, uint16_t v) {
        m_->palette.write(address, uint8_t(v >> 8));
        m_->palette.write(address + 1, uint8_t(v));
    }
    void vc(int reg, uint16_t v) { pal(0xE82400 + 0x100 * uint32_t(reg), v); }

    // Text: runs of colours with clear gaps, as characters leave them.
    void text() {
        for (uint32_t y = 0; y < 1024; ++y)
            for (uint32_t k = 0; k < 128; ++k) {
                const uint8_t mask = uint8_t(next());
                for (uint32_t p = 0; p < 4; ++p)
                    m_->tvram.write(0xE00000 + p * 0x20000 + y * 128 + (k ^ 1), uint8_t(mask & next()));
            }
    }
    // Graphic VRAM: every word random, a quarter of the nibbles clear.
    void graphics() {
        for (auto& w : m_->gvram.gr_vram) {
            uint32_t v = next() & 0xFFFF;
            for (int p = 0; p < 4; ++p)
                if ((next() & 3) == 0) v &= ~(0xFu << (4 * p));
            w = uint16_t(v);
        }
    }
    // 128 sprites spread over the screen, BG0 and BG1 with 8 x 8 tiles.
    void sprites_and_bg() {
        for (uint32_t o = 0; o < 0x4000; ++o) m_->sprite.write(0xEB8000 + o, uint8_t(next()));
        for (uint32_t o = 0x4000; o < 0x8000; o += 2) {
            const uint16_t e = uint16_t(next() & 0xCFFF);
            m_->sprite.write(0xEB8000 + o, uint8_t(e >> 8));
            m_->sprite.write(0xEB8000 + o + 1, uint8_t(e));
        }
        for (uint32_t s = 0; s < 128; ++s) {
            const uint16_t words[4] = {uint16_t(next() % (kWidth + 16)), uint16_t(next() % (kLines + 16)),
                                       uint16_t(next() & 0xCFFF), uint16_t(1 + next() % 3)};
            for (uint32_t k = 0; k < 4; ++k) {
                m_->sprite.write(0xEB0000 + 8 * s + 2 * k, uint8_t(words[k] >> 8));
                m_->sprite.write(0xEB0000 + 8 * s + 2 * k + 1, uint8_t(words[k]));
            }
        }
        m_->sprite.write(0xEB080D, 0x24);
        m_->sprite.write(0xEB080F, 0x20);
        m_->sprite.write(0xEB0811, 0x00);
        m_->sprite.write(0xEB0808, 0x02);
        m_->sprite.write(0xEB0809, 0x19);  // BG0 on map 0x4000, BG1 on map 0x6000
    }

    void frame() {
        Compositor& c = m_->compositor;
        c.mark_all_lines_dirty();
        for (int n = 0; n < kLines; ++n) c.render_line(n);
    }
    void static_frame() {
        Compositor& c = m_->compositor;
        for (int n = 0; n < kLines; ++n) c.render_line(n);
    }

private:
    HeadlessHost headless_;
    Host bundle_;
    std::unique_ptr<Machine> m_;
    uint32_t seed_ = 12345;
};

struct SceneDef {
    const char* name;
    const char* description;
    void (*setup)(Scene&);
};

const SceneDef kScenes[] = {
    {"text16x4sprites", "text + four 16-colour pages + sprites/BG",
     [](Scene& s) {
         s.text();
         s.graphics();
         s.sprites_and_bg();
         s.vc(0, 0x0000);
         s.vc(1, uint16_t((2 | 0 << 2 | 1 << 4) << 8 | 0xE4));  // graphic back, sprites, text front
         s.vc(2, 0x006F);
         for (int p = 0; p < 4; ++p) {
             s.crtc_reg(12 + 2 * p, uint16_t(37 * p + 3));
             s.crtc_reg(13 + 2 * p, uint16_t(91 * p + 5));
         }
     }},
    {"65536text", "65536 colours + text",
     [](Scene& s) {
         s.text();
         s.graphics();
         s.vc(0, 0x0003);
         s.vc(1, uint16_t((1 | 0 << 2 | 2 << 4) << 8 | 0xE4));
         s.vc(2, 0x002F);
         s.crtc_reg(12, 100);
         s.crtc_reg(13, 7);
     }},
    {"halftone16", "half-tone: four 16-colour pages mixed + text + sprites/BG",
     [](Scene& s) {
         s.text();
         s.graphics();
         s.sprites_and_bg();
         s.vc(0, 0x0000);
         s.vc(1, uint16_t((1 | 0 << 2 | 2 << 4) << 8 | 0xE4));
         s.vc(2, 0x1F6F);  // SP1E + MIX
     }},
    {"halftone65536", "65536 colours split, special on top + text",
     [](Scene& s) {
         s.text();
         s.graphics();
         s.vc(0, 0x0003);
         s.vc(1, uint16_t((1 | 0 << 2 | 2 << 4) << 8 | 0xE4));
         s.vc(2, 0x142F);  // SP14 + TOP
     }},
};

double run_for(double seconds, Scene& scene, bool dirty, long& frames) {
    frames = 0;
    const auto t0 = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i) {
            if (dirty)
                scene.frame();
            else
                scene.static_frame();
        }
        frames += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (elapsed < seconds);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    std::string only;
    bool sprites = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-sprites")) {
            sprites = false;
        } else {
            std::fprintf(stderr, "usage: bench_video [--seconds S] [--scene NAME] [--no-sprites]\n");
            return 2;
        }
    }
    std::printf("%-16s %12s %12s  %s\n", "scene", "frames/s", "us/frame", "layers");
    for (const SceneDef& def : kScenes) {
        if (!only.empty() && only != def.name) continue;
        Scene scene;
        def.setup(scene);
        scene.machine().compositor.sprite_layer_on = sprites;
        scene.frame();  // warm the caches
        long frames = 0;
        const double t = run_for(seconds, scene, true, frames);
        std::printf("%-16s %12.1f %12.1f  %s\n", def.name, double(frames) / t, t * 1e6 / double(frames),
                    def.description);
    }
    if (!only.empty()) return 0;
    // A static screen: every frame only tests the dirty flags.
    Scene scene;
    kScenes[0].setup(scene);
    scene.frame();
    long frames = 0;
    const double t = run_for(seconds / 4, scene, false, frames);
    std::printf("%-16s %12.1f %12.3f  %s\n", "static", double(frames) / t, t * 1e6 / double(frames),
                "no line dirty (the first scene, unchanged)");
    return 0;
}
