#include "video/tvram.h"

#include <cstring>

#include "video/compositor.h"
#include "video/crtc.h"

namespace mivoda {

namespace {

// The raster line of a plane offset: 128 bytes a line.
constexpr uint32_t kLineShift = 7;
static_assert(Tvram::kLineBytes == 1u << kLineShift);
// A raster copy block number is one R22 byte.
constexpr uint32_t kBlockMask = 0xFF;

}  // namespace

Tvram::Tvram(Compositor& compositor, const Crtc& crtc) : compositor_(compositor), crtc_(crtc) { build_plane_expand(); }

void Tvram::build_plane_expand() {
    for (uint32_t p = 0; p < kPlanes; ++p) {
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
    const bool masked = (regs[Crtc::kR21High] & Crtc::kR21MEN) != 0;
    const uint8_t mask = (address & 1) ? regs[Crtc::kR23Low] : regs[Crtc::kR23High];
    if (regs[Crtc::kR21High] & Crtc::kR21SA) {
        // The plane bits of the address are ignored: R21 picks the planes.
        for (uint32_t p = 0; p < kPlanes; ++p) {
            if (regs[Crtc::kR21Low] & (unsigned(Crtc::kR21AP0) << p))
                write_plane_byte(p * kPlaneBytes + q, value, masked, mask);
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
    // The plane bits of the offset fall outside the line number the mask keeps.
    compositor_.mark_line_dirty(((offset >> kLineShift) - crtc_.text_scroll_y) & Compositor::kLineMask);
}

void Tvram::refresh_cache(uint32_t q) {
    const uint32_t y = q >> kLineShift;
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
    const uint32_t first = (block & kBlockMask) * kBlockLines * kLineBytes;
    for (uint32_t q = first; q < first + kBlockLines * kLineBytes; ++q) refresh_cache(q);
}

}  // namespace mivoda
