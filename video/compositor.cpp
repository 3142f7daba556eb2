#include "video/compositor.h"

#include <algorithm>
#include <cstring>

#include "video/crtc.h"
#include "video/gvram.h"
#include "video/palette.h"
#include "video/sprite.h"
#include "video/tvram.h"

namespace mivoda {

namespace {

constexpr int kOff = Compositor::kLayerOffset;
constexpr uint8_t kTextOpaque = Compositor::kTextOpaque;
constexpr uint8_t kSpriteOpaque = Compositor::kSpriteOpaque;

// Graphic VRAM: 512 x 512 words; a 16-colour page is a nibble of each word, a
// 256-colour page a byte.
constexpr int kVramColumns = int(Gvram::kColumns);
constexpr uint32_t kPageCoordinateMask = Gvram::kColumns - 1;  // 0x1FF: rows and columns wrap
constexpr unsigned kPageCoordinateBits = 9;
static_assert(kPageCoordinateMask == (1u << kPageCoordinateBits) - 1);
static_assert(Gvram::kRows == Gvram::kColumns);
constexpr unsigned kNibbleBits = Gvram::kNibbleBits;
constexpr unsigned kNibbleMask = Gvram::kNibbleMask;
constexpr int kByteBits = 8;
constexpr int kByteMask = 0xFF;
constexpr int kLowNibble = 0x0F;
constexpr int kHighNibble = 0xF0;
// The 1024 x 1024 page: coordinates wrap at 1024; the nibble of a pixel is chosen
// by the 512 halves its X and Y lie in, two nibbles apart for Y.
constexpr uint32_t kCoordinateMask1024 = 0x3FF;
constexpr uint32_t kHalf1024 = 512;
// The pixel value bit that marks a special pixel in the special modes.
constexpr unsigned kSpecialPixel = 0x01;
// The text screen wraps vertically at its 1024 rows.
constexpr uint32_t kTextRowMask = Tvram::kHeight - 1;
constexpr uint32_t kTextColumnMask = Tvram::kWidth - 1;

constexpr uint8_t kShowSlot0 = Palette::kShowSlot0;
constexpr uint8_t kShowSlot1 = Palette::kShowSlot1;
constexpr uint8_t kShowSlot2 = Palette::kShowSlot2;
constexpr uint8_t kShowSlots = Palette::kShowSlots;
constexpr uint8_t kShow1024 = Palette::kShow1024;
constexpr uint8_t kShowText = Palette::kShowText;
constexpr uint8_t kShowSprite = Palette::kShowSprite;

// Host-format constants of the half-tone mix, copied out of the palette once per
// line so the loops keep them in registers.
struct HalfTone {
    uint16_t mask;
    uint16_t spare;
    uint16_t carry;
};

// ---- One pixel or eight ------------------------------------------------------------
// Every per-pixel rule below is written once, over a lane type: Lane1 for single
// pixels, Lane8 for eight at a time in the compiler's generic vectors (SSE2 on
// x86-64). Conditions are lane masks (all ones or zero), so no rule branches per
// pixel; a line is done eight pixels at a time and the rest one by one.

using Px8 = uint16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));

inline uint16_t nonzero(uint16_t v) { return v ? 0xFFFF : 0; }
inline Px8 nonzero(Px8 v) { return (Px8)(v != 0); }
inline uint16_t is_zero(uint16_t v) { return v ? 0 : 0xFFFF; }
inline Px8 is_zero(Px8 v) { return (Px8)(v == 0); }
// a where the mask m is set, else b.
inline uint16_t select(uint16_t m, uint16_t a, uint16_t b) { return uint16_t((a & m) | (b & ~m)); }
inline Px8 select(Px8 m, Px8 a, Px8 b) { return (a & m) | (b & ~m); }

struct Lane1 {
    using V = uint16_t;
    static V load(const uint16_t* p) { return *p; }
    static void store(uint16_t* p, V v) { *p = v; }
    static V flags(const uint8_t* p) { return *p; }
    static void store_flags(uint8_t* p, V v) { *p = uint8_t(v); }
    static V splat(uint16_t v) { return v; }
    static V lookup(V index, const uint16_t* table) { return table[index]; }
};

