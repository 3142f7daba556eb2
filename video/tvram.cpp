#include "video/tvram.h"

#include <cstring>

#include "video/compositor.h"
#include "video/crtc.h"

namespace mivoda {

namespace {

// crtc_regs indices of the access-mode registers.
constexpr uint32_t kR21High = 0x2A;  // bit 0 simultaneous planes, bit 1 bit mask on
constexpr uint32_t kR21Low = 0x2B;   // bits 4-7: planes of a simultaneous write
constexpr uint32_t kR23High = 0x2E;  // mask for even addresses
constexpr uint32_t kR23Low = 0x2F;   // mask for odd addresses

}  // namespace

Tvram::Tvram(Compositor& compositor, const Crtc& crtc) : compositor_(compositor), crtc_(crtc) { build_plane_expand(); }

void Tvram::build_plane_expand() {
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t pixels[8];
            for (uint32_t i = 0; i < 8; ++i) pixels[i] = (b & (0x80u >> i)) ? uint8_t(1u << p) : 0;
            std::memcpy(&plane_expand[p][b], pixels, sizeof(pixels));
        }
    }
}

void Tvram::reset() {
    text_planes.fill(0);
    text_pixels.fill(0);
    compositor_.mark_all_lines_dirty();
    build_plane_expand();
}

void Tvram::write(uint32_t address, uint8_t value) {
    const auto& regs = crtc_.crtc_regs;
    const uint32_t o = (address ^ 1) & (kSize - 1);
    const uint32_t q = o & (kPlaneBytes - 1);
    const bool masked = (regs[kR21High] & 0x02) != 0;
    const uint8_t mask = (address & 1) ? regs[kR23Low] : regs[kR23High];
    if (regs[kR21High] & 0x01) {
        // The plane bits of the address are ignored: R21 picks the planes.
        for (uint32_t p = 0; p < 4; ++p) {
            if (regs[kR21Low] & (0x10u << p)) write_plane_byte(p * kPlaneBytes + q, value, masked, mask);
        }
    } else {
        write_plane_byte(o, value, masked, mask);
    }
    refresh_cache(q);
}

void Tvram::write_plane_byte(uint32_t offset, uint8_t value, bool masked, uint8_t mask) {
    uint8_t& stored = text_planes[offset];
    const uint8_t updated = masked ? uint8_t((value & ~mask) | (stored & mask)) : value;
    if (updated == stored) return;
    stored = updated;
    // offset >> 7 is the raster line; the plane bits fall outside the 10-bit line number.
    compositor_.mark_line_dirty(((offset >> 7) - crtc_.text_scroll_y) & 0x3FF);
}

void Tvram::refresh_cache(uint32_t q) {
    const uint32_t y = q >> 7;
    const uint32_t k = (q & (kLineBytes - 1)) ^ 1;  // the bus column of the store byte
    const uint64_t pixels = plane_expand[0][text_planes[q]] | plane_expand[1][text_planes[kPlaneBytes + q]] |
                            plane_expand[2][text_planes[2 * kPlaneBytes + q]] |
                            plane_expand[3][text_planes[3 * kPlaneBytes + q]];
    std::memcpy(&text_pixels[y * kWidth + 8 * k], &pixels, sizeof(pixels));
}

void Tvram::after_load() {
    for (uint32_t q = 0; q < kPlaneBytes; ++q) refresh_cache(q);
    compositor_.mark_all_lines_dirty();
}

void Tvram::rebuild_text_cache_block(uint32_t block) {
    const uint32_t first = (block & 0xFF) * 4 * kLineBytes;
    for (uint32_t q = first; q < first + 4 * kLineBytes; ++q) refresh_cache(q);
}

}  // namespace mivoda
