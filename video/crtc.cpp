#include "video/crtc.h"

#include <algorithm>
#include <cstring>

#include "core/bus.h"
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
constexpr uint32_t kBlockLines = Tvram::kBlockLines;
constexpr uint32_t kBlockBytes = kBlockLines * Tvram::kLineBytes;
constexpr uint32_t kPlaneBytes = Tvram::kPlaneBytes;
// 256 blocks fill a plane exactly, so any R22 byte names a block inside it.
constexpr uint32_t kBlocksPerPlane = 256;
static_assert(kBlocksPerPlane * kBlockBytes == kPlaneBytes);
static_assert(Tvram::kSize == Tvram::kPlanes * kPlaneBytes);
// The fast clear walks the whole store as 16-bit words.
static_assert(Gvram::kSize == 2 * Gvram::kRows * Gvram::kColumns);

// Each set bit k of CP3-CP0 clears graphic nibble k (page k in the 16-colour
// layout).
constexpr uint16_t clear_mask_of(unsigned planes) {
    uint16_t mask = 0xFFFF;
    for (unsigned k = 0; k < Gvram::kNibbles; ++k)
        if (planes & (1u << k)) mask = uint16_t(mask & ~(Gvram::kNibbleMask << (Gvram::kNibbleBits * k)));
    return mask;
}

// Guest-programmed sizes can be negative (end before start) or far larger than
// anything the compositor can hold. An empty window gives 0, which is also what
// the scheduler displays then; oversized values stop at the line-buffer capacity.
uint32_t bound_size(int64_t value, uint32_t limit) { return uint32_t(std::clamp<int64_t>(value, 0, limit)); }

}  // namespace

void Crtc::reset() {
    // Timing, geometry, the operation port and the fast clear state survive a
    // reset: the guest keeps the timing it last programmed until it rewrites R04.
    crtc_regs.fill(0);
    text_scroll_x = 0;
    text_scroll_y = 0;
    gr_scroll_x.fill(0);
    gr_scroll_y.fill(0);
}

uint8_t Crtc::read(uint32_t address) const {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset < kRegisterBytes) return crtc_regs[offset];
    if (offset == kOpPortAddress)
        return uint8_t((op_port & ~kOpFastClear) | (fast_clear_count != 0 ? kOpFastClear : 0));
    return 0xFF;
}

void Crtc::write(uint32_t address, uint8_t value) {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset < kRegisterBytes) {
        // An unchanged byte does nothing at all; repeated identical writes stay free.
        if (crtc_regs[offset] == value) return;
        crtc_regs[offset] = value;
        compositor_.mark_all_lines_dirty();
        register_action(offset);
        return;
    }
    if (offset != kOpPortAddress) return;

    // The fast-clear bit cannot be withdrawn by the guest while it is pending.
    op_port = uint8_t(value | (op_port & kOpFastClear));
    if (op_port & kOpRasterCopy) {
        raster_copy();
        r22_high_written = false;
        r22_low_written = false;
    }
    if (op_port & kOpFastClear) fast_clear_mask = clear_mask_of(crtc_regs[kR21Low] & kR21CP);
}

void Crtc::register_action(uint32_t offset) {
    const int n = int(offset >> 1);
    const bool low_byte = (offset & 1) != 0;
    switch (n) {
    case Reg::R02:
        h_disp_start = reg(Reg::R02);
        recompute_width();
        sprite_.recompute_offset_x();
        display_.relayout();
        break;
    case Reg::R03:
        h_disp_end = reg(Reg::R03);
        recompute_width();
        display_.relayout();
        break;
    case Reg::R04:
        v_total = reg(Reg::R04);
        recompute_cycles_per_line();
        break;
    case Reg::R06:
        v_disp_start = reg(Reg::R06);
        sprite_.recompute_offset_y();
        recompute_height();
        display_.relayout();
        break;
    case Reg::R07:
        v_disp_end = reg(Reg::R07);
        recompute_height();
        display_.relayout();
        break;
    case Reg::R09: raster_irq_line = uint16_t(reg(Reg::R09) & kRasterLineMask); break;
    case Reg::R10: text_scroll_x = reg(Reg::R10) & kScrollMask; break;
    case Reg::R11: text_scroll_y = reg(Reg::R11) & kScrollMask; break;
    case Reg::R12: gr_scroll_x[0] = reg(Reg::R12) & kScrollMask; break;
    case Reg::R13: gr_scroll_y[0] = reg(Reg::R13) & kScrollMask; break;
    case Reg::R14:
    case Reg::R15:
    case Reg::R16:
    case Reg::R17:
    case Reg::R18:
    case Reg::R19: {
        // Page k's X and Y scroll are R12 + 2k and R13 + 2k; pages 1-3 are
        // 512 x 512 only and keep 9 scroll bits.
        const int page = (n - Reg::R12) / 2;
        if (((n - Reg::R12) & 1) == 0)
            gr_scroll_x[page] = reg(n) & kPageScrollMask;
        else
            gr_scroll_y[page] = reg(n) & kPageScrollMask;
        break;
    }
    case Reg::R20:
        // The high byte is the graphic memory mode, read by the graphic VRAM itself.
        if (low_byte) {
            recompute_cycles_per_line();
            recompute_height();
            display_.relayout();
        }
        break;
    case Reg::R22:
        if (low_byte)
            r22_low_written = true;
        else
            r22_high_written = true;
        if ((op_port & kOpRasterCopy) && r22_low_written) {
            raster_copy();
            r22_high_written = false;
            r22_low_written = false;
        }
        break;
    default:  // R00, R01, R05, R08, R21, R23: stored only
        break;
    }
}