struct Lane8 {
    using V = Px8;
    static V load(const uint16_t* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(uint16_t* p, V v) { std::memcpy(p, &v, sizeof v); }
    static V flags(const uint8_t* p) {
        Bytes8 f;
        std::memcpy(&f, p, sizeof f);
        return __builtin_convertvector(f, Px8);
    }
    static void store_flags(uint8_t* p, V v) {
        const Bytes8 f = __builtin_convertvector(v, Bytes8);
        std::memcpy(p, &f, sizeof f);
    }
    static V splat(uint16_t v) { return V{} + v; }
    static V lookup(V index, const uint16_t* table) {
        V r;
        for (int i = 0; i < 8; ++i) r[i] = table[index[i]];
        return r;
    }
};

template <class Rule>
inline void each_pixel(int w, Rule rule) {
    int x = 0;
    for (; x + 8 <= w; x += 8) rule(x, Lane8{});
    for (; x < w; ++x) rule(x, Lane1{});
}

// The per-component average of s and p: ((s & mask) + (p & mask) + carry) >> 1 in 17
// bits. The mask always clears bit 0 (the lowest component's lowest bit, or the
// spare bit), so every term is even and can be halved first: 16 bits suffice.
template <class V>
inline V mix(V s, V p, HalfTone h) {
    return V(((s & h.mask) >> 1) + ((p & h.mask) >> 1) + (nonzero(V(p & h.spare)) & uint16_t(h.carry >> 1)));
}

// ---- Source rows ----------------------------------------------------------------

// Row y of a 512 x 512 page, starting at column x0 and wrapping from 511 to 0, laid
// out flat so that the pixel loops need no wrap test.
void fetch_row(uint16_t* dst, const uint16_t* vram, uint32_t y, uint32_t x0, int w) {
    const uint16_t* row = vram + (y & kPageCoordinateMask) * kVramColumns;
    uint32_t col = x0 & kPageCoordinateMask;
    for (int x = 0; x < w;) {
        const int n = std::min(w - x, int(kVramColumns - col));
        std::memcpy(dst + x, row + col, size_t(n) * 2);
        x += n;
        col = 0;
    }
}

// The 1024 x 1024 page: the nibble values of row Y from column X0, X wrapping at 1024.
// Each 512-column half is a different nibble of the same words.
void fetch_row_1024(uint16_t* dst, const uint16_t* vram, uint32_t y, uint32_t x0, int w) {
    y &= kCoordinateMask1024;
    const uint16_t* row = vram + (y & kPageCoordinateMask) * kVramColumns;
    const int y_half = y >= kHalf1024 ? 2 : 0;
    uint32_t x_pos = x0 & kCoordinateMask1024;
    for (int x = 0; x < w;) {
        const uint32_t col = x_pos & kPageCoordinateMask;
        const int shift = int(kNibbleBits) * (y_half + (x_pos >= kHalf1024 ? 1 : 0));
        const int n = std::min(w - x, int(kVramColumns - col));
        for (int i = 0; i < n; ++i) dst[x + i] = uint16_t((row[col + i] >> shift) & kNibbleMask);
        x += n;
        x_pos = (x_pos + uint32_t(n)) & kCoordinateMask1024;
    }
}

// ---- Graphic builders over flat rows ----------------------------------------------

// The shown 16-colour pages, back to front: the back one paints every pixel, each
// one in front only its non-zero values, so a pixel takes the colour of its
// front-most non-zero value (or colour 0). Chosen in lanes, looked up once.
template <int N>
void page_stack16(uint16_t* dst, const uint16_t* const* rows, const int* shifts, const uint16_t* pal, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        V v = V((L::load(rows[0] + x) >> shifts[0]) & kNibbleMask);
        for (int k = 1; k < N; ++k) {
            const V front = V((L::load(rows[k] + x) >> shifts[k]) & kNibbleMask);
            v = select(nonzero(front), front, v);
        }
        L::store(dst + x, L::lookup(v, pal));
    });
}

