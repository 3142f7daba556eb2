#include "video/sprite.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#include "core/bus.h"
#include "video/crtc.h"
#include "video/palette.h"

namespace mivoda {

namespace {

constexpr uint32_t kBgControlHigh = Sprite::kCtrlBgControlHigh;
constexpr uint32_t kBgControlLow = Sprite::kCtrlBgControlLow;
constexpr uint32_t kHDisp = Sprite::kCtrlHDisp;
constexpr uint32_t kVDisp = Sprite::kCtrlVDisp;
constexpr uint32_t kResolution = Sprite::kCtrlResolution;

// The controller's bus range: 64 KB from EB0000.
constexpr uint32_t kWindowMask = io_map::kSprite.last - io_map::kSprite.first;
static_assert((io_map::kSprite.first & kWindowMask) == 0);

// A sprite record's words.
constexpr uint32_t kRecordWords = 4;
constexpr uint32_t kWordX = 0;
constexpr uint32_t kWordY = 1;
constexpr uint32_t kWordAttr = 2;
constexpr uint32_t kWordLevel = 3;
// Sprite positions keep 10 bits; a sprite is 16 pixels square.
constexpr uint32_t kCoordinateMask = 0x3FF;
constexpr int kSpriteSize = 16;
// Word 3: the priority level, 0 (not shown) to 3.
constexpr unsigned kLevelMask = 3;
// Sprite X 0 lies this far left of the display position's column.
constexpr int32_t kOriginX = 32;
// Levels 1-3 are shown, 0 is not.
constexpr int kShownLevels = 3;
// sprite_pri_ where no sprite wrote.
constexpr uint8_t kNoSprite = 0xFF;

// Sprite attribute word (word 2) and BG map entries share this layout.
constexpr uint16_t kVFlip = 0x8000;
constexpr uint16_t kHFlip = 0x4000;
constexpr uint16_t kPatternNumber = 0x00FF;
// The colour block (bits 11-8) as the high nibble of a text palette index.
constexpr uint32_t colour_base(uint16_t attr) { return uint32_t(attr >> 4) & 0xF0; }

constexpr uint8_t kSpriteOpaque = Compositor::kSpriteOpaque;

constexpr int kOff = Compositor::kLayerOffset;
constexpr int kReach = Sprite::kLineReach;
constexpr int kMaxWidth = Sprite::kMaxLineWidth;
static_assert(kMaxWidth >= int(Crtc::kMaxScreenWidth));
static_assert(std::tuple_size_v<decltype(Compositor::sprite_line)> >= size_t(kMaxWidth + kOff + kReach));
static_assert(std::tuple_size_v<decltype(Compositor::layer_flags)> >= size_t(kMaxWidth + kOff + kReach));

// Index in the 16 x 16 cache of the two pixels held by pattern byte o: a pattern is
// four 8 x 8 blocks (top-left, bottom-left, top-right, bottom-right) of 8 rows of
// 4 bytes, high nibble left.
constexpr uint32_t pattern16_index(uint32_t o) {
    return (o & 0x7F80) * 2 + (o & 0x3C) * 4 + (o & 3) * 2 + ((o >> 3) & 8);
}

// Bits x and x + 1 of a row's opacity mask follow the byte just written.
template <typename Mask>
inline void set_opaque(Mask& mask, uint32_t x, uint8_t left, uint8_t right) {
    const uint32_t bits = uint32_t(left != 0) << x | uint32_t(right != 0) << (x + 1);
    mask = Mask((mask & ~(3u << x)) | bits);
}

// Lines are built 8 or 16 elements at a time in portable vector types; loads and
// stores go through memcpy since tile and sprite edges fall anywhere.
using V16 = uint8_t __attribute__((vector_size(16)));
using V8 = uint8_t __attribute__((vector_size(8)));

template <typename V>
inline V load(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
inline void store(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// One tile row on the index line: its opaque pixels, tagged with the colour block,
// replace what is there (Over), or the row is the first layer and stored as is.
template <typename V, bool Over>
inline void put_tile_row(uint8_t* __restrict line, const uint8_t* __restrict src, uint8_t base) {
    const V c = load<V>(src);
    const V opaque = V(c != 0);
    if constexpr (Over)
        store(line, V((c | base) & opaque) | (load<V>(line) & ~opaque));
    else
        store(line, V((c | base) & opaque));
}

}  // namespace

Sprite::Sprite(Compositor& compositor, const Crtc& crtc, const Palette& palette)
    : compositor_(compositor), crtc_(crtc), palette_(palette) {
    sprite_pri_.fill(kNoSprite);
    // Every record starts at Y = 0, so all sprites cover sprite rows 0-15.
    for (int s = 0; s < kSprites; ++s) index_sprite_rows(s, 0, true);
}

void Sprite::reset() {
    sprite_regs_.fill(0);
    pattern_mem_.fill(0);
    pattern16_.fill(0);
    pattern8_.fill(0);
    pattern16_flip_.fill(0);
    pattern8_flip_.fill(0);
    row16_opaque_.fill(0);
    row8_opaque_.fill(0);
    row_sprites_.fill(SpriteMask{});
    for (int s = 0; s < kSprites; ++s) index_sprite_rows(s, 0, true);
    compositor_.sprite_line.fill(0);
    // Through the write path, so only registers that were non-zero change anything.
    for (uint32_t i = 0; i < kCtrlBytes; ++i) write_ctrl(i, 0);
    pattern_limit = kPatternBytes;
}

uint8_t Sprite::read(uint32_t address) const {
    address &= Bus::kAddressMask;
    if ((address & ~kWindowMask) != io_map::kSprite.first) return 0xFF;
    const uint32_t offset = address & kWindowMask;
    if (offset < kSpriteRegBytes) {
        const uint16_t word = sprite_regs_[offset >> 1];
        return uint8_t((offset & 1) ? word : word >> 8);
    }
    if (offset >= kCtrlBase && offset < kCtrlBase + kCtrlBytes) return sprite_ctrl_regs[offset - kCtrlBase];
    if (offset >= kPatternBase) return pattern_mem_[offset - kPatternBase];
    return 0xFF;
}

void Sprite::write(uint32_t address, uint8_t value) {
    address &= Bus::kAddressMask;
    if ((address & ~kWindowMask) != io_map::kSprite.first) return;
    const uint32_t offset = address & kWindowMask;
    if (offset < kSpriteRegBytes)
        write_sprite_reg(offset, value);
    else if (offset >= kCtrlBase && offset < kCtrlBase + kCtrlBytes)
        write_ctrl(offset - kCtrlBase, value);
    else if (offset >= kPatternBase)
        write_pattern(offset - kPatternBase, value);
}

// ---- Sprite records -------------------------------------------------------------

void Sprite::index_sprite_rows(int sprite, uint32_t y, bool present) {
    const uint64_t bit = uint64_t(1) << (sprite & 63);
    const size_t half = size_t(sprite >> 6);
    y &= kCoordinateMask;
    for (uint32_t q = y; q < y + kSpriteSize; ++q) {
        uint64_t& m = row_sprites_[q][half];
        m = present ? (m | bit) : (m & ~bit);
    }
}

void Sprite::mark_sprite_lines(uint16_t y_word) {
    Compositor& comp = compositor_;
    const uint32_t first = (uint32_t(y_word) - kSpriteSize + uint32_t(sprite_offset_y)) & Compositor::kLineMask;
    for (uint32_t k = 0; k < kSpriteSize; ++k) comp.mark_line_dirty(first + k);

    // The compositor shows sprite raster 2n or n / 2 on output line n in some
    // resolution combinations; mark the lines that actually show these rasters too.
    const uint8_t res = sprite_ctrl_regs[kResolution];
    if (!(res & kResolutionH0)) return;
    const bool doubled = (res & kResolutionV0) != 0;
    const bool halved = (crtc_.crtc_regs[Crtc::kR20Low] & Crtc::kR20VD0) != 0;
    if (doubled == halved) return;
    const int64_t lo = int64_t(y_word & kCoordinateMask) + sprite_offset_y - kSpriteSize;
    for (int64_t r = std::max<int64_t>(lo, 0); r < lo + kSpriteSize; ++r) {
        if (doubled) {
            if (!(r & 1)) comp.mark_line_dirty(uint32_t(r >> 1));
        } else {
            comp.mark_line_dirty(uint32_t(2 * r));
            comp.mark_line_dirty(uint32_t(2 * r + 1));
        }
    }
}

void Sprite::write_sprite_reg(uint32_t offset, uint8_t value) {
    const uint32_t w = offset >> 1;
    const uint16_t old = sprite_regs_[w];
    const uint16_t now = (offset & 1) ? uint16_t((old & 0xFF00) | value) : uint16_t((old & 0x00FF) | value << 8);
    if (now == old) return;
    const uint32_t record = w / kRecordWords;
    const uint16_t old_y = sprite_regs_[record * kRecordWords + kWordY];
    mark_sprite_lines(old_y);
    sprite_regs_[w] = now;
    const uint16_t new_y = sprite_regs_[record * kRecordWords + kWordY];
    if (((old_y ^ new_y) & kCoordinateMask) != 0) {
        index_sprite_rows(int(record), old_y, false);
        index_sprite_rows(int(record), new_y, true);
    }
    mark_sprite_lines(new_y);
}

// ---- Control registers ----------------------------------------------------------

void Sprite::recompute_offset_x() {
    sprite_offset_x =
        (int32_t(sprite_ctrl_regs[kHDisp]) - int32_t(crtc_.h_disp_start)) * Crtc::kColumnPixels - kOriginX;
}

void Sprite::recompute_offset_y() {
    const int32_t q = (sprite_ctrl_regs[kResolution] & kResolutionV0) ? 1 : 2;
    sprite_offset_y = (int32_t(sprite_ctrl_regs[kVDisp]) - int32_t(crtc_.v_disp_start)) / q;  // toward zero
}

void Sprite::recompute_map_ranges() {
    const uint8_t c = sprite_ctrl_regs[kBgControlLow];
    auto set = [&](int b, bool on, uint32_t map_bits) {
        const uint32_t start = map_bits ? kMapArea1 : kMapArea0;
        bg_map_start[size_t(b)] = on ? start : 0;
        bg_map_end[size_t(b)] = on ? start + kMapBytes : 0;
    };
    set(1, (c & kBg1On) != 0, (c >> kBg1MapShift) & kBgMapMask);
    set(0, (c & kBg0On) != 0, (c >> kBg0MapShift) & kBgMapMask);
}

void Sprite::recompute_pattern_limit() {
    // Offsets from the first map in use upward hold map data, not patterns.
    if (bg_map_start[0] == kMapArea0 || bg_map_start[1] == kMapArea0)
        pattern_limit = kMapArea0;
    else if (bg_map_start[0] == kMapArea1 || bg_map_start[1] == kMapArea1)
        pattern_limit = kMapArea1;
    else
        pattern_limit = kPatternBytes;
}

void Sprite::write_ctrl(uint32_t index, uint8_t value) {
    if (sprite_ctrl_regs[index] == value) return;
    sprite_ctrl_regs[index] = value;
    Compositor& comp = compositor_;
    switch (index) {
    // clang-format off
    case kCtrlBg0ScrollX: case kCtrlBg0ScrollX + 1: case kCtrlBg0ScrollY: case kCtrlBg0ScrollY + 1:
    case kCtrlBg1ScrollX: case kCtrlBg1ScrollX + 1: case kCtrlBg1ScrollY: case kCtrlBg1ScrollY + 1: {
        // clang-format on
        const uint32_t reg = index >> 1;  // BG0 X, BG0 Y, BG1 X, BG1 Y
        const uint32_t word = uint32_t(sprite_ctrl_regs[reg * 2] << 8 | sprite_ctrl_regs[reg * 2 + 1]);
        auto& target = (reg & 1) ? bg_scroll_y : bg_scroll_x;
        target[reg >> 1] = word & bg_scroll_mask;
        comp.mark_all_lines_dirty();
        break;
    }
    case kBgControlHigh: comp.mark_all_lines_dirty(); break;
    case kBgControlLow:
        comp.mark_all_lines_dirty();
        recompute_map_ranges();
        recompute_pattern_limit();
        break;
    case kHDisp:
        recompute_offset_x();
        comp.mark_all_lines_dirty();
        break;
    case kVDisp:
        recompute_offset_y();
        comp.mark_all_lines_dirty();
        break;
    case kResolution: {
        const bool big = (value & kResolutionH) != 0;
        bg_tile_size = big ? kTileSize16 : kTileSize8;
        bg_scroll_mask = big ? kScrollMask16 : kScrollMask8;
        recompute_pattern_limit();
        recompute_offset_x();
        recompute_offset_y();
        break;
    }
    default: break;
    }
    comp.frame_drawn = true;
}

// ---- Pattern and map memory -----------------------------------------------------

void Sprite::write_pattern(uint32_t o, uint8_t value) {
    if (pattern_mem_[o] == value) return;
    pattern_mem_[o] = value;
    expand_pattern(o);
    const bool in_map = (o >= bg_map_start[0] && o < bg_map_end[0]) || (o >= bg_map_start[1] && o < bg_map_end[1]);
    if (o < pattern_limit || in_map) compositor_.mark_all_lines_dirty();
}

void Sprite::expand_pattern(uint32_t o) {
    const uint8_t value = pattern_mem_[o];
    const uint8_t left = uint8_t(value >> 4);
    const uint8_t right = uint8_t(value & 0xF);
    if (o < kPattern8Bytes) {
        pattern8_[2 * o] = left;
        pattern8_[2 * o + 1] = right;
        const uint32_t m8 = (2 * o) ^ 7;  // the same row, mirrored
        pattern8_flip_[m8] = left;
        pattern8_flip_[m8 - 1] = right;
        set_opaque(row8_opaque_[o >> 2], (2 * o) & 7, left, right);
    }
    const uint32_t i = pattern16_index(o);
    pattern16_[i] = left;
    pattern16_[i + 1] = right;
    const uint32_t m16 = i ^ 15;
    pattern16_flip_[m16] = left;
    pattern16_flip_[m16 - 1] = right;
    set_opaque(row16_opaque_[i >> 4], i & 15, left, right);
}

void Sprite::after_load() {
    for (uint32_t o = 0; o < kPatternBytes; ++o) expand_pattern(o);
    row_sprites_.fill(SpriteMask{});
    for (int s = 0; s < kSprites; ++s) index_sprite_rows(s, sprite_regs_[size_t(s) * kRecordWords + kWordY], true);
    // Only the two sizes a resolution write sets.
    if (bg_tile_size != kTileSize8) bg_tile_size = kTileSize16;
    recompute_map_ranges();
    recompute_pattern_limit();
    recompute_offset_x();
    recompute_offset_y();
    compositor_.mark_all_lines_dirty();
}

// ---- Line build -----------------------------------------------------------------

uint32_t Sprite::line_width() const { return std::min<uint32_t>(crtc_.screen_width, uint32_t(kMaxWidth)); }

void Sprite::build_line(uint32_t raster) {
    const int width = int(line_width());

    // The sprites on this raster, by level, highest number first (drawing order).
    std::array<std::array<uint8_t, kSprites>, kShownLevels> lists;
    std::array<int, kShownLevels> counts{};
    const int64_t q = int64_t(raster) - sprite_offset_y + kSpriteSize;
    if (q >= 0 && q < kSpriteRows) {
        const SpriteMask& mask = row_sprites_[size_t(q)];
        for (int half = 1; half >= 0; --half) {
            uint64_t bits = mask[size_t(half)];
            while (bits) {
                const int b = 63 - std::countl_zero(bits);
                bits &= ~(uint64_t(1) << b);
                const int s = half * 64 + b;
                const unsigned level = sprite_regs_[size_t(s) * kRecordWords + kWordLevel] & kLevelMask;
                if (level) lists[level - 1][size_t(counts[level - 1]++)] = uint8_t(s);
            }
        }
    }

    // A BG drawn first covers the whole width, so it stores its rows outright and
    // the line needs no clearing.
    bool clear = false;
    auto draw_bg = [&](int b) {
        if (!bg_on(b)) return;
        const bool over = !clear;
        clear = true;
        if (bg_tile_size == kTileSize8)
            over ? draw_bg8<false>(b, raster, width) : draw_bg8<true>(b, raster, width);
        else
            over ? draw_bg16<false>(b, raster, width) : draw_bg16<true>(b, raster, width);
    };
    auto sprites = [&](int level) {
        if (!counts[size_t(level)]) return;
        if (!clear) {
            // Elements past the width are never read back, so whole blocks may spill there.
            for (int x = 0; x < width; x += 16) store(index_line_.data() + kOff + x, V16{});
            clear = true;
        }
        draw_sprites<false>(lists[size_t(level)].data(), counts[size_t(level)], raster, width);
    };
    if (counts[0] && bg_on(1)) {
        draw_bg(1);
        draw_sprites<true>(lists[0].data(), counts[0], raster, width);
    } else {
        sprites(0);
        draw_bg(1);
    }
    sprites(1);
    draw_bg(0);
    sprites(2);
    if (!clear)
        for (int x = 0; x < width; x += 16) store(index_line_.data() + kOff + x, V16{});
    resolve_line(width);

    // Leave sprite_pri_ all kNoSprite for the next line, clearing only what sprites wrote.
    for (int level = 0; level < kShownLevels; ++level)
        for (int n = 0; n < counts[size_t(level)]; ++n) {
            const int64_t t = int64_t(sprite_regs_[size_t(lists[size_t(level)][size_t(n)]) * kRecordWords + kWordX]) +
                              sprite_offset_x;
            if (t >= 0 && t < 65536) store(sprite_pri_.data() + (t & kCoordinateMask), ~V16{});
        }
}

void Sprite::resolve_line(int width) {
    // Every clear element holds index 0 (tiles and sprites write opaque pixels only,
    // and the line starts cleared or stored whole), which maps to 0: no test per element.
    std::array<uint16_t, 256> lut;
    std::memcpy(lut.data(), palette_.text_pal_host.data(), sizeof lut);
    lut[0] = 0;
    const uint8_t* idx = index_line_.data() + kOff;
    uint16_t* line = compositor_.sprite_line.data() + kOff;
    uint8_t* flags = compositor_.layer_flags.data() + kOff;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const V16 v = load<V16>(idx + x);
        store(flags + x, load<V16>(flags + x) | (V16(v != 0) & kSpriteOpaque));
    }
    for (; x < width; ++x)
        if (idx[x]) flags[x] = uint8_t(flags[x] | kSpriteOpaque);
    // Eight lookups gathered into one vector store: the stores, not the loads, limit
    // a plain loop.
    using V8x16 = uint16_t __attribute__((vector_size(16)));
    for (x = 0; x + 8 <= width; x += 8) {
        const uint8_t* p = idx + x;
        const V8x16 px = {lut[p[0]], lut[p[1]], lut[p[2]], lut[p[3]], lut[p[4]], lut[p[5]], lut[p[6]], lut[p[7]]};
        std::memcpy(line + x, &px, sizeof px);
    }
    for (; x < width; ++x) line[x] = lut[idx[x]];
}

// Under draws level-1 sprites after BG1, lowest number first, into the elements BG1
// left clear: the lowest-numbered opaque sprite is what the usual order leaves there,
// and sprite_pri_ ends up the same.
template <bool Under>
void Sprite::draw_sprites(const uint8_t* list, int count, uint32_t raster, int width) {
    uint8_t* line = index_line_.data();
    uint8_t* pri = sprite_pri_.data();
    for (int n = 0; n < count; ++n) {
        const uint8_t s = list[Under ? count - 1 - n : n];
        const uint16_t* rec = sprite_regs_.data() + size_t(s) * kRecordWords;
        const int64_t t = int64_t(rec[kWordX]) + sprite_offset_x;
        if (t < 0 || t >= 65536) continue;
        const int i0 = int(t & kCoordinateMask);
        if (i0 >= width + kOff) continue;
        const int64_t d = int64_t(rec[kWordY] & kCoordinateMask) - int64_t(raster) + sprite_offset_y;
        if (d < 1 || d > kSpriteSize) continue;
        const uint16_t attr = rec[kWordAttr];
        const int row = (attr & kVFlip) ? int(d - 1) : int(kSpriteSize - d);
        const size_t pattern_row = size_t(attr & kPatternNumber) * kSpriteSize + size_t(row);
        if (row16_opaque_[pattern_row] == 0) continue;
        const uint8_t* src = ((attr & kHFlip) ? pattern16_flip_.data() : pattern16_.data()) + pattern_row * 16;
        // A lower-numbered sprite already here stays in front, whatever its level.
        const V16 c = load<V16>(src);
        const V16 p = load<V16>(pri + i0);
        const V16 take = V16(c != 0) & V16(p >= s);
        const uint8_t base = uint8_t(colour_base(attr));
        const V16 under = load<V16>(line + i0);
        const V16 put = Under ? V16(take & V16(under == 0)) : take;
        store(line + i0, V16((c | base) & put) | (under & ~put));
        store(pri + i0, V16(take & s) | (p & ~take));
    }
}

// Both tile sizes walk the map row left to right from the scroll position. The tile
// count covers the whole width even when it is not a multiple of the tile size.

template <bool Over>
void Sprite::draw_bg8(int bg, uint32_t raster, int width) {
    uint8_t* line = index_line_.data();
    const uint32_t y = bg_scroll_y[size_t(bg)] + raster - uint32_t(sprite_offset_y);
    const uint8_t* map = pattern_mem_.data() + bg_map_start[size_t(bg)] + ((y & 0x1F8) >> 3) * 128;
    const uint32_t pixel_row = y & 7;
    const uint32_t x = bg_scroll_x[size_t(bg)] - uint32_t(sprite_offset_x);
    const int fine = int(x & 7);
    uint32_t column = (x & 0x1F8) >> 3;
    const int tiles = (width + fine + 7) / 8;
    int i = kOff - fine;
    for (int t = 0; t < tiles; ++t, i += 8, column = (column + 1) & 63) {
        const uint16_t entry = uint16_t(map[column * 2] << 8 | map[column * 2 + 1]);
        const uint32_t row = (entry & kVFlip) ? 7 - pixel_row : pixel_row;
        const size_t pattern_row = size_t(entry & kPatternNumber) * 8 + row;
        const uint8_t* src = ((entry & kHFlip) ? pattern8_flip_.data() : pattern8_.data()) + pattern_row * 8;
        put_tile_row<V8, Over>(line + i, src, uint8_t(colour_base(entry)));
    }
}

template <bool Over>
void Sprite::draw_bg16(int bg, uint32_t raster, int width) {
    uint8_t* line = index_line_.data();
    const uint32_t y = bg_scroll_y[size_t(bg)] + raster - uint32_t(sprite_offset_y);
    const uint8_t* map = pattern_mem_.data() + bg_map_start[size_t(bg)] + ((y & 0x3F0) >> 4) * 128;
    const uint32_t pixel_row = y & 15;
    // 16 x 16 tiles scroll in display coordinates: no horizontal sprite offset.
    const uint32_t x = bg_scroll_x[size_t(bg)];
    const int fine = int(x & 15);
    uint32_t column = (x & 0x3F0) >> 4;
    const int tiles = (width + fine + 15) / 16;
    int i = kOff - fine;
    for (int t = 0; t < tiles; ++t, i += 16, column = (column + 1) & 63) {
        const uint16_t entry = uint16_t(map[column * 2] << 8 | map[column * 2 + 1]);
        const uint32_t row = (entry & kVFlip) ? 15 - pixel_row : pixel_row;
        const size_t pattern_row = size_t(entry & kPatternNumber) * 16 + row;
        const uint8_t* src = ((entry & kHFlip) ? pattern16_flip_.data() : pattern16_.data()) + pattern_row * 16;
        put_tile_row<V16, Over>(line + i, src, uint8_t(colour_base(entry)));
    }
}

}  // namespace mivoda
