// The line compositor: composes each displayed output line from the text, graphic,
// sprite and BG layers into the back buffer.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Crtc;
class Gvram;
class Palette;
class Sprite;
class Tvram;

class Compositor {
public:
    static constexpr int kBackBufferWidth = 800;
    static constexpr int kBackBufferHeight = 600;
    // Output line n sits at row n + 16, pixel x at column x + 16; the border above
    // and to the left is never written.
    static constexpr int kBorder = 16;
    static constexpr int kUsableWidth = kBackBufferWidth - kBorder;   // 784
    static constexpr int kUsableLines = kBackBufferHeight - kBorder;  // 584
    static constexpr int kLineCapacity = 1024;
    static constexpr int kDirtyLines = 1024;
    // Output line numbers wrap at the dirty flags: line n is flag n & kLineMask.
    static constexpr uint32_t kLineMask = kDirtyLines - 1;
    // sprite_line and layer_flags hold element x at index x + kLayerOffset; they are
    // large enough for a 1024-pixel line plus a sprite hanging past either edge.
    static constexpr int kLayerOffset = 16;
    static constexpr int kSpriteLineCapacity = 1600;
    // layer_flags bits: the text pixel is opaque (set by the text builder), the
    // sprite or BG pixel is opaque (ORed in by the sprite/BG builder).
    static constexpr uint8_t kTextOpaque = 0x01;
    static constexpr uint8_t kSpriteOpaque = 0x02;

    // Reads the video devices' state; the sprite controller builds its layer's line.
    Compositor(const Crtc& crtc, const Palette& palette, const Tvram& tvram, const Gvram& gvram, Sprite& sprite)
        : crtc_(crtc), palette_(palette), tvram_(tvram), gvram_(gvram), sprite_(sprite) {}

    void mark_all_lines_dirty() { line_dirty.fill(1); }
    void mark_line_dirty(uint32_t line) { line_dirty[line & kLineMask] = 1; }

    // Composes `output_line` from the video state left after the CPU ran the line.
    void render_line(int32_t output_line);

    std::array<uint8_t, kDirtyLines> line_dirty{};
    bool frame_drawn = false;
    std::array<uint16_t, kBackBufferWidth * kBackBufferHeight> back_buffer{};

    // Filled by the sprite/BG builder: host pixels, and kSpriteOpaque in layer_flags
    // where a sprite or BG pixel is opaque. The text builder owns kTextOpaque.
    alignas(16) std::array<uint16_t, kSpriteLineCapacity> sprite_line{};
    alignas(16) std::array<uint8_t, kSpriteLineCapacity> layer_flags{};

    // Debug switches of the three layers; nothing in the emulation changes them.
    bool text_layer_on = true;
    bool graphic_layer_on = true;
    bool sprite_layer_on = true;

private:
    // Which layers a line has: text, sprite/BG, the graphic line (gr_line_) and the
    // special-mode pair (gr_base_line_, gr_special_line_).
    struct Layers {
        bool text = false;
        bool sprite = false;
        bool graphic = false;
        bool special = false;
    };

    // The builders for source line s and width w; then the composition of line n.
    bool build_text_layer(uint32_t s, int w);
    bool build_sprite_layer(int n);
    void build_graphic_layer(uint32_t s, int w, Layers& layers);
    void compose(int n, int w, const Layers& layers);

    const Crtc& crtc_;
    const Palette& palette_;
    const Tvram& tvram_;
    const Gvram& gvram_;
    Sprite& sprite_;

    alignas(16) std::array<uint16_t, kLineCapacity> text_line_{};
    alignas(16) std::array<uint16_t, kLineCapacity> gr_line_{};
    alignas(16) std::array<uint16_t, kLineCapacity> gr_base_line_{};
    alignas(16) std::array<uint16_t, kLineCapacity> gr_special_line_{};
    // Graphic VRAM rows laid out flat from a page's scroll position, one per page.
    alignas(16) std::array<std::array<uint16_t, kLineCapacity>, 4> rows_{};
};

}  // namespace mivoda