// 256 colours: page q is byte q; its low nibble is read at page 2q's scroll (lo) and
// its high nibble at page 2q + 1's (hi).
template <class L>
inline typename L::V byte256(const uint16_t* lo, const uint16_t* hi, int x, int q) {
    using V = typename L::V;
    return V(((L::load(lo + x) >> (kByteBits * q)) & kLowNibble) |
             ((L::load(hi + x) >> (kByteBits * q)) & kHighNibble));
}

void normal256(uint16_t* dst, const uint16_t* lo, const uint16_t* hi, int q, const uint16_t* pal, int w, bool opaque) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        const auto v = byte256<L>(lo, hi, x, q);
        const auto c = L::lookup(v, pal);
        L::store(dst + x, opaque ? c : select(nonzero(v), c, L::load(dst + x)));
    });
}

// A 65536-colour word selects palette bytes that form a GRBI word: its high byte H
// byte H & 1 of the odd entry H | 1, its low byte L byte L & 1 of the even entry
// L & ~1. The two selections, laid out once per line, are 256-entry tables.
struct WordBytes {
    uint16_t high[256];  // already in bits 15-8
    uint16_t low[256];
};

void select_word_bytes(WordBytes& t, const uint8_t* pram) {
    for (unsigned k = 0; k < 128; ++k) {
        const uint8_t* pair = pram + 4 * k;  // entries 2k and 2k + 1
        t.low[2 * k] = pair[0];
        t.low[2 * k + 1] = pair[1];
        t.high[2 * k] = uint16_t(pair[2] << 8);
        t.high[2 * k + 1] = uint16_t(pair[3] << 8);
    }
}

void normal65536(uint16_t* dst, const uint16_t* src, const WordBytes& bytes, const uint16_t* table, int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned word = src[x];
        const uint16_t c = table[bytes.high[word >> 8] | bytes.low[word & 0xFF]];
        dst[x] = select(nonzero(uint16_t(word)), c, 0);
    }
}

// Special modes: kSpecialPixel in the pixel value sends it to the special line.
void split16(uint16_t* base, uint16_t* special, const uint16_t* src, int shift, const uint16_t* pal, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = V((L::load(src + x) >> shift) & kNibbleMask);
        const V e = L::lookup(V(v & (kNibbleMask & ~kSpecialPixel)), pal);
        const V odd = nonzero(V(v & kSpecialPixel));
        L::store(base + x, V(e & ~odd));
        L::store(special + x, V(e & odd));
    });
}

void split256(uint16_t* base, uint16_t* special, const uint16_t* lo, const uint16_t* hi, int q, const uint16_t* pal,
              uint16_t spare, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = byte256<L>(lo, hi, x, q);
        const V i = V(v & (kByteMask & ~kSpecialPixel));
        const V any = nonzero(i);
        const V e = V(L::lookup(i, pal) & any);
        const V odd = nonzero(V(v & kSpecialPixel));
        L::store(base + x, V(e & ~odd));
        L::store(special + x, V((e | spare) & any & odd));
    });
}

// Split, the word's bytes select otherwise: H the high byte of entry H, L the low
// byte of entry L without its intensity bit.
void split_word_bytes(WordBytes& t, const uint8_t* pram) {
    for (unsigned i = 0; i < 256; ++i) {
        t.high[i] = uint16_t(pram[2 * i] << 8);
        t.low[i] = uint16_t(pram[2 * i + 1] & (kByteMask & ~Palette::kGrbiIntensity));
    }
}

void split65536(uint16_t* base, uint16_t* special, const uint16_t* src, const WordBytes& bytes, const uint16_t* table,
                int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned word = src[x];
        const uint16_t e = table[bytes.high[word >> 8] | bytes.low[word & 0xFF]];
        const uint16_t odd = nonzero(uint16_t(word & kSpecialPixel));
        base[x] = uint16_t(e & ~odd);
        special[x] = uint16_t(e & odd);
    }
}

