/*
 * Converts guest colour words to host pixels ahead of time and decodes byte accesses to the
 * palettes and the three registers. The host masks yield a 65536-entry table; each palette write
 * looks its word up there and stores the result for the line builders. The table must therefore
 * exist before an entry is refreshed, and a new table means refreshing all entries. Changes made
 * through the bus, new masks or a loaded state mark the compositor's lines.
 */
#include "video/palette.h"

#include "core/bus.h"
#include "video/compositor.h"

namespace mivoda {

namespace {

// The five highest set bits of a host mask, m[4] the highest; missing ones stay 0.
std::array<uint16_t, 5> top_five_bits(uint16_t mask) {
    std::array<uint16_t, 5> m{};
    int next = 4;
    // A green mask of 0x07E0 has six bits: m gets 0x0400 down to 0x0040, and 0x0020 stays unused,
    // free to become the spare bit.
    for (int bit = 15; bit >= 0 && next >= 0; --bit) {
        if (mask & (1u << bit)) m[size_t(next--)] = uint16_t(1u << bit);
    }
    return m;
}

// Host bits of every 5-bit component value.
std::array<uint16_t, 32> component_table(const std::array<uint16_t, 5>& m) {
    std::array<uint16_t, 32> t{};
    for (uint32_t v = 0; v < 32; ++v) {
        uint16_t h = 0;
        for (uint32_t i = 0; i < 5; ++i) {
            if (v & (1u << i)) h = uint16_t(h | m[i]);
        }
        t[v] = h;
    }
    return t;
}

}  // namespace

Palette::Palette(Compositor& compositor) : compositor_(compositor) {
    // The compositor may run before the first reset; give it a usable table. (The
    // compositor itself is not constructed yet, so nothing is marked.)
    rebuild_colour_table();
}

void Palette::reset() {
    palette_ram.fill(0);
    gr_pal_host.fill(0);
    text_pal_host.fill(0);
    build_colour_table(format_);
}

void Palette::build_colour_table(uint16_t red_mask, uint16_t green_mask, uint16_t blue_mask) {
    format_ = PixelFormat{red_mask, green_mask, blue_mask};
    rebuild_colour_table();
    compositor_.mark_all_lines_dirty();
}

void Palette::rebuild_colour_table() {
    const uint16_t red_mask = format_.red_mask;
    const uint16_t green_mask = format_.green_mask;
    const uint16_t blue_mask = format_.blue_mask;
    const auto r = top_five_bits(red_mask);
    const auto g = top_five_bits(green_mask);
    const auto b = top_five_bits(blue_mask);
    uint16_t used = 0;
    for (size_t i = 0; i < 5; ++i) used = uint16_t(used | r[i] | g[i] | b[i]);
    spare_bit = 1;
    // At most 15 bits are in use, so one of the 16 is always free.
    for (uint32_t bit = 0; bit < 16; ++bit) {
        if (!(used & (1u << bit))) {
            spare_bit = uint16_t(1u << bit);
            break;
        }
    }
    // Clearing each component's lowest bit keeps half_tone's right shift from leaking it into the
    // neighbouring component. With masks F800/07E0/001F the spare bit is 0x0020 and half_mask is
    // 0xF79E.
    half_mask = uint16_t(~(spare_bit | r[0] | g[0] | b[0]));
    // A spare bit of 0x8000 gives 0 here, as the carry falls off the 16 bits; the mix then drops
    // the intensity.
    half_carry = uint16_t(spare_bit << 1);

    const auto rt = component_table(r);
    const auto gt = component_table(g);
    const auto bt = component_table(b);
    for (uint32_t c = 0; c < 65536; ++c) {
        colour_table[c] =
            uint16_t(gt[c >> kGrbiGreenShift] | rt[(c >> kGrbiRedShift) & kGrbiComponentMask] |
                     bt[(c >> kGrbiBlueShift) & kGrbiComponentMask] | ((c & kGrbiIntensity) ? spare_bit : 0));
    }
    // A new surface format changes every converted entry, not just future writes.
    for (uint32_t n = 0; n < kPaletteBytes; n += 2) refresh_host_entry(n);
}

void Palette::refresh_host_entry(uint32_t n) {
    // n may be odd: entry() reads the whole word, and the shifts below drop bit 0, so 0x200 and
    // 0x201 both refresh text entry 0.
    const uint16_t pixel = colour_table[entry(n)];
    if (n < kTextPalette) {
        gr_pal_host[n >> 1] = pixel;
    } else {
        text_pal_host[(n - kTextPalette) >> 1] = pixel;
    }
}

void Palette::after_load() {
    // The colour table depends only on the host format, so it survives a load; only the entries
    // looked up through it are stale.
    for (uint32_t n = 0; n < kPaletteBytes; n += 2) refresh_host_entry(n);
    compositor_.mark_all_lines_dirty();
}

uint8_t Palette::read(uint32_t address) const {
    const uint32_t n = address & Bus::kPageMask;
    if (n < kPaletteBytes) return palette_ram[n];
    if (n >= kRegistersEnd) return 0;
    const uint32_t select = n & kRegisterSelect;
    const uint16_t reg = select == kVcR0Offset ? VcR0 : select == kVcR1Offset ? VcR1 : VcR2;
    return uint8_t((n & 1) ? reg : reg >> 8);
}

void Palette::write(uint32_t address, uint8_t value) {
    const uint32_t n = address & Bus::kPageMask;
    if (n < kPaletteBytes) {
        if (palette_ram[n] == value) return;
        palette_ram[n] = value;
        compositor_.mark_all_lines_dirty();
        refresh_host_entry(n);
        return;
    }
    if (n >= kRegistersEnd) return;
    const uint32_t select = n & kRegisterSelect;
    const bool low = (n & 1) != 0;
    if (select == kVcR0Offset && !low) return;  // VcR0's high byte is read-only
    uint16_t& reg = select == kVcR0Offset ? VcR0 : select == kVcR1Offset ? VcR1 : VcR2;
    // Replaces one byte and keeps the other: 0x56 written to the even address of 0x1234 gives
    // 0x5634.
    const uint16_t updated = low ? uint16_t((reg & 0xFF00) | value) : uint16_t((reg & 0x00FF) | value << 8);
    if (updated == reg) return;
    reg = updated;
    compositor_.mark_all_lines_dirty();
}

}  // namespace mivoda
