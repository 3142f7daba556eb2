#include "video/crtc.h"

#include <algorithm>
#include <cstring>

#include "video/compositor.h"
#include "video/display.h"
#include "video/gvram.h"
#include "video/sprite.h"
#include "video/tvram.h"

namespace mivoda {

namespace {

// Frame lengths in 10 MHz cycles; divided by R04 they give the cycles per line.
constexpr uint32_t kFrameCycles31kHz = 180300;
constexpr uint32_t kFrameCycles15kHz = 162700;

// A raster copy block: 4 raster lines of 128 bytes in one text plane.
constexpr uint32_t kBlockBytes = 512;
constexpr uint32_t kPlaneBytes = 0x20000;
// 256 blocks fill a plane exactly, so any R22 byte names a block inside it.
static_assert(256 * kBlockBytes == kPlaneBytes);
static_assert(Tvram::kSize == 4 * kPlaneBytes);
static_assert(Gvram::kSize == 0x80000);

constexpr uint8_t kOpRasterCopy = 0x08;
constexpr uint8_t kOpFastClear = 0x02;

// Each set bit k of R21's low nibble clears graphic nibble k (page k in the
// 16-colour layout).
constexpr uint16_t fast_clear_mask(unsigned planes) {
    uint16_t mask = 0xFFFF;
    for (unsigned k = 0; k < 4; ++k)
        if (planes & (1u << k)) mask = uint16_t(mask & ~(0xFu << (4 * k)));
    return mask;
}

// Guest-programmed sizes can be negative (end before start) or far larger than
// anything the compositor can hold. An empty window gives 0, which is also what
// the scheduler displays then; oversized values stop at the line-buffer capacity.
uint32_t bound_size(int64_t value, uint32_t limit) {
    return uint32_t(std::clamp<int64_t>(value, 0, limit));
}

}  // namespace

void Crtc::reset() {
    // Timing, geometry, the operation port and the fast clear state survive a
    // reset: the guest keeps the timing it last programmed until it rewrites R04.
    CrtcRegs.fill(0);
    TextScrollX = 0;
    TextScrollY = 0;
    GrScrollX.fill(0);
    GrScrollY.fill(0);
}

uint8_t Crtc::read(uint32_t address) const {
    const uint32_t offset = address & 0x1FFF;
    if (offset < kRegisterBytes) return CrtcRegs[offset];
    if (offset == kOpPortAddress)
        return uint8_t((OpPort & ~kOpFastClear) | (FastClearCount != 0 ? kOpFastClear : 0));
    return 0xFF;
}

void Crtc::write(uint32_t address, uint8_t value) {
    const uint32_t offset = address & 0x1FFF;
    if (offset < kRegisterBytes) {
        // An unchanged byte does nothing at all; repeated identical writes stay free.
        if (CrtcRegs[offset] == value) return;
        CrtcRegs[offset] = value;
        compositor_.mark_all_lines_dirty();
        register_action(offset);
        return;
    }
    if (offset != kOpPortAddress) return;

    // The fast-clear bit cannot be withdrawn by the guest while it is pending.
    OpPort = uint8_t(value | (OpPort & kOpFastClear));
    if (OpPort & kOpRasterCopy) {
        raster_copy();
        R22HighWritten = false;
        R22LowWritten = false;
    }
    if (OpPort & kOpFastClear) FastClearMask = fast_clear_mask(CrtcRegs[kR21Low] & 0xF);
}

void Crtc::register_action(uint32_t offset) {
    const int n = int(offset >> 1);
    const bool low_byte = (offset & 1) != 0;
    switch (n) {
    case 2:
        HDispStart = reg(2);
        recompute_width();
        sprite_.recompute_offset_x();
        display_.relayout_display();
        break;
    case 3:
        HDispEnd = reg(3);
        recompute_width();
        display_.relayout_display();
        break;
    case 4:
        VTotal = reg(4);
        recompute_cycles_per_line();
        break;
    case 6:
        VDispStart = reg(6);
        sprite_.recompute_offset_y();
        recompute_height();
        display_.relayout_display();
        break;
    case 7:
        VDispEnd = reg(7);
        recompute_height();
        display_.relayout_display();
        break;
    case 9: RasterIrqLine = uint16_t(reg(9) & 0x3FF); break;
    case 10: TextScrollX = reg(10) & 0x3FFu; break;
    case 11: TextScrollY = reg(11) & 0x3FFu; break;
    case 12: GrScrollX[0] = reg(12) & 0x3FFu; break;
    case 13: GrScrollY[0] = reg(13) & 0x3FFu; break;
    case 14: case 15: case 16: case 17: case 18: case 19: {
        // Pages 1-3 are 512 x 512 only: 9 scroll bits.
        const int page = (n - 12) / 2;
        if ((n & 1) == 0)
            GrScrollX[page] = reg(n) & 0x1FFu;
        else
            GrScrollY[page] = reg(n) & 0x1FFu;
        break;
    }
    case 20:
        // The high byte is the graphic memory mode, read by the graphic VRAM itself.
        if (low_byte) {
            recompute_cycles_per_line();
            recompute_height();
            display_.relayout_display();
        }
        break;
    case 22:
        if (low_byte)
            R22LowWritten = true;
        else
            R22HighWritten = true;
        if ((OpPort & kOpRasterCopy) && R22LowWritten) {
            raster_copy();
            R22HighWritten = false;
            R22LowWritten = false;
        }
        break;
    default:  // R00, R01, R05, R08, R21, R23: stored only
        break;
    }
}

void Crtc::recompute_cycles_per_line() {
    // R04 = 0 (a frame of no scanlines) has no line length: keep the previous
    // CyclesPerLine so the scheduler and the MFP never see 0 or a division by it.
    // Every R04 from 1 up gives a non-zero value, kept to 16 bits like the register.
    if (VTotal == 0) return;
    const uint32_t frame = r20_31khz() ? kFrameCycles31kHz : kFrameCycles15kHz;
    CyclesPerLine = uint16_t(frame / VTotal);
}

void Crtc::recompute_width() {
    ScreenWidth = bound_size((int64_t(HDispEnd) - int64_t(HDispStart)) * 8, kMaxScreenWidth);
}

void Crtc::recompute_height() {
    const int64_t d = int64_t(VDispEnd) - int64_t(VDispStart);
    int64_t height = d;
    switch (r20_low() & 0x14) {
    case 0x10:  // 31 kHz, low vertical resolution: every second scanline
        height = d / 2;
        VStep = 1;
        break;
    case 0x04:  // 15 kHz, high vertical resolution: two lines per scanline
        height = d * 2;
        VStep = 4;
        break;
    default:
        VStep = 2;
        break;
    }
    ScreenHeight = bound_size(height, kMaxScreenHeight);
}

void Crtc::raster_copy() {
    const uint32_t source = CrtcRegs[kR22High];
    const uint32_t dest = CrtcRegs[kR22Low];
    const unsigned planes = CrtcRegs[kR21Low] & 0xF;
    // Blocks are 512-byte aligned, so the store's byte-pair swap stays inside a
    // block: copying store bytes is the bus-order copy. Source and destination
    // either coincide or do not overlap.
    uint8_t* text = tvram_.store();
    for (unsigned p = 0; p < 4; ++p) {
        if (!(planes & (1u << p))) continue;
        uint8_t* plane = text + p * kPlaneBytes;
        std::memmove(plane + dest * kBlockBytes, plane + source * kBlockBytes, kBlockBytes);
    }
    const uint32_t first = (dest * 4 - TextScrollY) & 0x3FF;
    for (uint32_t i = 0; i < 4; ++i) compositor_.mark_line_dirty((first + i) & 0x3FF);
    tvram_.rebuild_text_cache_block(dest);
}

void Crtc::end_of_frame() {
    if (!(OpPort & kOpFastClear)) return;
    if (FastClearCount != 0) {
        if (--FastClearCount == 0) OpPort = uint8_t(OpPort & ~kOpFastClear);
        return;
    }
    // A new request: clear now, then report it busy for one frame (31 kHz) or two.
    FastClearCount = r20_31khz() ? 1 : 2;
    compositor_.mark_all_lines_dirty();
    // Store byte i holds bus byte i ^ 1: even store bytes are the low halves of
    // the bus words, odd ones the high halves.
    const uint8_t low = uint8_t(FastClearMask & 0xFF);
    const uint8_t high = uint8_t(FastClearMask >> 8);
    uint8_t* g = gvram_.store();
    for (uint32_t i = 0; i < Gvram::kSize; i += 2) {
        g[i] &= low;
        g[i + 1] &= high;
    }
}

}  // namespace mivoda