// A page drawn over the special pixels, mixed with them where both are present.
// Where a special pixel meets value 0 the result is black; where it meets a black
// colour, black only when the page is opaque.
void mix16(uint16_t* dst, const uint16_t* src, int shift, const uint16_t* pal, const uint16_t* special, HalfTone h,
           int w, bool opaque) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = V((L::load(src + x) >> shift) & kNibbleMask);
        const V c = L::lookup(v, pal);
        const V s = L::load(special + x);
        const V d = L::load(dst + x);
        const V alone = opaque ? c : select(nonzero(v), c, d);
        const V over_black = opaque ? V{} : d;
        const V mixed = select(is_zero(v), V{}, select(is_zero(c), over_black, mix(s, c, h)));
        L::store(dst + x, select(is_zero(s), alone, mixed));
    });
}

void mix256(uint16_t* dst, const uint16_t* src, int q, const uint16_t* pal, const uint16_t* special, HalfTone h,
            int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = V((L::load(src + x) >> (kByteBits * q)) & kByteMask);
        const V c = L::lookup(v, pal);
        const V s = L::load(special + x);
        const V mixed = V(mix(s, c, h) & nonzero(v) & nonzero(c));
        L::store(dst + x, select(is_zero(s), c, mixed));
    });
}

// ---- Copies into the back-buffer row ------------------------------------------------

void over_copy(uint16_t* row, const uint16_t* src, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        const auto v = L::load(src + x);
        L::store(row + x, select(nonzero(v), v, L::load(row + x)));
    });
}

void graphic_copy(uint16_t* row, const uint16_t* src, int w, bool first) {
    if (first)
        std::memcpy(row, src, size_t(w) * 2);
    else
        over_copy(row, src, w);
}

// `sp` and `flags` are indexed by screen x (the +16 margin already applied).
void sprite_copy(uint16_t* row, const uint16_t* sp, const uint8_t* flags, uint16_t t0, int w, bool first, bool ts) {
    if (ts) {
        over_copy(row, sp, w);
        return;
    }
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V f = L::flags(flags + x);
        const V p = L::load(sp + x);
        if (first) {
            // A sprite pixel shows only where the text is clear; elsewhere text colour 0.
            const uint8_t both = kTextOpaque | kSpriteOpaque;
            L::store(row + x, select(is_zero(V((f & both) ^ kSpriteOpaque)), p, L::splat(t0)));
        } else {
            // Opaque text below has already been written; the sprite stays behind it.
            L::store(row + x, select(V(is_zero(V(f & kTextOpaque)) & nonzero(p)), p, L::load(row + x)));
        }
    });
}

void text_copy(uint16_t* row, const uint16_t* tx, const uint8_t* flags, uint16_t t0, int w, bool first, bool ts) {
    if (ts) {
        over_copy(row, tx, w);
        return;
    }
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V f = L::flags(flags + x);
        const V t = L::load(tx + x);
        if (first)
            L::store(row + x, select(nonzero(V(f & kSpriteOpaque)), L::splat(t0), t));
        else
            L::store(row + x, select(V(is_zero(V(f & kSpriteOpaque)) & nonzero(t)), t, L::load(row + x)));
    });
}

void mix_copy(uint16_t* row, const uint16_t* p, const uint16_t* special, HalfTone h, int w, bool first) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        const auto s = L::load(special + x);
        const auto v = L::load(p + x);
        const auto mixed = select(nonzero(s), mix(s, v, h), v);
        L::store(row + x, first ? mixed : select(nonzero(v), mixed, L::load(row + x)));
    });
}

void dim_copy(uint16_t* row, const uint16_t* special, uint16_t half_mask, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V s = L::load(special + x);
        const V r = L::load(row + x);
        L::store(row + x, select(V(nonzero(s) & is_zero(r)), V((s & half_mask) >> 1), r));
    });
}

