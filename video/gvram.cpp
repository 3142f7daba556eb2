#include "video/gvram.h"

#include "core/bus.h"
#include "video/compositor.h"
#include "video/crtc.h"

namespace mivoda {

namespace {

constexpr uint32_t kBase = Bus::kGvramBase;
constexpr uint32_t kRangeMask = Bus::kGvramBytes - 1;  // the 2 MB range
constexpr uint32_t kR20High = Crtc::kR20High;

// The 512 x 512 layouts: a 512 KB quarter of the range per page, a word of two
// bus bytes per pixel, 1 KB per row.
constexpr uint32_t kQuarterShift = 19;
static_assert(Gvram::kSize == 1u << kQuarterShift);
constexpr uint32_t kWordIndexMask = Gvram::kSize - 2;  // the even byte offsets of a quarter
constexpr uint32_t kRowShift = 10;
constexpr uint32_t kCoordinateMask = 0x1FF;  // row or column in a 512 x 512 page
static_assert(Gvram::kRows == kCoordinateMask + 1 && Gvram::kColumns == kCoordinateMask + 1);
// Of two 256-colour pages, only quarters 0 and 1 exist.
constexpr uint32_t kPages256 = 2;
constexpr unsigned kByteBits = 8;
constexpr unsigned kByteMask = 0xFF;

// The 1024 x 1024 layout: 2 KB per row, pixel X at byte 2X + 1.
constexpr uint32_t kRowShift1024 = 11;
constexpr uint32_t kCoordinateMask1024 = 0x3FF;
constexpr uint32_t kHalfShift = 9;  // a coordinate's 512 half

// The bus address split the way every layout needs it.
struct Decoded {
    uint32_t a;     // offset in the 2 MB range
    uint32_t o;     // a with bit 0 inverted: the store byte in the 65536-colour layout
    uint32_t w;     // word index in the 512-page layouts
    uint32_t row;   // row of w
    uint32_t page;  // 512 KB quarter of the range: 16-colour page, or 256-colour page (0, 1)
};

Decoded decode(uint32_t address) {
    const uint32_t a = (address - kBase) & kRangeMask;
    const uint32_t o = a ^ 1;
    return Decoded{a, o, (a & kWordIndexMask) >> 1, (o >> kRowShift) & kCoordinateMask, a >> kQuarterShift};
}

// Pixel (X, Y) of the 1024 x 1024 layout: its word and nibble. Only odd bus
// addresses carry pixels, so o is even and o >> 1 walks the pixels of a line.
struct Pixel1024 {
    uint32_t y;
    uint32_t word;
    uint32_t shift;
};

Pixel1024 pixel_1024(uint32_t o) {
    const uint32_t y = o >> kRowShift1024;
    const uint32_t x = (o >> 1) & kCoordinateMask1024;
    const uint32_t nibble = 2 * (y >> kHalfShift) + (x >> kHalfShift);
    return Pixel1024{y, (y & kCoordinateMask) * Gvram::kColumns + (x & kCoordinateMask), Gvram::kNibbleBits * nibble};
}

}  // namespace

uint8_t Gvram::read(uint32_t address) const {
    const Decoded d = decode(address);
    const uint8_t mode = crtc_.crtc_regs[kR20High];
    switch (mode & Crtc::kR20Col) {
    case Crtc::kColour16:
        if (!(d.a & 1)) return 0;
        if (mode & Crtc::kR20Siz) {
            const Pixel1024 px = pixel_1024(d.o);
            return uint8_t((gr_vram[px.word] >> px.shift) & kNibbleMask);
        }
        return uint8_t((gr_vram[d.w] >> (kNibbleBits * d.page)) & kNibbleMask);
    case Crtc::kColour256:
    case Crtc::kColour256Too:
        if (!(d.a & 1) || d.page >= kPages256) return 0;
        return uint8_t(gr_vram[d.w] >> (kByteBits * d.page));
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
    if (mode & Crtc::kR20DirectWrite) {
        store()[d.o & (kSize - 1)] = value;
        return;
    }
    // Dirty lines use the written page's own vertical scroll, even when nothing changes.
    switch (mode & Crtc::kR20Col) {
    case Crtc::kColour16:
        if (!(d.a & 1)) return;
        if (mode & Crtc::kR20Siz) {
            const Pixel1024 px = pixel_1024(d.o);
            uint16_t& word = gr_vram[px.word];
            word = uint16_t((word & ~(kNibbleMask << px.shift)) | (value & kNibbleMask) << px.shift);
            compositor.mark_line_dirty((px.y - crtc.gr_scroll_y[0]) & kCoordinateMask1024);
        } else {
            const uint32_t shift = kNibbleBits * d.page;
            uint16_t& word = gr_vram[d.w];
            word = uint16_t((word & ~(kNibbleMask << shift)) | (value & kNibbleMask) << shift);
            compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[d.page]) & kCoordinateMask);
        }
        return;
    case Crtc::kColour256:
    case Crtc::kColour256Too: {
        if (!(d.a & 1) || d.page >= kPages256) return;
        // The byte's two nibbles are 16-colour pages 2q and 2q + 1, which scroll apart.
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[2 * d.page]) & kCoordinateMask);
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[2 * d.page + 1]) & kCoordinateMask);
        const uint32_t shift = kByteBits * d.page;
        uint16_t& word = gr_vram[d.w];
        word = uint16_t((word & ~(kByteMask << shift)) | uint32_t(value) << shift);
        return;
    }
    default:  // Crtc::kColour65536
        if (d.a >= kSize) return;
        store()[d.o] = value;
        compositor.mark_line_dirty((d.row - crtc.gr_scroll_y[0]) & kCoordinateMask);
        return;
    }
}

}  // namespace mivoda
