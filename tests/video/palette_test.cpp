// Video controller: colour conversion, half-tone constants, palette RAM and the
// three control registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/grbi.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// Checks the palette against independent arithmetic: expected host pixels come from small
// bit-packing functions or literal constants, not from the table under test. One group of tests
// rebuilds the colour table for a pixel format and reads conversions and half-tone mixes directly.
// The other writes through the bus and checks palette RAM, its converted copies, the registers and
// the dirty flags. The fixture resets the palette and then clears the flags before each test.
// Tests that never build a table expect RGB565 to be in force already.
constexpr PixelFormat kRgb565{0xF800, 0x07E0, 0x001F};
constexpr PixelFormat kRgb555{0x7C00, 0x03E0, 0x001F};
constexpr PixelFormat kBgr565{0x001F, 0x07E0, 0xF800};

using test::Grbi;
using test::grbi_fields;
using test::half_tone;
using test::rgb565;

// Host pixel of a GRBI word in the other formats, written out as rgb565 is: each
// component in the top five bits of its host field, I in the spare bit.
uint16_t host_555(uint32_t c) {
    const Grbi f = grbi_fields(c);
    return uint16_t(f.r << 10 | f.g << 5 | f.b | f.i << 15);
}
uint16_t host_bgr565(uint32_t c) {
    const Grbi f = grbi_fields(c);
    return uint16_t(f.b << 11 | f.g << 6 | f.r | f.i << 5);
}

struct FormatCase {
    const char* name;
    PixelFormat format;
    // Computes the expected pixel without the colour table, so a table error cannot hide in the
    // expectation.
    uint16_t (*host)(uint32_t grbi);
    bool keeps_intensity_in_mix;  // the half-tone carry has room in 16 bits
};
const FormatCase kFormats[] = {
    {"RGB565", kRgb565, rgb565, true},
    {"RGB555", kRgb555, host_555, false},
    {"BGR565", kBgr565, host_bgr565, true},
};

class PaletteTest : public test::MachineTest {
protected:
    // The reset empties the palette but leaves the control registers alone, so tests that expect
    // registers at 0 depend on the state of the fixture's machine. Clearing the flags comes last,
    // so that marks made during set-up are not counted.
    void SetUp() override {
        m->palette.reset();
        clear_dirty();
    }
    void clear_dirty() { m->compositor.line_dirty.fill(0); }
    // Counts flagged lines, whatever non-zero value a flag holds. Tests expect either 1024 or 0,
    // since a palette or register change affects the whole picture.
    int dirty_count() const {
        int n = 0;
        for (uint8_t f : m->compositor.line_dirty) n += f != 0;
        return n;
    }
    Palette& pal() { return m->palette; }
};

