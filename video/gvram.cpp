#include "video/gvram.h"

#include "video/compositor.h"
#include "video/crtc.h"

namespace mivoda {

namespace {

constexpr uint32_t kBase = 0xC00000;
constexpr uint32_t kR20High = Crtc::kR20High;

// R20 high byte.
constexpr uint8_t kColourBits = 0x03;  // 0: 16, 1 or 2: 256, 3: 65536 colours
constexpr uint8_t kLayout1024 = 0x04;  // with 16 colours: one 1024 x 1024 page
constexpr uint8_t kDirectWrite = 0x08; // writes take the 65536-colour layout

// The bus address split the way every layout needs it.
struct Decoded {
    uint32_t a;    // offset in the 2 MB range
    uint32_t o;    // a with bit 0 inverted: the store byte in the 65536-colour layout
    uint32_t w;    // word index in the 512-page layouts
    uint32_t row;  // row of w
    uint32_t page; // 512 KB quarter of the range: 16-colour page, or 256-colour page (0, 1)
};

Decoded decode(uint32_t address) {
    const uint32_t a = (address - kBase) & 0x1FFFFF;
    const uint32_t o = a ^ 1;
    return Decoded{a, o, (a & 0x7FFFE) >> 1, (o >> 10) & 0x1FF, a >> 19};
}

// Pixel (X, Y) of the 1024 x 1024 layout: its word and nibble. Only odd bus
// addresses carry pixels, so o is even and o >> 1 walks the pixels of a line.
struct Pixel1024 {
    uint32_t y;
    uint32_t word;
    uint32_t shift;
};

Pixel1024 pixel_1024(uint32_t o) {
    const uint32_t y = o >> 11;
    const uint32_t x = (o >> 1) & 0x3FF;
    const uint32_t nibble = 2 * (y >> 9) + (x >> 9);
    return Pixel1024{y, (y & 0x1FF) * 512 + (x & 0x1FF), 4 * nibble};
}

}  // namespace

uint8_t Gvram::read(uint32_t address) const {
    const Decoded d = decode(address);
    const uint8_t mode = crtc_.crtc_regs[kR20High];
    switch (mode & kColourBits) {
    case 0:
        if (!(d.a & 1)) return 0;
        if (mode & kLayout1024) {
            const Pixel1024 px = pixel_1024(d.o);
            return uint8_t((gr_vram[px.word] >> px.shift) & 0xF);
        }
        return uint8_t((gr_vram[d.w] >> (4 * d.page)) & 0xF);
    case 1:
    case 2:
        if (!(d.a & 1) || d.page >= 2) return 0;
        return uint8_t(gr_vram[d.w] >> (8 * d.page));
    default:
        if (d.a >= kSize) return 0;
        return store()[d.o];
    }
}

void Gvram::write(uint32_t address, uint8_t value) {
    const Decoded d = decode(address);
    const Crtc& crtc = crtc_;
    Compositor& compositor = compositor_;
    const uint8_t mode = crtc.crtc_regs[kR20High];
    if (mode & kDirectWrite) {
        store()[d.o & (kSize - 1)] = value;
        return;
    }
    // Dirty lines use the written page's own vertical scroll, even when nothing changes.
    switch (mode & kColourBits) {
    case 0:
        if (!(d.a & 1)) return;
        if (mode & kLayout1024) {
            const Pixel1024 px = pixel_1024(d.o);
            uint16_t& word = gr_vram[px.word];
            word = uint16_t((word & ~(0xFu << px.shift)) | (value & 0xFu) << px.shift);
            compositor.mark_line_dirty((px.y - crtc.gr_scroll_y[0]) & 0x3FF);
        } else {
            const uint32_t shift = 4 * d.page;
            uint16_t& word = gr_vram[d.w];
            word = uint16_t((word & ~(0xFu << shift)) | (value & 0xFu) << shift);
            compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[d.page]) & 0x1FF);
        }
        return;
    case 1:
    case 2: {
        if (!(d.a & 1) || d.page >= 2) return;
        // The byte's two nibbles are 16-colour pages 2q and 2q + 1, which scroll apart.
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[2 * d.page]) & 0x1FF);
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[2 * d.page + 1]) & 0x1FF);
        const uint32_t shift = 8 * d.page;
        uint16_t& word = gr_vram[d.w];
        word = uint16_t((word & ~(0xFFu << shift)) | uint32_t(value) << shift);
        return;
    }
    default:
        if (d.a >= kSize) return;
        store()[d.o] = value;
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[0]) & 0x1FF);
        return;
    }
}

}  // namespace mivoda
