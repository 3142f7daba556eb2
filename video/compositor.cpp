#include "video/compositor.h"

#include <algorithm>
#include <cstring>

#include "core/machine.h"

namespace mivoda {

namespace {

constexpr int kOff = Compositor::kLayerOffset;
constexpr int kVramColumns = 512;

// VcR2 low byte.
constexpr uint8_t kShowText = 0x20;
constexpr uint8_t kShowSprite = 0x40;
constexpr uint8_t kShow1024 = 0x10;
// VcR2 high byte.
constexpr uint8_t kExon = 0x10;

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
    const uint16_t* row = vram + (y & 0x1FF) * kVramColumns;
    uint32_t col = x0 & 0x1FF;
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
    y &= 0x3FF;
    const uint16_t* row = vram + (y & 0x1FF) * kVramColumns;
    const int y_half = y >= 512 ? 2 : 0;
    uint32_t x_pos = x0 & 0x3FF;
    for (int x = 0; x < w;) {
        const uint32_t col = x_pos & 0x1FF;
        const int shift = 4 * (y_half + (x_pos >= 512 ? 1 : 0));
        const int n = std::min(w - x, int(kVramColumns - col));
        for (int i = 0; i < n; ++i) dst[x + i] = uint16_t((row[col + i] >> shift) & 0xF);
        x += n;
        x_pos = (x_pos + uint32_t(n)) & 0x3FF;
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
        V v = V((L::load(rows[0] + x) >> shifts[0]) & 0xF);
        for (int k = 1; k < N; ++k) {
            const V front = V((L::load(rows[k] + x) >> shifts[k]) & 0xF);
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
    return V(((L::load(lo + x) >> (8 * q)) & 0x0F) | ((L::load(hi + x) >> (8 * q)) & 0xF0));
}

void normal256(uint16_t* dst, const uint16_t* lo, const uint16_t* hi, int q, const uint16_t* pal, int w,
               bool opaque) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        const auto v = byte256<L>(lo, hi, x, q);
        const auto c = L::lookup(v, pal);
        L::store(dst + x, opaque ? c : select(nonzero(v), c, L::load(dst + x)));
    });
}

// A 65536-colour word selects palette bytes that form a GRBI word: its high byte an
// odd-numbered entry's pair, its low byte an even-numbered entry's pair.
void normal65536(uint16_t* dst, const uint16_t* src, const uint8_t* pram, const uint16_t* table, int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned word = src[x];
        const unsigned lo = word & 0xFF;
        const unsigned hi = word >> 8;
        const unsigned c = unsigned(pram[2 * (hi & 0xFE) + 2 + (hi & 1)]) << 8 | pram[2 * (lo & 0xFE) + (lo & 1)];
        dst[x] = word ? table[c] : 0;
    }
}

// Special modes: bit 0 of the pixel value sends it to the special line.
void split16(uint16_t* base, uint16_t* special, const uint16_t* src, int shift, const uint16_t* pal, int w) {
    each_pixel(w, [&](int x, auto lane) {
        using L = decltype(lane);
        using V = typename L::V;
        const V v = V((L::load(src + x) >> shift) & 0xF);
        const V e = L::lookup(V(v & 0xE), pal);
        const V odd = nonzero(V(v & 1));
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
        const V i = V(v & 0xFE);
        const V any = nonzero(i);
        const V e = V(L::lookup(i, pal) & any);
        const V odd = nonzero(V(v & 1));
        L::store(base + x, V(e & ~odd));
        L::store(special + x, V((e | spare) & any & odd));
    });
}

void split65536(uint16_t* base, uint16_t* special, const uint16_t* src, const uint8_t* pram, const uint16_t* table,
                int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned word = src[x];
        const unsigned lo = word & 0xFF;
        const unsigned hi = word >> 8;
        const unsigned c = (unsigned(pram[2 * hi]) << 8 | pram[2 * lo + 1]) & 0xFFFE;
        const uint16_t e = table[c];
        const bool odd = lo & 1;
        base[x] = odd ? 0 : e;
        special[x] = odd ? e : 0;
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
        const V v = V((L::load(src + x) >> shift) & 0xF);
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
        const V v = V((L::load(src + x) >> (8 * q)) & 0xFF);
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
            L::store(row + x, select(is_zero(V((f & 3) ^ 2)), p, L::splat(t0)));
        } else {
            // Opaque text below has already been written; the sprite stays behind it.
            L::store(row + x, select(V(is_zero(V(f & 1)) & nonzero(p)), p, L::load(row + x)));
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
            L::store(row + x, select(nonzero(V(f & 2)), L::splat(t0), t));
        else
            L::store(row + x, select(V(is_zero(V(f & 2)) & nonzero(t)), t, L::load(row + x)));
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

}  // namespace

