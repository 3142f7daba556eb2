// The line compositor: composes each displayed output line from the text, graphic,
// sprite and BG layers into the back buffer.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Compositor {
public:
    static constexpr int kBackBufferWidth = 800;
    static constexpr int kBackBufferHeight = 600;

    explicit Compositor(Machine& machine) : machine_(machine) {}

    void mark_all_lines_dirty() { LineDirty.fill(1); }
    void mark_line_dirty(uint32_t line) { LineDirty[line & 0x3FF] = 1; }

    // Composes CurrentOutputLine from the video state left after the CPU ran the line.
    void render_line(int32_t output_line);

    std::array<uint8_t, 1024> LineDirty{};
    bool FrameDrawn = false;
    std::array<uint16_t, kBackBufferWidth * kBackBufferHeight> BackBuffer{};

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
