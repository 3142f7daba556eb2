// Text VRAM (E00000-E7FFFF): four 128 KB bit planes forming a 1024 x 1024 screen of
// 4-bit pixels, written through the CRTC's simultaneous-plane and bit-mask modes.
//
// Beside the planes it keeps text_pixels, one byte per pixel, refreshed on every
// write, so the compositor builds a text line with a plain byte walk.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Compositor;
class Crtc;

class Tvram {
public:
    static constexpr uint32_t kPlanes = 4;
    static constexpr uint32_t kPlaneBytes = 0x20000;
    static constexpr uint32_t kSize = kPlanes * kPlaneBytes;  // 0x80000
    static constexpr uint32_t kLineBytes = 128;               // 1024 pixels of one plane
    static constexpr uint32_t kWidth = 1024;
    static constexpr uint32_t kHeight = 1024;
    // A text_pixels byte: bit p from plane p.
    static constexpr uint8_t kPixelMask = 0x0F;
    // The raster copy moves blocks of 4 raster lines.
    static constexpr uint32_t kBlockLines = 4;

    // Writes follow the CRTC's access modes and mark the compositor's lines.
    Tvram(Compositor& compositor, const Crtc& crtc);

    // Machine reset: clears the planes and the cache, marks every line dirty.
    void reset();
    // Byte handlers for E00000-E7FFFF. Reads ignore the CRTC's access modes.
    uint8_t read(uint32_t address) const { return text_planes[(address ^ 1) & (kSize - 1)]; }
    void write(uint32_t address, uint8_t value);

    // Re-expands the cache of one 4-line block (raster lines 4 x block .. + 3) from
    // all four planes, after the raster copy changed the planes behind our back.
    void rebuild_text_cache_block(uint32_t block);

    // The planes, for instruction fetch and the raster copy: bus address E00000 + A is store()[A ^ 1].
    const uint8_t* store() const { return text_planes.data(); }
    uint8_t* store() { return text_planes.data(); }

    // Byte-pair swapped: bus byte E00000 + A at index A ^ 1; plane p from p x kPlaneBytes.
    std::array<uint8_t, kSize> text_planes{};
    // Pixel (x, y) at y x 1024 + x: bit p set when plane p has the pixel set.
    std::array<uint8_t, kWidth * kHeight> text_pixels{};
    // The eight cache bytes of plane p's byte b, packed so that memory byte i is
    // pixel i (the leftmost pixel is the byte's bit 7).
    std::array<std::array<uint64_t, 256>, kPlanes> plane_expand{};

    // Save state: the planes; after_load expands the pixel cache from them.
    template <class S>
    void serialize(S& s) {
        s.io(text_planes);
    }
    void after_load();

private:
    void build_plane_expand();
    void write_plane_byte(uint32_t offset, uint8_t value, bool masked, uint8_t mask);
    // Refreshes the eight cache pixels of plane offset q (0 .. kPlaneBytes - 1).
    void refresh_cache(uint32_t q);

    Compositor& compositor_;
    const Crtc& crtc_;
};

}  // namespace mivoda