void Compositor::render_line(int32_t output_line) {
    // Lines outside the back buffer are never composed; their flags stay as they are
    // (a flag shared with a visible line through the 10-bit index is left for it).
    if (output_line < 0 || output_line >= kUsableLines) return;
    const int n = output_line;
    if (!LineDirty[size_t(n)]) return;
    LineDirty[size_t(n)] = 0;
    FrameDrawn = true;

    const Crtc& crtc = machine_.crtc;
    const Palette& pal = machine_.palette;
    const Sprite& sprite = machine_.sprite;
    const int w = int(std::min<uint32_t>(crtc.ScreenWidth, kUsableWidth));
    if (w <= 0) return;

    const uint8_t r20_low = crtc.CrtcRegs[0x29];
    const uint32_t s = (r20_low & 0x1C) == 0x1C ? 2 * uint32_t(n) : uint32_t(n);
    const uint8_t mode = uint8_t(pal.VcR0);
    const uint8_t order = uint8_t(pal.VcR1);
    const uint8_t prio = uint8_t(pal.VcR1 >> 8);
    const uint8_t on = uint8_t(pal.VcR2);
    const uint8_t special = uint8_t(pal.VcR2 >> 8);
    const bool sp14 = (special & 0x14) == 0x14;
    const bool sp1e = (special & 0x1E) == 0x1E;
    const bool exon = (special & kExon) != 0;
    const bool mix_mode = (special & 0x5D) == 0x1D;
    const bool top_mode = (special & 0x5C) == 0x14;
    const bool dim_mode = (special & 0x5D) == 0x1C;
    const HalfTone ht{pal.HalfMask, pal.SpareBit, pal.HalfCarry};
    const uint16_t* gr_pal = pal.GrPalHost.data();
    const uint16_t t0 = pal.TextPalHost[0];
    uint8_t* flags = LayerFlags.data() + kOff;

    // ---- Text layer ----
    bool tx = false;
    if ((on & kShowText) && text_layer_on) {
        tx = true;
        const uint32_t r = (s + crtc.TextScrollY) & 0x3FF;
        const uint32_t c0 = crtc.TextScrollX & 0x3FF;
        const uint8_t* src = machine_.tvram.TextPixels.data() + r * Tvram::kWidth + c0;
        const uint16_t* tpal = pal.TextPalHost.data();
        // The text screen does not wrap horizontally: past column 1023 it is clear.
        const int inside = std::min(w, int(Tvram::kWidth - c0));
        uint16_t* text = TextLine.data();
        each_pixel(inside, [&](int x, auto lane) {
            using L = decltype(lane);
            using V = typename L::V;
            const V v = V(L::flags(src + x) & 0xF);
            L::store(text + x, L::lookup(v, tpal));
            L::store_flags(flags + x, V(nonzero(v) & 1));
        });
        for (int x = inside; x < w; ++x) {
            TextLine[size_t(x)] = t0;
            flags[x] = 0;
        }
    } else {
        std::memset(LayerFlags.data(), 0, size_t(w + kOff));
    }

    // ---- Sprite/BG layer ----
    bool sp = false;
    const uint8_t resolution = sprite.SpriteCtrlRegs[0x11];
    if ((on & kShowSprite) && (sprite.SpriteCtrlRegs[0x08] & 0x02) && !(resolution & 0x02) && sprite_layer_on) {
        uint32_t raster = uint32_t(n);
        if (resolution & 0x01) {
            if (resolution & 0x04) raster *= 2;
            if (r20_low & 0x04) raster /= 2;
        }
        machine_.sprite.build_sprite_line(raster);
        sp = true;
    }

    // ---- Graphic layer ----
    bool ga = false;
    bool spc = false;
    if (graphic_layer_on) {
        const uint16_t* vram = machine_.gvram.GrVram.data();
        const uint8_t* pram = pal.PaletteRam.data();
        const uint16_t* table = pal.ColourTable.data();
        auto page_row = [&](int page, std::array<uint16_t, kLineCapacity>& dst) -> const uint16_t* {
            fetch_row(dst.data(), vram, crtc.GrScrollY[size_t(page)] + s, crtc.GrScrollX[size_t(page)], w);
            return dst.data();
        };
        const int g = mode & 3;
        if (g == 0 && (mode & 0x04)) {
            if (on & kShow1024) {
                fetch_row_1024(Rows[0].data(), vram, crtc.GrScrollY[0] + s, crtc.GrScrollX[0], w);
                if (sp14) {
                    split16(GrBaseLine.data(), GrSpecialLine.data(), Rows[0].data(), 0, gr_pal, w);
                    spc = true;
                } else {
                    const uint16_t* row = Rows[0].data();
                    const int shift = 0;
                    page_stack16<1>(GrLine.data(), &row, &shift, gr_pal, w);
                    ga = true;
                }
            }
        } else if (g == 0) {
            auto slot_page = [&](int k) { return (order >> (2 * k)) & 3; };
            if (sp1e && (on & 0x01)) {
                // Slot 0 split into base and special pixels, slot 1 mixed with them:
                // page by page, back to front.
                const int p0 = slot_page(0);
                split16(GrBaseLine.data(), GrSpecialLine.data(), page_row(p0, Rows[0]), 4 * p0, gr_pal, w);
                spc = true;
                const uint16_t* rows[2];
                int shifts[2];
                int count = 0;
                for (int k = 3; k >= 2; --k) {
                    if (!(on & (1 << k))) continue;
                    const int p = slot_page(k);
                    rows[count] = page_row(p, Rows[size_t(count + 1)]);
                    shifts[count++] = 4 * p;
                }
                if (count == 1) page_stack16<1>(GrLine.data(), rows, shifts, gr_pal, w);
                if (count == 2) page_stack16<2>(GrLine.data(), rows, shifts, gr_pal, w);
                if (on & 0x02) {
                    const int p = slot_page(1);
                    mix16(GrLine.data(), page_row(p, Rows[3]), 4 * p, gr_pal, GrSpecialLine.data(), ht, w,
                          count == 0);
                }
                ga = count > 0 || (on & 0x02);
            } else {
                // Slots 3 (back) to 0 (front) in one pass. Pages scrolled alike are
                // nibbles of the same words: their row is fetched once.
                const uint16_t* rows[4];
                int shifts[4];
                uint32_t keys[4];
                int count = 0;
                for (int k = 3; k >= 0; --k) {
                    if (!(on & (1 << k))) continue;
                    const int p = slot_page(k);
                    const uint32_t key = ((crtc.GrScrollY[size_t(p)] + s) & 0x1FF) << 9 | (crtc.GrScrollX[size_t(p)] & 0x1FF);
                    rows[count] = nullptr;
                    for (int j = 0; j < count; ++j)
                        if (keys[j] == key) rows[count] = rows[j];
                    if (!rows[count]) rows[count] = page_row(p, Rows[size_t(count)]);
                    keys[count] = key;
                    shifts[count] = 4 * p;
                    ++count;
                }
                switch (count) {
                case 1: page_stack16<1>(GrLine.data(), rows, shifts, gr_pal, w); break;
                case 2: page_stack16<2>(GrLine.data(), rows, shifts, gr_pal, w); break;
                case 3: page_stack16<3>(GrLine.data(), rows, shifts, gr_pal, w); break;
                case 4: page_stack16<4>(GrLine.data(), rows, shifts, gr_pal, w); break;
                default: break;
                }
                ga = count > 0;
            }
        } else if (g == 3) {
            if (on & 0x0F) {
                const uint16_t* row = page_row(0, Rows[0]);
                if (sp14) {
                    split65536(GrBaseLine.data(), GrSpecialLine.data(), row, pram, table, w);
                    spc = true;
                } else {
                    normal65536(GrLine.data(), row, pram, table, w);
                    ga = true;
                }
            }
        } else {
            const int front = (order & 3) > ((order >> 4) & 3) ? 1 : 0;
            const int back = 1 - front;
            if (exon && (on & 0x01)) {
                split256(GrBaseLine.data(), GrSpecialLine.data(), page_row(2 * front, Rows[0]),
                         page_row(2 * front + 1, Rows[1]), front, gr_pal, ht.spare, w);
                spc = true;
            }
            bool back_drawn = false;
            if (on & 0x04) {
                if (sp1e && spc)
                    mix256(GrLine.data(), page_row(2 * back, Rows[0]), back, gr_pal, GrSpecialLine.data(), ht, w);
                else
                    normal256(GrLine.data(), page_row(2 * back, Rows[0]), page_row(2 * back + 1, Rows[1]), back, gr_pal,
                              w, true);
                back_drawn = true;
                ga = true;
            }
            if ((on & 0x01) && !sp14) {
                normal256(GrLine.data(), page_row(2 * front, Rows[0]), page_row(2 * front + 1, Rows[1]), front, gr_pal, w,
                          !back_drawn);
                ga = true;
            }
        }
    }

    // ---- Composition, back to front ----
    uint16_t* row = BackBuffer.data() + size_t(n + kBorder) * kBackBufferWidth + kBorder;
    const uint16_t* sprite_px = SpriteLine.data() + kOff;
    const int pg = prio & 3;
    const int pt = (prio >> 2) & 3;
    const int ps = (prio >> 4) & 3;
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
        text_copy(row, TextLine.data(), flags, t0, w, first, ts);
        first = false;
        ts = true;
    };
    auto mixed = [&](const uint16_t* p) {
        mix_copy(row, p, GrSpecialLine.data(), ht, w, first);
        first = false;
    };
    auto mixed_sprites_then_base = [&] {
        mixed(sprite_px);
        over_copy(row, GrBaseLine.data(), w);
        ts = true;
    };
    const bool pg_mid = pg == 1 || pg == 3;
    const bool pt_mid = pt == 1 || pt == 3;
    const bool ps_mid = ps == 1 || ps == 3;

    // 1
    if (pg == 2) {
        if (ga) graphic(GrLine);
        if (spc) graphic(GrBaseLine);
    }
    // 2
    if (ps == 2 && sp) {
        if (mix_mode && pg != 2 && spc) {
            if (pg < pt) {
                mixed(sprite_px);
                ts = true;
            }
        } else {
            sprites();
        }
    }
    // 3
    if (pt == 2 && tx) {
        if (mix_mode && pg != 2 && spc)
            mixed(TextLine.data());
        else
            text();
    }
    // 4
    if (pg_mid && ga) graphic(GrLine);
    // 5
    if (ps_mid && sp) {
        if (mix_mode && pg == 0 && spc) {
            if (pt != 0) {
                mixed(sprite_px);
                ts = true;
            }
        } else {
            sprites();
        }
    }
    // 6, 6a
    if (pt_mid && mix_mode && pg != 0 && ps > pg && sp && spc)
        mixed_sprites_then_base();
    else if (pg_mid && spc)
        graphic(GrBaseLine);
    // 7
    if (pt_mid && tx) {
        if (mix_mode && pg == 0 && spc)
            mixed(TextLine.data());
        else
            text();
    }
    // 8
    if (pg == 0 && ga) graphic(GrLine);
    // 9
    if (ps == 0 && sp) sprites();
    // 10, 10a
    if (pt == 0 && mix_mode && ps > pg && sp && spc)
        mixed_sprites_then_base();
    else if (pg == 0 && spc)
        graphic(GrBaseLine);
    // 11
    if (pt == 0 && tx) text();
    // 12, 12a: the special pixels on top, or dimmed where nothing else was drawn.
    if (top_mode && spc)
        over_copy(row, GrSpecialLine.data(), w);
    else if (dim_mode && spc) {
        dim_copy(row, GrSpecialLine.data(), ht.mask, w);
        first = false;
    }
    // 13
    if (first) std::fill_n(row, w, uint16_t(0));
}

}  // namespace mivoda