// The video controller's special byte (VcR2 high) decoded for one line.
struct SpecialModes {
    static constexpr uint8_t kGT = Palette::kSpecialGT;
    static constexpr uint8_t kGG = Palette::kSpecialGG;
    static constexpr uint8_t kBP = Palette::kSpecialBP;
    static constexpr uint8_t kHP = Palette::kSpecialHP;
    static constexpr uint8_t kExon = Palette::kSpecialExon;
    static constexpr uint8_t kAH = Palette::kSpecialAH;
    // Each mode: the bits looked at, and the value they must have.
    static constexpr uint8_t kSp14 = kExon | kBP;                       // 0x14
    static constexpr uint8_t kSp1e = kExon | kHP | kBP | kGG;           // 0x1E
    static constexpr uint8_t kMixBits = kAH | kExon | kHP | kBP | kGT;  // 0x5D
    static constexpr uint8_t kMix = kExon | kHP | kBP | kGT;            // 0x1D
    static constexpr uint8_t kTopBits = kAH | kExon | kHP | kBP;        // 0x5C
    static constexpr uint8_t kTop = kExon | kBP;                        // 0x14
    static constexpr uint8_t kDim = kExon | kHP | kBP;                  // 0x1C, under kMixBits

    bool sp14, sp1e, exon;
    bool mix;  // half-tone with the layer behind
    bool top;  // special pixels in front of everything
    bool dim;  // special pixels at half brightness where nothing else is drawn

    explicit SpecialModes(uint8_t b)
        : sp14((b & kSp14) == kSp14),
          sp1e((b & kSp1e) == kSp1e),
          exon((b & kExon) != 0),
          mix((b & kMixBits) == kMix),
          top((b & kTopBits) == kTop),
          dim((b & kMixBits) == kDim) {}
};

HalfTone half_tone_of(const Palette& pal) { return HalfTone{pal.half_mask, pal.spare_bit, pal.half_carry}; }

}  // namespace

void Compositor::render_line(int32_t output_line) {
    // Lines outside the back buffer are never composed; their flags stay as they are
    // (a flag shared with a visible line through the 10-bit index is left for it).
    if (output_line < 0 || output_line >= kUsableLines) return;
    const int n = output_line;
    if (!line_dirty[size_t(n)]) return;
    line_dirty[size_t(n)] = 0;
    frame_drawn = true;

    const int w = int(std::min<uint32_t>(crtc_.screen_width, kUsableWidth));
    if (w <= 0) return;
    // Text and graphic are read at twice the line number at 31 kHz with both VD bits.
    const uint32_t s = (crtc_.crtc_regs[Crtc::kR20Low] & (Crtc::kR20HF | Crtc::kR20VD)) == (Crtc::kR20HF | Crtc::kR20VD)
                           ? 2 * uint32_t(n)
                           : uint32_t(n);

    Layers layers;
    layers.text = build_text_layer(s, w);
    layers.sprite = build_sprite_layer(n);
    build_graphic_layer(s, w, layers);
    compose(n, w, layers);
}

bool Compositor::build_text_layer(uint32_t s, int w) {
    const Crtc& crtc = crtc_;
    const Palette& pal = palette_;
    uint8_t* flags = layer_flags.data() + kOff;
    if (!(pal.VcR2 & kShowText) || !text_layer_on) {
        std::memset(layer_flags.data(), 0, size_t(w + kOff));
        return false;
    }
    const uint32_t r = (s + crtc.text_scroll_y) & kTextRowMask;
    const uint32_t c0 = crtc.text_scroll_x & kTextColumnMask;
    const uint8_t* src = tvram_.text_pixels.data() + r * Tvram::kWidth + c0;
    const uint16_t* tpal = pal.text_pal_host.data();
    uint16_t* text = text_line_.data();
    // The text screen does not wrap horizontally: past column 1023 it is clear.
    const int inside = std::min(w, int(Tvram::kWidth - c0));
    each_pixel(inside, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = V(L::flags(src + x) & Tvram::kPixelMask);
        L::store(text + x, L::lookup(v, tpal));
        L::store_flags(flags + x, V(nonzero(v) & kTextOpaque));
    });
    for (int x = inside; x < w; ++x) {
        text[x] = tpal[0];
        flags[x] = 0;
    }
    return true;
}

