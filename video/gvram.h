// Graphic VRAM (C00000-DFFFFF): one 512 KB store of 512 x 512 words, which the guest
// sees as four 16-colour pages, two 256-colour pages, one 65536-colour page or one
// 1024 x 1024 16-colour page, as CRTC R20's high byte says on every access.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace mivoda {

class Compositor;
class Crtc;

// A word of gr_vram read as two store bytes must give the byte-pair swapped layout.
static_assert(std::endian::native == std::endian::little, "graphic VRAM words double as the swapped byte store");

class Gvram {
public:
    static constexpr uint32_t kSize = 0x80000;  // bytes
    static constexpr uint32_t kRows = 512;
    static constexpr uint32_t kColumns = 512;
    // A word holds four 4-bit nibbles: 16-colour page p is nibble p.
    static constexpr unsigned kNibbles = 4;
    static constexpr unsigned kNibbleBits = 4;
    static constexpr unsigned kNibbleMask = 0xF;

    // Every access decodes through CRTC R20's memory mode; writes mark the
    // compositor's lines.
    Gvram(const Crtc& crtc, Compositor& compositor) : crtc_(crtc), compositor_(compositor) {}

    // Machine reset: clears the store, without dirty marks (the text VRAM reset marks all).
    void reset() { gr_vram.fill(0); }
    // Byte handlers, given the full bus address C00000-DFFFFF.
    uint8_t read(uint32_t address) const;
    void write(uint32_t address, uint8_t value);

    // The store as bytes, for instruction fetch and the fast clear: bus address
    // C00000 + A is store()[A ^ 1], A < kSize (the 65536-colour layout).
    const uint8_t* store() const { return reinterpret_cast<const uint8_t*>(gr_vram.data()); }
    uint8_t* store() { return reinterpret_cast<uint8_t*>(gr_vram.data()); }

    // Word row x 512 + column, native host word. 16 colours: page p is bits 4p..4p+3;
    // 256 colours: page 0 the low byte; 1024 x 1024: pixel (X, Y) is nibble
    // 2 x (Y >= 512) + (X >= 512) of row Y & 511, column X & 511.
    std::array<uint16_t, kRows * kColumns> gr_vram{};

    // Save state: the store (the compositor redraws every line after a load).
    template <class S>
    void serialize(S& s) {
        s.io(gr_vram);
    }

private:
    const Crtc& crtc_;
    Compositor& compositor_;
};

}  // namespace mivoda
