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

// The 17-bit sum's carry becomes bit 15: the per-component average of s and p.
inline uint16_t mix(uint16_t s, uint16_t p, HalfTone h) {
    const uint32_t carry = (p & h.spare) ? h.carry : 0u;
    return uint16_t((uint32_t(s & h.mask) + uint32_t(p & h.mask) + carry) >> 1);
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

void normal16(uint16_t* dst, const uint16_t* src, int shift, const uint16_t* pal, int w, bool opaque) {
    if (opaque) {
        for (int x = 0; x < w; ++x) dst[x] = pal[(src[x] >> shift) & 0xF];
    } else {
        for (int x = 0; x < w; ++x) {
            const unsigned v = (src[x] >> shift) & 0xF;
            dst[x] = v ? pal[v] : dst[x];
        }
    }
}

// 256 colours: page q is byte q; its low nibble is read at page 2q's scroll (lo) and
// its high nibble at page 2q + 1's (hi).
inline unsigned byte256(const uint16_t* lo, const uint16_t* hi, int x, int q) {
    return ((lo[x] >> (8 * q)) & 0x0F) | ((hi[x] >> (8 * q)) & 0xF0);
}

void normal256(uint16_t* dst, const uint16_t* lo, const uint16_t* hi, int q, const uint16_t* pal, int w,
               bool opaque) {
    if (opaque) {
        for (int x = 0; x < w; ++x) dst[x] = pal[byte256(lo, hi, x, q)];
    } else {
        for (int x = 0; x < w; ++x) {
            const unsigned v = byte256(lo, hi, x, q);
            dst[x] = v ? pal[v] : dst[x];
        }
    }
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
    for (int x = 0; x < w; ++x) {
        const unsigned v = (src[x] >> shift) & 0xF;
        const uint16_t e = pal[v & 0xE];
        const bool odd = v & 1;
        base[x] = odd ? 0 : e;
        special[x] = odd ? e : 0;
    }
}

void split256(uint16_t* base, uint16_t* special, const uint16_t* lo, const uint16_t* hi, int q, const uint16_t* pal,
              uint16_t spare, int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned v = byte256(lo, hi, x, q);
        const unsigned i = v & 0xFE;
        const uint16_t e = i ? pal[i] : 0;
        const uint16_t s = i ? uint16_t(pal[i] | spare) : 0;
        const bool odd = v & 1;
        base[x] = odd ? 0 : e;
        special[x] = odd ? s : 0;
    }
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
void mix16(uint16_t* dst, const uint16_t* src, int shift, const uint16_t* pal, const uint16_t* special, HalfTone h,
           int w, bool opaque) {
    for (int x = 0; x < w; ++x) {
        const unsigned v = (src[x] >> shift) & 0xF;
        const uint16_t c = pal[v];
        const uint16_t s = special[x];
        if (s == 0) {
            if (opaque || v) dst[x] = c;
        } else if (v == 0) {
            dst[x] = 0;
        } else if (c == 0) {
            if (opaque) dst[x] = 0;
        } else {
            dst[x] = mix(s, c, h);
        }
    }
}

void mix256(uint16_t* dst, const uint16_t* src, int q, const uint16_t* pal, const uint16_t* special, HalfTone h,
            int w) {
    for (int x = 0; x < w; ++x) {
        const unsigned v = (src[x] >> (8 * q)) & 0xFF;
        const uint16_t c = pal[v];
        const uint16_t s = special[x];
        dst[x] = s == 0 ? c : (v == 0 || c == 0) ? uint16_t(0) : mix(s, c, h);
    }
}

// ---- Copies into the back-buffer row ------------------------------------------------

void over_copy(uint16_t* row, const uint16_t* src, int w) {
    for (int x = 0; x < w; ++x) row[x] = src[x] ? src[x] : row[x];
}

void graphic_copy(uint16_t* row, const uint16_t* src, int w, bool first) {
    if (first)
        std::memcpy(row, src, size_t(w) * 2);
    else
        over_copy(row, src, w);
}

// `sp` and `flags` are indexed by screen x (the +16 margin already applied).
void sprite_copy(uint16_t* row, const uint16_t* sp, const uint8_t* flags, uint16_t t0, int w, bool first, bool ts) {
    if (first) {
        for (int x = 0; x < w; ++x) row[x] = (flags[x] & 3) == 2 ? sp[x] : t0;
    } else if (!ts) {
        // Opaque text below has already been written; the sprite stays behind it.
        for (int x = 0; x < w; ++x) row[x] = (!(flags[x] & 1) && sp[x]) ? sp[x] : row[x];
    } else {
        over_copy(row, sp, w);
    }
}

void text_copy(uint16_t* row, const uint16_t* tx, const uint8_t* flags, uint16_t t0, int w, bool first, bool ts) {
    if (first) {
        for (int x = 0; x < w; ++x) row[x] = (flags[x] & 2) ? t0 : tx[x];
    } else if (!ts) {
        for (int x = 0; x < w; ++x) row[x] = (!(flags[x] & 2) && tx[x]) ? tx[x] : row[x];
    } else {
        over_copy(row, tx, w);
    }
}

void mix_copy(uint16_t* row, const uint16_t* p, const uint16_t* special, HalfTone h, int w, bool first) {
    if (first) {
        for (int x = 0; x < w; ++x) row[x] = special[x] ? mix(special[x], p[x], h) : p[x];
    } else {
        for (int x = 0; x < w; ++x) {
            const uint16_t v = special[x] ? mix(special[x], p[x], h) : p[x];
            row[x] = p[x] ? v : row[x];
        }
    }
}

void dim_copy(uint16_t* row, const uint16_t* special, uint16_t half_mask, int w) {
    for (int x = 0; x < w; ++x)
        row[x] = (special[x] && row[x] == 0) ? uint16_t((special[x] & half_mask) >> 1) : row[x];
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
        for (int x = 0; x < inside; ++x) {
            const unsigned v = src[x] & 0xF;
            TextLine[size_t(x)] = tpal[v];
            flags[x] = v != 0;
        }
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
        auto page_row = [&](int page, std::array<uint16_t, kLineCapacity>& dst) {
            fetch_row(dst.data(), vram, crtc.GrScrollY[size_t(page)] + s, crtc.GrScrollX[size_t(page)], w);
            return dst.data();
        };
        const int g = mode & 3;
        if (g == 0 && (mode & 0x04)) {
            if (on & kShow1024) {
                fetch_row_1024(RowA.data(), vram, crtc.GrScrollY[0] + s, crtc.GrScrollX[0], w);
                if (sp14) {
                    split16(GrBaseLine.data(), GrSpecialLine.data(), RowA.data(), 0, gr_pal, w);
                    spc = true;
                } else {
                    normal16(GrLine.data(), RowA.data(), 0, gr_pal, w, true);
                    ga = true;
                }
            }
        } else if (g == 0) {
            auto slot_page = [&](int k) { return (order >> (2 * k)) & 3; };
            if (sp1e && (on & 0x01)) {
                const int p = slot_page(0);
                split16(GrBaseLine.data(), GrSpecialLine.data(), page_row(p, RowA), 4 * p, gr_pal, w);
                spc = true;
            }
            bool opaque = true;
            for (int k = 3; k >= 1; --k) {
                if (!(on & (1 << k))) continue;
                const int p = slot_page(k);
                const uint16_t* row = page_row(p, RowA);
                if (k == 1 && spc)
                    mix16(GrLine.data(), row, 4 * p, gr_pal, GrSpecialLine.data(), ht, w, opaque);
                else
                    normal16(GrLine.data(), row, 4 * p, gr_pal, w, opaque);
                opaque = false;
                ga = true;
            }
            if ((on & 0x01) && !sp1e) {
                const int p = slot_page(0);
                normal16(GrLine.data(), page_row(p, RowA), 4 * p, gr_pal, w, opaque);
                ga = true;
            }
        } else if (g == 3) {
            if (on & 0x0F) {
                const uint16_t* row = page_row(0, RowA);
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
                split256(GrBaseLine.data(), GrSpecialLine.data(), page_row(2 * front, RowA),
                         page_row(2 * front + 1, RowB), front, gr_pal, ht.spare, w);
                spc = true;
            }
            bool back_drawn = false;
            if (on & 0x04) {
                if (sp1e && spc)
                    mix256(GrLine.data(), page_row(2 * back, RowA), back, gr_pal, GrSpecialLine.data(), ht, w);
                else
                    normal256(GrLine.data(), page_row(2 * back, RowA), page_row(2 * back + 1, RowB), back, gr_pal,
                              w, true);
                back_drawn = true;
                ga = true;
            }
            if ((on & 0x01) && !sp14) {
                normal256(GrLine.data(), page_row(2 * front, RowA), page_row(2 * front + 1, RowB), front, gr_pal, w,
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