TEST_F(PaletteTest, KnownColourConversions) {
    struct Case {
        PixelFormat format;
        uint16_t grbi;
        uint16_t host;
    };
    const Case cases[] = {
        {kRgb565, 0xFFFF, 0xFFFF}, {kRgb565, 0xFFFE, 0xFFDF}, {kRgb565, 0x0001, 0x0020}, {kRgb565, 0x07C0, 0xF800},
        {kRgb565, 0xF800, 0x07C0}, {kRgb565, 0x003E, 0x001F}, {kRgb565, 0x0000, 0x0000}, {kRgb555, 0xFFFE, 0x7FFF},
        {kRgb555, 0x0001, 0x8000}, {kRgb555, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case because the table holds one format at a time and the cases mix
        // two.
        pal().build_colour_table(c.format);
        EXPECT_EQ(pal().colour_table[c.grbi], c.host) << std::hex << c.format.red_mask << " " << c.grbi;
    }
}

TEST_F(PaletteTest, EveryColourOfEachFormat) {
    for (const FormatCase& f : kFormats) {
        pal().build_colour_table(f.format);
        int wrong = 0;
        for (uint32_t c = 0; c < 65536; ++c) {
            // The short circuit raises the count only on a mismatch. The first five are printed
            // and the rest are still counted for the final check.
            if (pal().colour_table[c] != f.host(c) && ++wrong <= 5) {
                ADD_FAILURE() << f.name << " grbi " << std::hex << c << " gives " << pal().colour_table[c]
                              << " expected " << f.host(c);
            }
        }
        EXPECT_EQ(wrong, 0) << f.name;
    }
}

TEST_F(PaletteTest, HalfToneConstants) {
    struct Case {
        PixelFormat format;
        uint16_t spare, half_mask, half_carry;
    };
    // In RGB565 all bits belong to a colour, so green's lowest bit, 0x0020, is the spare one. The
    // mask clears it and the lowest kept bit of each component (0x0800, 0x0040, 0x0001), giving
    // 0xF79E, so that halving cannot spill into the neighbouring field. The carry is the spare bit
    // shifted left by one: 0x0040 here, but 0 for RGB555, where 0x8000 shifts out of 16 bits.
    const Case cases[] = {
        {kRgb565, 0x0020, 0xF79E, 0x0040},
        {kRgb555, 0x8000, 0x7BDE, 0x0000},
        {kBgr565, 0x0020, 0xF79E, 0x0040},
        // Four-bit components: no fifth kept bit, so only the spare bit (0x1000,
        // the lowest unused) leaves the mask.
        {PixelFormat{0x0F00, 0x00F0, 0x000F}, 0x1000, 0xEFFF, 0x2000},
        // The lowest unused bit is the spare bit even in the middle of the word.
        {PixelFormat{0xF800, 0x03E0, 0x001F}, 0x0400, 0xF3DE, 0x0800},
    };
    for (const Case& c : cases) {
        pal().build_colour_table(c.format);
        const std::string at = "masks " + std::to_string(c.format.red_mask) + "/" +
                               std::to_string(c.format.green_mask) + "/" + std::to_string(c.format.blue_mask);
        EXPECT_EQ(pal().spare_bit, c.spare) << at;
        EXPECT_EQ(pal().half_mask, c.half_mask) << at;
        EXPECT_EQ(pal().half_carry, c.half_carry) << at;
        EXPECT_EQ(pal().colour_table[1], c.spare) << at;  // I alone lands on the spare bit
    }
}

TEST_F(PaletteTest, KnownHalfToneMixes) {
    struct Case {
        uint16_t s, p, mixed;
    };
    // Full red loses its lowest bit and halves from 30 to 15, giving 0x7800. In the last case a
    // green of 1 halves to 0, while the intensity of the second argument survives as 0x0020.
    const Case cases[] = {{0xF79E, 0xF79E, 0xF79E}, {0xF800, 0x0000, 0x7800}, {0x0040, 0x0020, 0x0020}};
    pal().build_colour_table(kRgb565);
    for (const Case& c : cases) {
        EXPECT_EQ(pal().half_tone(c.s, c.p), c.mixed) << std::hex << c.s << " " << c.p;
    }
}

// The mix of two converted colours is the conversion of the per-component sum of
// the halved components, with P's intensity where the carry fits.
TEST_F(PaletteTest, HalfToneIsTheComponentAverage) {
    for (const FormatCase& f : kFormats) {
        pal().build_colour_table(f.format);
        int wrong = 0;
        // Odd strides sample about 134,000 pairs per format instead of all 2^32, and still
        // alternate the intensity bit on both sides.
        for (uint32_t a = 0; a < 65536; a += 97) {
            for (uint32_t b = 5; b < 65536; b += 331) {
                const uint32_t mixed = half_tone(a, b);
                const uint32_t expected = f.keeps_intensity_in_mix ? mixed : mixed & ~1u;
                const uint16_t got = pal().half_tone(f.host(a), f.host(b));
                if (got != f.host(expected) && ++wrong <= 5) {
                    ADD_FAILURE() << f.name << " mix of " << std::hex << a << " and " << b << " gives " << got
                                  << " expected " << f.host(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << f.name;
    }
}

TEST_F(PaletteTest, PaletteWordWritesConvertTheEntry) {
    struct Case {
        uint32_t address;
        uint16_t grbi;
        bool text;
        uint32_t entry;
    };
    const Case cases[] = {
        {0xE82000, 0xFFFE, false, 0}, {0xE82002, 0x07C1, false, 1}, {0xE821FE, 0x1234, false, 255},
        {0xE82200, 0x003E, true, 0},  {0xE82222, 0xF801, true, 17}, {0xE823FE, 0xABCD, true, 255},
    };
    for (const Case& c : cases) {
        m->bus.write16(c.address, c.grbi);
        // The byte offset also indexes palette RAM, which holds the high byte first. Offsets below
        // 0x200 are graphic entries and the rest are text entries.
        const uint32_t n = c.address - 0xE82000;
        EXPECT_EQ(pal().palette_ram[n], c.grbi >> 8) << std::hex << c.address;
        EXPECT_EQ(pal().palette_ram[n + 1], c.grbi & 0xFF) << std::hex << c.address;
        EXPECT_EQ(m->bus.read16(c.address), c.grbi) << std::hex << c.address;
        const auto& host_copy = c.text ? pal().text_pal_host : pal().gr_pal_host;
        EXPECT_EQ(host_copy[c.entry], rgb565(c.grbi)) << std::hex << c.address;
    }
    // Each write reached only its own entry.
    int set = 0;
    // This works because the reset left both copies at zero, the six cases use different entries,
    // and none of their colours converts to 0.
    for (uint32_t e = 0; e < 256; ++e) set += (pal().gr_pal_host[e] != 0) + (pal().text_pal_host[e] != 0);
    EXPECT_EQ(set, int(std::size(cases)));
}

TEST_F(PaletteTest, ByteWritesConvertAfterEachByte) {
    struct Case {
        uint32_t address;  // the entry's high byte
        uint8_t high, low;
    };
    const Case cases[] = {{0xE82010, 0xF8, 0x01}, {0xE82311, 0x07, 0xC0}, {0xE82200, 0x00, 0x3F}};
    for (const Case& c : cases) {
        // Odd addresses are rounded down to the entry's start: 0xE82311 becomes 0xE82310, offset
        // 0x310, which is text entry 0x88.
        const uint32_t even = c.address & ~1u;
        const bool text = (even - 0xE82000) >= 0x200;
        const uint32_t entry = ((even - 0xE82000) & 0x1FF) >> 1;
        auto host_entry = [&] { return text ? pal().text_pal_host[entry] : pal().gr_pal_host[entry]; };
        m->bus.write8(even, c.high);
        // The low byte is still 0 from the reset, so the half-written entry must already show the
        // high byte alone.
        EXPECT_EQ(host_entry(), rgb565(uint32_t(c.high) << 8)) << std::hex << even;
        m->bus.write8(even + 1, c.low);
        EXPECT_EQ(host_entry(), rgb565(uint32_t(c.high) << 8 | c.low)) << std::hex << even;
    }
}

TEST_F(PaletteTest, OnlyChangedBytesMarkLines) {
    struct Case {
        uint32_t address;
        uint8_t value;
        bool marks;
    };
    // Run in order: each case sees the bytes the earlier ones left.
    const Case cases[] = {
        {0xE82001, 0x00, false},  // palette byte already 0
        {0xE82001, 0x42, true},  {0xE82001, 0x42, false}, {0xE823FF, 0x01, true},
        {0xE82400, 0x03, false},  // VcR0 high byte is read-only
        {0xE82401, 0x03, true},  {0xE82401, 0x03, false}, {0xE82503, 0x00, false},
        {0xE82500, 0x12, true},  {0xE826FF, 0x7F, true},  {0xE82601, 0x7F, false},
        {0xE82700, 0x55, false}, {0xE83FFF, 0x55, false},
    };
    for (const Case& c : cases) {
        // Cleared per case so that marks from an earlier write cannot satisfy a later one. The
        // bytes written are deliberately kept.
        clear_dirty();
        m->bus.write8(c.address, c.value);
        EXPECT_EQ(dirty_count(), c.marks ? 1024 : 0) << std::hex << c.address << " " << int(c.value);
    }
}

TEST_F(PaletteTest, RegisterMirrorsAndMasks) {
    struct Case {
        uint32_t write_address;
        uint8_t value;
        uint32_t read_address;
        uint8_t expected;
    };
    // Run in order against registers that start at 0.
    const Case cases[] = {
        {0xE82400, 0xFF, 0xE82400, 0x00},  // high byte of VcR0 ignores writes
        {0xE82401, 0x07, 0xE82401, 0x07}, {0xE82401, 0x07, 0xE824FF, 0x07}, {0xE82402, 0x5A, 0xE82400, 0x00},
        {0xE82501, 0xE4, 0xE825FF, 0xE4}, {0xE825FE, 0x19, 0xE82500, 0x19}, {0xE82600, 0x5D, 0xE82680, 0x5D},
        {0xE82681, 0x7F, 0xE82601, 0x7F}, {0xE82700, 0x33, 0xE82700, 0x00}, {0xE82701, 0x33, 0xE82701, 0x00},
        {0xE83000, 0x33, 0xE83000, 0x00}, {0xE83FFF, 0x33, 0xE83FFF, 0x00},
    };
    for (const Case& c : cases) {
        m->bus.write8(c.write_address, c.value);
        EXPECT_EQ(m->bus.read8(c.read_address), c.expected)
            << std::hex << "write " << c.write_address << " read " << c.read_address;
    }
    // Each register is assembled from separate byte writes, even addresses giving the high byte.
    // VcR1 got 0xE4 at 0xE82501 and 0x19 through the mirror at 0xE825FE.
    EXPECT_EQ(pal().VcR0, 0x0007);
    EXPECT_EQ(pal().VcR1, 0x19E4);
    EXPECT_EQ(pal().VcR2, 0x5D7F);
    // The dead range changed neither the palette nor the registers.
    for (uint8_t b : pal().palette_ram) EXPECT_EQ(b, 0);
}

TEST_F(PaletteTest, ResetClearsPalettesKeepsRegistersAndFormat) {
    m->bus.write16(0xE82000, 0xFFFE);
    m->bus.write16(0xE82200, 0x0001);
    m->bus.write8(0xE82401, 0x03);
    m->bus.write16(0xE82500, 0x1234);
    m->bus.write16(0xE82600, 0x007F);
    // Must precede the reset: RGB555 differs from the format used so far, which shows whether the
    // reset keeps it.
    pal().build_colour_table(kRgb555);
    pal().reset();
    for (uint8_t b : pal().palette_ram) EXPECT_EQ(b, 0);
    for (uint16_t h : pal().gr_pal_host) EXPECT_EQ(h, 0);
    for (uint16_t h : pal().text_pal_host) EXPECT_EQ(h, 0);
    EXPECT_EQ(pal().VcR0, 0x0003);
    EXPECT_EQ(pal().VcR1, 0x1234);
    EXPECT_EQ(pal().VcR2, 0x007F);
    // Rebuilt from the masks last given, not the defaults.
    EXPECT_EQ(pal().colour_table[0xFFFE], host_555(0xFFFE));
    EXPECT_EQ(pal().spare_bit, 0x8000);
}

// Entries are written once and then checked under three formats in turn, so each rebuild has to
// convert again from the stored GRBI words. For example, 0x8421 is 0x8430 in RGB565 and 0xC210 in
// RGB555.
TEST_F(PaletteTest, NewFormatReconvertsEnteredColours) {
    const uint16_t colours[] = {0xFFFE, 0x07C1, 0x0001, 0x8421};
    for (uint32_t i = 0; i < std::size(colours); ++i) {
        m->bus.write16(0xE82000 + 2 * i, colours[i]);
        m->bus.write16(0xE82200 + 2 * i, colours[i]);
    }
    for (const FormatCase& f : kFormats) {
        // Without this, the flags from the palette writes or the previous format would hide a
        // rebuild that marks nothing.
        clear_dirty();
        pal().build_colour_table(f.format);
        EXPECT_EQ(dirty_count(), 1024) << f.name;
        for (uint32_t i = 0; i < std::size(colours); ++i) {
            EXPECT_EQ(pal().gr_pal_host[i], f.host(colours[i])) << f.name << " " << i;
            EXPECT_EQ(pal().text_pal_host[i], f.host(colours[i])) << f.name << " " << i;
        }
    }
}

}  // namespace
}  // namespace mivoda
