// Video controller (bus page E82000-E83FFF): the graphic and text palettes, and the
// screen mode, priority and on/off registers the line compositor reads.
//
// Palette entries are kept as the guest wrote them (GRBI words in palette_ram) and
// converted to host pixels, so a line builder needs one lookup per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "core/host.h"

namespace mivoda {

class Compositor;

class Palette {
public:
    // The guest's colour word, GRBI: green 15-11, red 10-6, blue 5-1, intensity 0.
    static constexpr unsigned kGrbiGreenShift = 11;
    static constexpr unsigned kGrbiRedShift = 6;
    static constexpr unsigned kGrbiBlueShift = 1;
    static constexpr unsigned kGrbiComponentMask = 31;
    static constexpr uint16_t kGrbiIntensity = 0x0001;

    static constexpr uint32_t kPaletteBytes = 0x400;  // E82000-E823FF
    static constexpr uint32_t kTextPalette = 0x200;   // E82200: text and sprite palette
    // The registers, offsets in the page: address & kRegisterSelect picks one, and
    // each repeats through its 256 bytes.
    static constexpr uint32_t kVcR0Offset = 0x400;  // E82400
    static constexpr uint32_t kVcR1Offset = 0x500;  // E82500
    static constexpr uint32_t kVcR2Offset = 0x600;  // E82600
    static constexpr uint32_t kRegisterSelect = 0x700;
    static constexpr uint32_t kRegistersEnd = 0x700;  // E82700-E83FFF holds nothing

    // VcR0 low byte: the graphic colour mode, coded as CRTC R20's COL bits
    // (Crtc::kColour16 ...), and with 16 colours the 1024 x 1024 page.
    static constexpr uint8_t kVcR0Col = 0x03;
    static constexpr uint8_t kVcR0Siz = 0x04;
    // VcR1 high byte: the priorities of the graphic, text and sprite/BG layers, two
    // bits each; 0 is the front, 2 the back, 1 and 3 between.
    static constexpr int kPriorityGraphicShift = 0;
    static constexpr int kPriorityTextShift = 2;
    static constexpr int kPrioritySpriteShift = 4;
    static constexpr int kPriorityMask = 3;
    static constexpr int kPriorityFront = 0;
    static constexpr int kPriorityMiddle = 1;
    static constexpr int kPriorityBack = 2;
    static constexpr int kPriorityUnused = 3;  // drawn between, as kPriorityMiddle
    // VcR1 low byte: the graphic page shown in priority slot k (0 front .. 3 back)
    // at bits 2k + 1 .. 2k.
    static constexpr int kSlotBits = 2;
    static constexpr int kSlotPageMask = 3;
    // VcR2 low byte: the layers shown; bit k shows graphic priority slot k.
    static constexpr uint8_t kShowSlot0 = 0x01;
    static constexpr uint8_t kShowSlot1 = 0x02;
    static constexpr uint8_t kShowSlot2 = 0x04;
    static constexpr uint8_t kShowSlot3 = 0x08;
    static constexpr uint8_t kShowSlots = 0x0F;
    static constexpr uint8_t kShow1024 = 0x10;
    static constexpr uint8_t kShowText = 0x20;
    static constexpr uint8_t kShowSprite = 0x40;
    // VcR2 high byte: the special priority and half-tone bits.
    static constexpr uint8_t kSpecialGT = 0x01;
    static constexpr uint8_t kSpecialGG = 0x02;
    static constexpr uint8_t kSpecialBP = 0x04;
    static constexpr uint8_t kSpecialHP = 0x08;
    static constexpr uint8_t kSpecialExon = 0x10;
    static constexpr uint8_t kSpecialAH = 0x40;

    // Every change that alters a colour marks the compositor's lines.
    explicit Palette(Compositor& compositor);

    // Machine reset: clears the palettes (not the registers) and rebuilds the colour
    // table from the host masks last given.
    void reset();
    // Byte handlers for E82000-E83FFF; E82700-E83FFF read 0 and ignore writes.
    uint8_t read(uint32_t address) const;
    void write(uint32_t address, uint8_t value);

    // Called by the host display whenever it (re)creates its surfaces.
    void build_colour_table(uint16_t red_mask, uint16_t green_mask, uint16_t blue_mask);
    void build_colour_table(PixelFormat format) {
        build_colour_table(format.red_mask, format.green_mask, format.blue_mask);
    }
    PixelFormat pixel_format() const { return format_; }

    // Half-tone mix of a special pixel s over the pixel p behind it: the per-component
    // average, keeping p's intensity where the host format has room for the carry.
    uint16_t half_tone(uint16_t s, uint16_t p) const {
        const uint32_t sum = uint32_t(s & half_mask) + uint32_t(p & half_mask) + ((p & spare_bit) ? half_carry : 0u);
        return uint16_t(sum >> 1);
    }

    // E82000 + n is palette_ram[n], bus order: graphic entry i at 2i, text entry i at 0x200 + 2i.
    std::array<uint8_t, kPaletteBytes> palette_ram{};
    std::array<uint16_t, 256> gr_pal_host{};
    std::array<uint16_t, 256> text_pal_host{};
    // Host pixel of every GRBI word (green 15-11, red 10-6, blue 5-1, intensity 0).
    std::array<uint16_t, 65536> colour_table{};
    uint16_t spare_bit = 0;   // host bit that receives the intensity bit
    uint16_t half_mask = 0;   // clears the spare bit and each component's lowest kept bit
    uint16_t half_carry = 0;  // the spare bit one place up, for the half-tone carry

    // Registers, high byte in bits 15-8 (the even address).
    uint16_t VcR0 = 0;  // E82400: screen mode; only the low byte is writable
    uint16_t VcR1 = 0;  // E82500: layer priorities and graphic page order
    uint16_t VcR2 = 0;  // E82600: layers shown, special priority and half-tone

    // Save state: the palettes as written and the three registers; the host colours
    // are converted again by after_load.
    template <class S>
    void serialize(S& s) {
        s.io(palette_ram);
        s.io(VcR0);
        s.io(VcR1);
        s.io(VcR2);
    }
    void after_load();

private:
    uint16_t entry(uint32_t n) const { return uint16_t(palette_ram[n & ~1u] << 8 | palette_ram[n | 1u]); }
    void rebuild_colour_table();
    void refresh_host_entry(uint32_t n);

    Compositor& compositor_;
    PixelFormat format_{};
};

}  // namespace mivoda
