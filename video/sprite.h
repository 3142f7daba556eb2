// Sprite and BG controller (bus range EB0000-EBFFFF): 128 sprites of 16 x 16 pixels,
// two scrollable tile layers, their registers and 32 KB of pattern and map memory.
//
// Patterns are expanded to one byte per pixel as they are written, and every sprite
// is indexed by the sprite rows it covers, so building a line walks tables only and
// touches just the sprites on that line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/compositor.h"

namespace mivoda {

class Crtc;
class Palette;

class Sprite {
public:
    static constexpr int kSprites = 128;
    static constexpr uint32_t kSpriteRegBytes = 0x400;  // EB0000-EB03FF
    static constexpr uint32_t kCtrlBase = 0x800;        // EB0800
    static constexpr uint32_t kCtrlBytes = 18;          // EB0800-EB0811
    // Control register bytes, offsets from EB0800.
    static constexpr uint32_t kCtrlBg0ScrollX = 0x00;  // high bytes; the low byte follows
    static constexpr uint32_t kCtrlBg0ScrollY = 0x02;
    static constexpr uint32_t kCtrlBg1ScrollX = 0x04;
    static constexpr uint32_t kCtrlBg1ScrollY = 0x06;
    static constexpr uint32_t kCtrlBgControlHigh = 0x08;
    static constexpr uint32_t kCtrlBgControlLow = 0x09;
    static constexpr uint32_t kCtrlHDisp = 0x0D;
    static constexpr uint32_t kCtrlVDisp = 0x0F;
    static constexpr uint32_t kCtrlResolution = 0x11;
    // BG control high byte: sprites and BG shown.
    static constexpr uint8_t kBgDisplayOn = 0x02;
    // BG control low byte: BG0 on and its map (bits 2-1), BG1 on and its map
    // (bits 5-4); a map field of 0 reads map area 0, any other value map area 1.
    static constexpr uint8_t kBg0On = 0x01;
    static constexpr unsigned kBg0MapShift = 1;
    static constexpr uint8_t kBg1On = 0x08;
    static constexpr unsigned kBg1MapShift = 4;
    static constexpr unsigned kBgMapMask = 3;
    // Resolution low byte: H1-H0 the horizontal resolution (non-zero: 16 x 16 BG
    // tiles; H1 also hides the whole layer), V0 the vertical resolution.
    static constexpr uint8_t kResolutionH = 0x03;
    static constexpr uint8_t kResolutionH0 = 0x01;
    static constexpr uint8_t kResolutionH1 = 0x02;
    static constexpr uint8_t kResolutionV0 = 0x04;
    static constexpr uint32_t kPatternBase = 0x8000;    // EB8000
    static constexpr uint32_t kPatternBytes = 0x8000;   // EB8000-EBFFFF
    static constexpr uint32_t kPattern8Bytes = 0x2000;  // 8 x 8 patterns live below this offset
    static constexpr uint32_t kMapArea0 = 0x4000;
    static constexpr uint32_t kMapArea1 = 0x6000;
    static constexpr uint32_t kMapBytes = 0x2000;
    // Widest line built: elements up to 30 past the width are written (a sprite
    // starting at the last element, a tile run ending past it), and must stay inside
    // sprite_line and layer_flags.
    static constexpr int kLineReach = 31;
    static constexpr int kMaxLineWidth = Compositor::kSpriteLineCapacity - Compositor::kLayerOffset - kLineReach;

    // Lines are built into the compositor's buffers with the text palette; the
    // offsets and line width follow the CRTC's display window.
    Sprite(Compositor& compositor, const Crtc& crtc, const Palette& palette);

    // Machine reset: clears sprites, pattern memory, the caches and the compositor's
    // sprite_line, then writes 0 to every control register byte.
    void reset();
    // Byte handlers for EB0000-EBFFFF (full 24-bit address). Addresses outside the
    // three areas read 0xFF and ignore writes.
    uint8_t read(uint32_t address) const;
    void write(uint32_t address, uint8_t value);

    // Fills the compositor's sprite_line for a sprite raster and ORs kSpriteOpaque into
    // its layer_flags where a sprite or BG pixel is opaque, for the first screen_width
    // pixels (bounded by the buffers, whatever the registers say).
    void build_line(uint32_t raster);

    // Record i's words (X, Y, attributes, priority) at 4i .. 4i + 3; bus byte EB0000 + n
    // is the high byte of word n / 2 when n is even, its low byte when n is odd.
    const std::array<uint16_t, kSpriteRegBytes / 2>& sprite_regs() const { return sprite_regs_; }
    // EB8000-EBFFFF in bus order.
    const std::array<uint8_t, kPatternBytes>& pattern_mem() const { return pattern_mem_; }
    // Pixel (x, y) of 16 x 16 pattern P at P * 256 + y * 16 + x.
    const std::array<uint8_t, 65536>& pattern16() const { return pattern16_; }
    // Pixel (x, y) of 8 x 8 pattern P at P * 64 + y * 8 + x.
    const std::array<uint8_t, 16384>& pattern8() const { return pattern8_; }