bool Compositor::build_sprite_layer(int n) {
    const Sprite& sprite = sprite_;
    const uint8_t resolution = sprite.sprite_ctrl_regs[Sprite::kCtrlResolution];
    const bool shown = (palette_.VcR2 & kShowSprite) && sprite.display_on() && !(resolution & Sprite::kResolutionH1) &&
                       sprite_layer_on;
    if (!shown) return false;
    uint32_t raster = uint32_t(n);
    if (resolution & Sprite::kResolutionH0) {
        if (resolution & Sprite::kResolutionV0) raster *= 2;
        if (crtc_.crtc_regs[Crtc::kR20Low] & Crtc::kR20VD0) raster /= 2;
    }
    sprite_.build_line(raster);
    return true;
}

void Compositor::build_graphic_layer(uint32_t s, int w, Layers& layers) {
    if (!graphic_layer_on) return;
    const Crtc& crtc = crtc_;
    const Palette& pal = palette_;
    const uint8_t mode = uint8_t(pal.VcR0);
    const uint8_t order = uint8_t(pal.VcR1);
    const uint8_t on = uint8_t(pal.VcR2);
    const SpecialModes sm(uint8_t(pal.VcR2 >> 8));
    const HalfTone ht = half_tone_of(pal);
    const uint16_t* gr_pal = pal.gr_pal_host.data();
    const uint16_t* vram = gvram_.gr_vram.data();
    auto page_row = [&](int page, std::array<uint16_t, kLineCapacity>& dst) -> const uint16_t* {
        fetch_row(dst.data(), vram, crtc.gr_scroll_y[size_t(page)] + s, crtc.gr_scroll_x[size_t(page)], w);
        return dst.data();
    };
    // The page in priority slot k, and the on bit of slot k.
    auto slot_page = [&](int k) { return (order >> (Palette::kSlotBits * k)) & Palette::kSlotPageMask; };
    auto slot_on = [&](int k) { return (on & (kShowSlot0 << k)) != 0; };
    // A 16-colour page's shift in the word.
    auto nibble_shift = [](int page) { return int(kNibbleBits) * page; };
    bool& ga = layers.graphic;
    bool& spc = layers.special;
    const int g = mode & Palette::kVcR0Col;

    if (g == Crtc::kColour16 && (mode & Palette::kVcR0Siz)) {
        // One 1024 x 1024 page.
        if (!(on & kShow1024)) return;
        fetch_row_1024(rows_[0].data(), vram, crtc.gr_scroll_y[0] + s, crtc.gr_scroll_x[0], w);
        const uint16_t* row = rows_[0].data();
        const int shift = 0;
        if (sm.sp14) {
            split16(gr_base_line_.data(), gr_special_line_.data(), row, 0, gr_pal, w);
            spc = true;
        } else {
            page_stack16<1>(gr_line_.data(), &row, &shift, gr_pal, w);
            ga = true;
        }
        return;
    }

    if (g == Crtc::kColour16) {
        // Four 16-colour pages in priority slots 0 (front) to 3 (back).
        if (sm.sp1e && (on & kShowSlot0)) {
            // Slot 0 split into base and special pixels, slot 1 mixed with them.
            const int p0 = slot_page(0);
            split16(gr_base_line_.data(), gr_special_line_.data(), page_row(p0, rows_[0]), nibble_shift(p0), gr_pal, w);
            spc = true;
            const uint16_t* rows[2];
            int shifts[2];
            int count = 0;
            for (int k = 3; k >= 2; --k) {
                if (!slot_on(k)) continue;
                const int p = slot_page(k);
                rows[count] = page_row(p, rows_[size_t(count + 1)]);
                shifts[count++] = nibble_shift(p);
            }
            if (count == 1) page_stack16<1>(gr_line_.data(), rows, shifts, gr_pal, w);
            if (count == 2) page_stack16<2>(gr_line_.data(), rows, shifts, gr_pal, w);
            if (on & kShowSlot1) {
                const int p = slot_page(1);
                mix16(gr_line_.data(), page_row(p, rows_[3]), nibble_shift(p), gr_pal, gr_special_line_.data(), ht, w,
                      count == 0);
            }
            ga = count > 0 || (on & kShowSlot1);
            return;
        }
        // Slots 3 (back) to 0 (front) in one pass. Pages scrolled alike are nibbles of
        // the same words: their row is fetched once.
        const uint16_t* rows[4];
        int shifts[4];
        uint32_t keys[4];
        int count = 0;
        for (int k = 3; k >= 0; --k) {
            if (!slot_on(k)) continue;
            const int p = slot_page(k);
            const uint32_t key = ((crtc.gr_scroll_y[size_t(p)] + s) & kPageCoordinateMask) << kPageCoordinateBits |
                                 (crtc.gr_scroll_x[size_t(p)] & kPageCoordinateMask);
            rows[count] = nullptr;
            for (int j = 0; j < count; ++j)
                if (keys[j] == key) rows[count] = rows[j];
            if (!rows[count]) rows[count] = page_row(p, rows_[size_t(count)]);
            keys[count] = key;
            shifts[count] = nibble_shift(p);
            ++count;
        }
        switch (count) {
        case 1: page_stack16<1>(gr_line_.data(), rows, shifts, gr_pal, w); break;
        case 2: page_stack16<2>(gr_line_.data(), rows, shifts, gr_pal, w); break;
        case 3: page_stack16<3>(gr_line_.data(), rows, shifts, gr_pal, w); break;
        case 4: page_stack16<4>(gr_line_.data(), rows, shifts, gr_pal, w); break;
        default: break;
        }
        ga = count > 0;
        return;
    }

    if (g == Crtc::kColour65536) {
        // One 65536-colour page.
        if (!(on & kShowSlots)) return;
        const uint16_t* row = page_row(0, rows_[0]);
        WordBytes bytes;
        if (sm.sp14) {
            split_word_bytes(bytes, pal.palette_ram.data());
            split65536(gr_base_line_.data(), gr_special_line_.data(), row, bytes, pal.colour_table.data(), w);
            spc = true;
        } else {
            select_word_bytes(bytes, pal.palette_ram.data());
            normal65536(gr_line_.data(), row, bytes, pal.colour_table.data(), w);
            ga = true;
        }
        return;
    }

    // Two 256-colour pages: page 1 in front when slot 0's page number is above slot 2's.
    // Page q's low nibble is 16-colour page 2q, its high nibble page 2q + 1.
    const int front = slot_page(0) > slot_page(2) ? 1 : 0;
    const int back = 1 - front;
    if (sm.exon && (on & kShowSlot0)) {
        split256(gr_base_line_.data(), gr_special_line_.data(), page_row(2 * front, rows_[0]),
                 page_row(2 * front + 1, rows_[1]), front, gr_pal, ht.spare, w);
        spc = true;
    }
    bool back_drawn = false;
    if (on & kShowSlot2) {
        if (sm.sp1e && spc)
            mix256(gr_line_.data(), page_row(2 * back, rows_[0]), back, gr_pal, gr_special_line_.data(), ht, w);
        else
            normal256(gr_line_.data(), page_row(2 * back, rows_[0]), page_row(2 * back + 1, rows_[1]), back, gr_pal, w,
                      true);
        back_drawn = true;
        ga = true;
    }
    if ((on & kShowSlot0) && !sm.sp14) {
        normal256(gr_line_.data(), page_row(2 * front, rows_[0]), page_row(2 * front + 1, rows_[1]), front, gr_pal, w,
                  !back_drawn);
        ga = true;
    }
}