void Crtc::recompute_cycles_per_line() {
    // R04 = 0 (a frame of no scanlines) has no line length: keep the previous
    // cycles_per_line so the scheduler and the MFP never see 0 or a division by it.
    // Every R04 from 1 up gives a non-zero value, kept to 16 bits like the register.
    if (v_total == 0) return;
    const uint32_t frame = r20_31khz() ? kFrameCycles31kHz : kFrameCycles15kHz;
    cycles_per_line = uint16_t(frame / v_total);
}

void Crtc::recompute_width() {
    screen_width = bound_size((int64_t(h_disp_end) - int64_t(h_disp_start)) * kColumnPixels, kMaxScreenWidth);
}

void Crtc::recompute_height() {
    const int64_t d = int64_t(v_disp_end) - int64_t(v_disp_start);
    int64_t height = d;
    switch (r20_low() & (kR20HF | kR20VD0)) {
    case kR20HF:  // 31 kHz, low vertical resolution: every second scanline
        height = d / 2;
        v_step = kStepHalf;
        break;
    case kR20VD0:  // 15 kHz, high vertical resolution: two lines per scanline
        height = d * 2;
        v_step = kStepDouble;
        break;
    default: v_step = kStepSingle; break;
    }
    screen_height = bound_size(height, kMaxScreenHeight);
}

void Crtc::raster_copy() {
    const uint32_t source = crtc_regs[kR22High];
    const uint32_t dest = crtc_regs[kR22Low];
    const unsigned planes = crtc_regs[kR21Low] & kR21CP;
    // Blocks are 512-byte aligned, so the store's byte-pair swap stays inside a
    // block: copying store bytes is the bus-order copy. Source and destination
    // either coincide or do not overlap.
    uint8_t* text = tvram_.store();
    for (unsigned p = 0; p < Tvram::kPlanes; ++p) {
        if (!(planes & (1u << p))) continue;
        uint8_t* plane = text + p * kPlaneBytes;
        std::memmove(plane + dest * kBlockBytes, plane + source * kBlockBytes, kBlockBytes);
    }
    const uint32_t first = (dest * kBlockLines - text_scroll_y) & Compositor::kLineMask;
    for (uint32_t i = 0; i < kBlockLines; ++i) compositor_.mark_line_dirty((first + i) & Compositor::kLineMask);
    tvram_.rebuild_text_cache_block(dest);
}

void Crtc::end_of_frame() {
    if (!(op_port & kOpFastClear)) return;
    if (fast_clear_count != 0) {
        if (--fast_clear_count == 0) op_port = uint8_t(op_port & ~kOpFastClear);
        return;
    }
    // A new request: clear now, then report it busy for one frame (31 kHz) or two.
    fast_clear_count = r20_31khz() ? kFastClearFrames31kHz : kFastClearFrames15kHz;
    compositor_.mark_all_lines_dirty();
    // Store byte i holds bus byte i ^ 1: even store bytes are the low halves of
    // the bus words, odd ones the high halves.
    const uint8_t low = uint8_t(fast_clear_mask & 0xFF);
    const uint8_t high = uint8_t(fast_clear_mask >> 8);
    uint8_t* g = gvram_.store();
    for (uint32_t i = 0; i < Gvram::kSize; i += 2) {
        g[i] &= low;
        g[i + 1] &= high;
    }
}

}  // namespace mivoda