    bool display_on() const { return (sprite_ctrl_regs[kCtrlBgControlHigh] & kBgDisplayOn) != 0; }
    bool bg_on(int b) const { return bg_map_start[std::size_t(b)] != bg_map_end[std::size_t(b)]; }

    // EB0800-EB0811 in bus order (high byte of each register first); EB080D
    // (horizontal display position), EB080F (vertical display position) and EB0811
    // (resolution) feed the offsets below. Read by the CRTC and the compositor.
    std::array<uint8_t, kCtrlBytes> sprite_ctrl_regs{};
    // Offsets between sprite coordinates and the display, recomputed when the
    // position registers here or the CRTC's display start registers change.
    int32_t sprite_offset_x = 0;
    int32_t sprite_offset_y = 0;
    // The CRTC calls these after R02 (horizontal) or R06 (vertical) changed.
    void recompute_offset_x();
    void recompute_offset_y();

    // Derived from the control registers when they are written.
    std::array<uint32_t, 2> bg_scroll_x{};
    std::array<uint32_t, 2> bg_scroll_y{};
    // The BG tiles and scroll mask of the two horizontal resolutions.
    static constexpr uint32_t kTileSize8 = 8;
    static constexpr uint32_t kTileSize16 = 16;
    static constexpr uint32_t kScrollMask8 = 0x1FF;
    static constexpr uint32_t kScrollMask16 = 0x3FF;
    uint32_t bg_tile_size = kTileSize16;
    uint32_t bg_scroll_mask = kScrollMask8;
    // pattern_mem_ range of the map BG0 and BG1 read; empty when that BG is off.
    std::array<uint32_t, 2> bg_map_start{};
    std::array<uint32_t, 2> bg_map_end{};
    // Pattern writes below this offset can change a visible sprite or tile.
    uint32_t pattern_limit = kPatternBytes;

    // Save state: the records, the pattern and map memory, the control registers,
    // and the values a control write fixed that later writes do not recompute (the
    // scroll positions keep the mask of their own write; the tile size and mask are
    // set by the resolution register alone). after_load rebuilds the rest.
    template <class S>
    void serialize(S& s) {
        s.io(sprite_regs_);
        s.io(pattern_mem_);
        s.io(sprite_ctrl_regs);
        s.io(bg_scroll_x, kScrollMask16);
        s.io(bg_scroll_y, kScrollMask16);
        s.io(bg_tile_size, kTileSize16);
        s.io(bg_scroll_mask, kScrollMask16);
    }
    void after_load();

private:
    // Sprite row q (= sprite raster - sprite_offset_y + 16) is covered by sprite s when
    // (Y & 0x3FF) <= q <= (Y & 0x3FF) + 15.
    static constexpr int kSpriteRows = 1024 + 15;
    using SpriteMask = std::array<uint64_t, 2>;

    void write_sprite_reg(uint32_t offset, uint8_t value);
    void write_ctrl(uint32_t index, uint8_t value);
    void write_pattern(uint32_t offset, uint8_t value);
    // Brings the pixel caches and row masks up to date with pattern_mem_[offset].
    void expand_pattern(uint32_t offset);

    void recompute_map_ranges();
    void recompute_pattern_limit();
    void mark_sprite_lines(uint16_t y_word);
    void index_sprite_rows(int sprite, uint32_t y, bool present);
    uint32_t line_width() const;

    template <bool Under>
    void draw_sprites(const uint8_t* list, int count, uint32_t raster, int width);
    template <bool Over>
    void draw_bg8(int bg, uint32_t raster, int width);
    template <bool Over>
    void draw_bg16(int bg, uint32_t raster, int width);
    void resolve_line(int width);

    Compositor& compositor_;
    const Crtc& crtc_;
    const Palette& palette_;

    std::array<uint16_t, kSpriteRegBytes / 2> sprite_regs_{};
    std::array<uint8_t, kPatternBytes> pattern_mem_{};
    std::array<uint8_t, 65536> pattern16_{};
    std::array<uint8_t, 16384> pattern8_{};
    // The same caches with every row mirrored, so that flipped rows load as a block.
    std::array<uint8_t, 65536> pattern16_flip_{};
    std::array<uint8_t, 16384> pattern8_flip_{};
    // Which pixels of each pattern row are opaque (bit x: pixel x), kept with the
    // caches so that empty and solid rows are drawn without per-pixel tests.
    std::array<uint16_t, 256 * 16> row16_opaque_{};
    std::array<uint8_t, 256 * 8> row8_opaque_{};
    std::array<SpriteMask, kSpriteRows> row_sprites_{};
    // The line is built as text palette indices (block x 16 + pixel; 0 where clear),
    // and each element looked up once when the layers are done.
    alignas(16) std::array<uint8_t, Compositor::kSpriteLineCapacity> index_line_{};
    // The number of the sprite that last wrote each element of this line, 0xFF for
    // none; all 0xFF between lines.
    alignas(16) std::array<uint8_t, Compositor::kSpriteLineCapacity> sprite_pri_{};
};

}  // namespace mivoda