void Compositor::compose(int n, int w, const Layers& layers) {
    const Palette& pal = palette_;
    const uint8_t prio = uint8_t(pal.VcR1 >> 8);
    const SpecialModes sm(uint8_t(pal.VcR2 >> 8));
    const HalfTone ht = half_tone_of(pal);
    const uint16_t t0 = pal.text_pal_host[0];
    const bool tx = layers.text, sp = layers.sprite, ga = layers.graphic, spc = layers.special;
    // Priority of each layer: 0 front, 2 back, 1 and 3 between.
    constexpr int kFront = Palette::kPriorityFront;
    constexpr int kBack = Palette::kPriorityBack;
    constexpr int kMiddle = Palette::kPriorityMiddle;
    constexpr int kUnused = Palette::kPriorityUnused;
    const int pg = (prio >> Palette::kPriorityGraphicShift) & Palette::kPriorityMask;
    const int pt = (prio >> Palette::kPriorityTextShift) & Palette::kPriorityMask;
    const int ps = (prio >> Palette::kPrioritySpriteShift) & Palette::kPriorityMask;
    auto between = [](int p) { return p == kMiddle || p == kUnused; };
    const bool pg_mid = between(pg);
    const bool pt_mid = between(pt);
    const bool ps_mid = between(ps);
    // A mix of the special pixels with what lies behind them, for the layer drawn now.
    const bool mixing = sm.mix && spc;

    uint16_t* row = back_buffer.data() + size_t(n + kBorder) * kBackBufferWidth + kBorder;
    const uint16_t* sprite_px = sprite_line.data() + kOff;
    const uint8_t* flags = layer_flags.data() + kOff;
    // first: nothing written to the row yet; ts: text or sprites written.
    bool first = true;
    bool ts = false;
    auto graphic = [&](const std::array<uint16_t, kLineCapacity>& src) {
        graphic_copy(row, src.data(), w, first);
        first = false;
    };
    auto sprites = [&] {
        sprite_copy(row, sprite_px, flags, t0, w, first, ts);
        first = false;
        ts = true;
    };
    auto text = [&] {
        text_copy(row, text_line_.data(), flags, t0, w, first, ts);
        first = false;
        ts = true;
    };
    auto mixed = [&](const uint16_t* p) {
        mix_copy(row, p, gr_special_line_.data(), ht, w, first);
        first = false;
    };
    auto mixed_sprites = [&] {
        mixed(sprite_px);
        ts = true;
    };
    auto mixed_sprites_then_base = [&] {
        mixed(sprite_px);
        over_copy(row, gr_base_line_.data(), w);
        ts = true;
    };

    // The back: priority 2; the graphic, then sprites, then text.
    if (pg == kBack) {
        if (ga) graphic(gr_line_);
        if (spc) graphic(gr_base_line_);
    }
    if (ps == kBack && sp) {
        if (mixing && pg != kBack) {
            if (pg < pt) mixed_sprites();  // mixed only under text that is in front
        } else {
            sprites();
        }
    }
    if (pt == kBack && tx) {
        if (mixing && pg != kBack)
            mixed(text_line_.data());
        else
            text();
    }

    // Between: priorities 1 and 3.
    if (pg_mid && ga) graphic(gr_line_);
    if (ps_mid && sp) {
        if (mixing && pg == kFront) {
            if (pt != kFront) mixed_sprites();
        } else {
            sprites();
        }
    }
    if (pt_mid && mixing && pg != kFront && ps > pg && sp)
        mixed_sprites_then_base();
    else if (pg_mid && spc)
        graphic(gr_base_line_);
    if (pt_mid && tx) {
        if (mixing && pg == kFront)
            mixed(text_line_.data());
        else
            text();
    }

    // The front: priority 0.
    if (pg == kFront && ga) graphic(gr_line_);
    if (ps == kFront && sp) sprites();
    if (pt == kFront && mixing && ps > pg && sp)
        mixed_sprites_then_base();
    else if (pg == kFront && spc)
        graphic(gr_base_line_);
    if (pt == kFront && tx) text();

    // The special pixels on top of everything, or dimmed where nothing else was drawn.
    if (sm.top && spc) {
        over_copy(row, gr_special_line_.data(), w);
    } else if (sm.dim && spc) {
        dim_copy(row, gr_special_line_.data(), ht.mask, w);
        first = false;
    }
    // Nothing drawn at all: black, not the text background.
    if (first) std::fill_n(row, w, uint16_t(0));
}

}  // namespace mivoda
