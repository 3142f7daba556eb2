// Line compositor: the layer builders, the priority orders, the special and half-tone
// modes, the copy modes, dirty lines and clipping, driven through the machine's own
// video registers. Expected pixels are worked out here from the guest colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// ---- Reference colours --------------------------------------------------------------

using test::grbi;
using test::half_bright;
using test::half_tone;
using test::rgb565;

// Distinct non-black colours for k < 961 (red and green alone tell them apart).
uint32_t colour(uint32_t k) { return grbi(1 + k % 31, 1 + (k / 31) % 31, 1 + (k * 7) % 31, (k >> 1) & 1); }

// ---- Scene building through the registers --------------------------------------------

constexpr uint32_t kCrtc = 0xE80000;
constexpr uint32_t kPal = 0xE82000;
constexpr uint32_t kTextPal = 0xE82200;
constexpr uint32_t kSprite = 0xEB0000;
constexpr uint32_t kSpriteCtrl = 0xEB0800;
constexpr uint32_t kPattern = 0xEB8000;
constexpr uint16_t kSentinel = 0xBEEF;

class CompositorTest : public test::MachineTest {
protected:
    void SetUp() override {
        m->crtc.reset();
        m->tvram.reset();
        m->gvram.reset();
        m->sprite.reset();
        m->palette.reset();
        geometry(256, 16);
    }

    void crtc_reg(int r, uint16_t v) {
        m->crtc.write(kCrtc + 2 * uint32_t(r), uint8_t(v >> 8));
        m->crtc.write(kCrtc + 2 * uint32_t(r) + 1, uint8_t(v));
    }
    // W x H through the display window registers (W a multiple of 8).
    void geometry(int w, int h) {
        crtc_reg(2, 0x20);
        crtc_reg(3, uint16_t(0x20 + w / 8));
        crtc_reg(6, 0x20);
        crtc_reg(7, uint16_t(0x20 + h));
        ASSERT_EQ(m->crtc.screen_width, uint32_t(w));
        ASSERT_EQ(m->crtc.screen_height, uint32_t(h));
    }
    void text_scroll(uint16_t x, uint16_t y) {
        crtc_reg(10, x);
        crtc_reg(11, y);
    }
    void gr_scroll(int page, uint16_t x, uint16_t y) {
        crtc_reg(12 + 2 * page, x);
        crtc_reg(13 + 2 * page, y);
    }

    void vc(uint32_t reg, uint16_t v) {  // reg 0, 1, 2 for E82400, E82500, E82600
        m->palette.write(kPal + 0x400 + 0x100 * reg, uint8_t(v >> 8));
        m->palette.write(kPal + 0x400 + 0x100 * reg + 1, uint8_t(v));
    }
    // Colour mode and 1024 flag; graphic, text, sprite priority; page order; on bits and special byte.
    void mode(uint8_t vcr0_low) { vc(0, vcr0_low); }
    void priority(int pg, int pt, int ps, uint8_t order = 0xE4) {
        vc(1, uint16_t((pg | pt << 2 | ps << 4) << 8 | order));
    }
    void show(uint8_t on, uint8_t special = 0) { vc(2, uint16_t(special << 8 | on)); }

    void gr_pal(uint32_t i, uint32_t c) {
        m->palette.write(kPal + 2 * i, uint8_t(c >> 8));
        m->palette.write(kPal + 2 * i + 1, uint8_t(c));
    }
    void text_pal(uint32_t i, uint32_t c) {
        m->palette.write(kTextPal + 2 * i, uint8_t(c >> 8));
        m->palette.write(kTextPal + 2 * i + 1, uint8_t(c));
    }

    // Text pixel (x, y) of the 1024 x 1024 text screen, through the four planes.
    void put_text(uint32_t x, uint32_t y, uint32_t v) {
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t a = 0xE00000 + p * 0x20000 + y * 128 + x / 8;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            const uint8_t old = m->tvram.read(a);
            m->tvram.write(a, (v >> p) & 1 ? uint8_t(old | bit) : uint8_t(old & ~bit));
        }
    }
    void text_span(uint32_t x0, uint32_t x1, uint32_t y, uint32_t v) {
        for (uint32_t x = x0; x < x1; ++x) put_text(x, y, v);
    }

    uint16_t& word(uint32_t x, uint32_t y) { return m->gvram.gr_vram[(y & 511) * 512 + (x & 511)]; }
    void put_nibble(int page, uint32_t x, uint32_t y, uint32_t v) {
        uint16_t& w = word(x, y);
        w = uint16_t((w & ~(0xFu << (4 * page))) | (v & 0xF) << (4 * page));
    }
    void put_byte(int q, uint32_t x, uint32_t y, uint32_t v) {
        uint16_t& w = word(x, y);
        w = uint16_t((w & ~(0xFFu << (8 * q))) | (v & 0xFF) << (8 * q));
    }
    // The 1024 x 1024 page: its quadrants are the four nibbles of the same words,
    // top-left nibble 0, top-right 1, bottom-left 2, bottom-right 3.
    void put_1024(uint32_t x, uint32_t y, uint32_t v) {
        const int quadrant = (y >= 512 ? 2 : 0) + (x >= 512 ? 1 : 0);
        put_nibble(quadrant, x, y, v);
    }

    // Sprites and BG with the display offsets at 0: a sprite's left edge is at screen
    // X - 16 and its top row on raster Y - 16.
    void sprites_on(uint8_t bg_low = 0) {
        m->sprite.write(kSpriteCtrl + 0x0D, 0x24);  // (0x24 - h_disp_start 0x20) x 8 - 32 = 0
        m->sprite.write(kSpriteCtrl + 0x0F, 0x20);  // (0x20 - v_disp_start 0x20) / 2 = 0
        m->sprite.write(kSpriteCtrl + 0x08, 0x02);
        m->sprite.write(kSpriteCtrl + 0x09, bg_low);
    }
    void solid_pattern(uint32_t p, uint32_t c) {
        for (uint32_t i = 0; i < 128; ++i) m->sprite.write(kPattern + p * 128 + i, uint8_t(c << 4 | c));
    }
    void put_sprite(uint32_t s, int x, int y, uint32_t pattern, uint32_t block, uint32_t level) {
        const uint16_t words[4] = {uint16_t(x + 16), uint16_t(y + 16), uint16_t(block << 8 | pattern), uint16_t(level)};
        for (uint32_t k = 0; k < 4; ++k) {
            m->sprite.write(kSprite + 8 * s + 2 * k, uint8_t(words[k] >> 8));
            m->sprite.write(kSprite + 8 * s + 2 * k + 1, uint8_t(words[k]));
        }
    }

    void compose(int lines) {
        m->compositor.mark_all_lines_dirty();
        for (int n = 0; n < lines; ++n) m->compositor.render_line(n);
    }
    uint16_t& px(int x, int n) {
        return m->compositor.back_buffer[size_t(n + Compositor::kBorder) * Compositor::kBackBufferWidth +
                                         size_t(Compositor::kBorder + x)];
    }
    void fill_back_buffer(uint16_t v) { m->compositor.back_buffer.fill(v); }
};

// ---- Dirty lines -----------------------------------------------------------------------

TEST_F(CompositorTest, CleanLinesAreLeftAloneDirtyOnesAreComposedOnce) {
    show(0x20);
    text_pal(0, grbi(3, 4, 5));
    fill_back_buffer(kSentinel);
    m->compositor.line_dirty.fill(0);
    m->compositor.frame_drawn = false;
    m->compositor.render_line(3);
    EXPECT_EQ(px(0, 3), kSentinel);
    EXPECT_FALSE(m->compositor.frame_drawn);

    m->compositor.mark_line_dirty(3 + 1024);  // the flag index is the line & 0x3FF
    EXPECT_EQ(m->compositor.line_dirty[3], 1);
    m->compositor.render_line(3);
    EXPECT_TRUE(m->compositor.frame_drawn);
    EXPECT_EQ(m->compositor.line_dirty[3], 0);
    EXPECT_EQ(px(0, 3), rgb565(grbi(3, 4, 5)));
    EXPECT_EQ(px(0, 2), kSentinel);

    // A change nobody marked is not picked up by a clean line.
    m->compositor.back_buffer[size_t(3 + 16) * 800 + 16] = kSentinel;
    m->compositor.render_line(3);
    EXPECT_EQ(px(0, 3), kSentinel);
}

TEST_F(CompositorTest, EveryLayerOffGivesBlackNotTheTextBackground) {
    text_pal(0, grbi(20, 20, 20));
    gr_pal(0, grbi(10, 10, 10));
    fill_back_buffer(kSentinel);
    show(0x00);
    compose(4);
    for (int x = 0; x < 256; ++x) ASSERT_EQ(px(x, 2), 0) << x;
    EXPECT_EQ(px(256, 2), kSentinel);  // nothing past the screen width
}

TEST_F(CompositorTest, OnlyTextShowsItsBackgroundWhereTransparent) {
    text_pal(0, grbi(2, 3, 4));
    text_pal(7, grbi(31, 0, 0));
    put_text(10, 1, 7);
    show(0x20);
    compose(4);
    EXPECT_EQ(px(9, 1), rgb565(grbi(2, 3, 4)));
    EXPECT_EQ(px(10, 1), rgb565(grbi(31, 0, 0)));
    EXPECT_EQ(px(11, 1), rgb565(grbi(2, 3, 4)));
}

// ---- Text layer ----------------------------------------------------------------------------

TEST_F(CompositorTest, TextDoesNotWrapPastColumn1023) {
    geometry(512, 8);
    text_pal(0, grbi(1, 1, 1));
    for (uint32_t i = 1; i < 16; ++i) text_pal(i, colour(i));
    for (uint32_t c = 1000; c < 1024; ++c) put_text(c, 2, 1 + c % 15);
    // What a wrap to the row's start or a run into the next row would show.
    for (uint32_t c = 0; c < 16; ++c) put_text(c, 2, 5);
    for (uint32_t c = 0; c < 512; ++c) put_text(c, 3, 6);
    text_scroll(1000, 0);
    show(0x20);
    compose(4);
    for (int x = 0; x < 24; ++x) ASSERT_EQ(px(x, 2), rgb565(colour(1 + (1000 + x) % 15))) << x;
    for (int x = 24; x < 512; ++x) ASSERT_EQ(px(x, 2), rgb565(grbi(1, 1, 1))) << x;
}

TEST_F(CompositorTest, TextScrollYSelectsTheRowAndWraps) {
    for (uint32_t i = 1; i < 16; ++i) text_pal(i, colour(i));
    put_text(0, 1023, 3);
    put_text(0, 4, 9);
    show(0x20);
    text_scroll(0, 1022);
    compose(8);
    EXPECT_EQ(px(0, 1), rgb565(colour(3)));  // 1 + 1022 = 1023
    EXPECT_EQ(px(0, 6), rgb565(colour(9)));  // (6 + 1022) & 0x3FF = 4
    EXPECT_EQ(px(0, 0), 0);
}

TEST_F(CompositorTest, DoubledSourceLineWhenR20LowHasAll0x1C) {
    for (uint32_t i = 1; i < 16; ++i) text_pal(i, colour(i));
    put_text(0, 6, 4);
    put_text(0, 3, 8);
    show(0x20);
    const struct {
        uint16_t r20;
        bool doubled;
    } cases[] = {{0x001C, true},  {0x001D, true},  {0x001F, true},  {0x0018, false},
                 {0x0014, false}, {0x000C, false}, {0x0015, false}, {0x0000, false}};
    for (const auto& c : cases) {
        crtc_reg(20, c.r20);
        compose(4);
        EXPECT_EQ(px(0, 3), rgb565(colour(c.doubled ? 4 : 8))) << std::hex << c.r20;
    }
}

// ---- Graphic layer: 16 colours --------------------------------------------------------------

TEST_F(CompositorTest, GraphicScrollWrapsWithinTheRow) {
    geometry(1024, 8);  // wider than a page: the row wraps twice
    for (uint32_t i = 1; i < 16; ++i) gr_pal(i, colour(i));
    for (uint32_t c = 0; c < 512; ++c) put_nibble(0, c, 3, 1 + c % 15);
    gr_scroll(0, 500, 0);
    show(0x01);
    compose(8);
    EXPECT_EQ(px(0, 3), rgb565(colour(1 + 500 % 15)));
    EXPECT_EQ(px(11, 3), rgb565(colour(1 + 511 % 15)));
    EXPECT_EQ(px(12, 3), rgb565(colour(1)));  // column 0 of the same row
    EXPECT_EQ(px(523, 3), rgb565(colour(1 + 511 % 15)));
    EXPECT_EQ(px(524, 3), rgb565(colour(1)));
    EXPECT_EQ(px(783, 3), rgb565(colour(1 + 259 % 15)));  // the last column the back buffer has
}

TEST_F(CompositorTest, SixteenColourPagesFollowTheSlotOrderAndOnBits) {
    // Region r (16 pixels) has page p opaque when bit p of r is set; page p's pixel
    // uses colour entry p + 1.
    for (uint32_t i = 1; i < 16; ++i) gr_pal(i, colour(i));
    for (uint32_t x = 0; x < 256; ++x)
        for (int p = 0; p < 4; ++p) put_nibble(p, x, 0, ((x / 16) >> p) & 1 ? uint32_t(p + 1) : 0);
    struct Case {
        uint8_t order;
        uint8_t on;
        uint32_t pal0;
    };
    const Case cases[] = {
        // clang-format off
        {0xE4, 0x0F, 0}, {0x1B, 0x0F, 0}, {0x4E, 0x0F, 0}, {0xB1, 0x0F, 0}, {0x27, 0x0F, 0},
        {0xE4, 0x05, 0}, {0xE4, 0x0A, 0}, {0x1B, 0x01, 0}, {0x1B, 0x08, 0}, {0x00, 0x0F, 0},
        {0xE4, 0x0F, grbi(9, 9, 9)}, {0x1B, 0x06, grbi(9, 9, 9)}, {0xE4, 0x00, grbi(9, 9, 9)},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << int(c.order) << " on " << int(c.on));
        gr_pal(0, c.pal0);
        priority(0, 1, 2, c.order);
        show(c.on);
        compose(1);
        for (int x = 0; x < 256; ++x) {
            const int region = x / 16;
            // Front slot first; where every shown page is transparent the back-most
            // shown page still paints colour entry 0.
            uint16_t expected = 0;
            bool any = false, hit = false;
            for (int k = 0; k < 4 && !hit; ++k) {
                if (!(c.on & (1 << k))) continue;
                any = true;
                const int page = (c.order >> (2 * k)) & 3;
                if ((region >> page) & 1) {
                    expected = rgb565(colour(uint32_t(page + 1)));
                    hit = true;
                }
            }
            if (!hit && any) expected = rgb565(c.pal0);
            ASSERT_EQ(px(x, 0), expected) << "x " << x;
        }
    }
}

TEST_F(CompositorTest, EachSixteenColourPageHasItsOwnScroll) {
    for (uint32_t i = 1; i < 16; ++i) gr_pal(i, colour(i));
    put_nibble(2, 7, 13, 3);  // page 2, column 7, row 13
    put_nibble(0, 1, 1, 5);
    gr_scroll(2, 5, 10);
    show(0x05, 0);
    priority(0, 1, 2, 0xE2);  // slot 0 page 2, slot 1 page 0, slot 2 page 2, slot 3 page 3
    compose(8);
    EXPECT_EQ(px(2, 3), rgb565(colour(3)));
    EXPECT_EQ(px(1, 1), 0);  // slot 2 (on) is page 2 again, slot 1 (page 0) is off
}

TEST_F(CompositorTest, FourSixteenColourPagesScrollIndependently) {
    for (uint32_t i = 1; i < 16; ++i) gr_pal(i, colour(i));
    // Page p: value p + 1 where (x + y * (p + 2)) / (p + 3) is odd, else clear.
    auto value = [](int p, uint32_t x, uint32_t y) {
        return ((x + y * uint32_t(p + 2)) / uint32_t(p + 3)) & 1 ? uint32_t(p + 1) : 0u;
    };
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x)
            for (int p = 0; p < 4; ++p) put_nibble(p, x, y, value(p, x, y));
    const uint16_t sx[4] = {0, 3, 510, 77}, sy[4] = {0, 1, 300, 511};
    for (int p = 0; p < 4; ++p) gr_scroll(p, sx[p], sy[p]);
    const uint8_t order = 0x72;  // slots 0-3 show pages 2, 0, 3, 1
    priority(0, 1, 2, order);
    show(0x0F);
    compose(8);
    for (int n = 0; n < 8; ++n)
        for (int x = 0; x < 256; ++x) {
            uint16_t expected = 0;
            for (int k = 0; k < 4; ++k) {
                const int p = (order >> (2 * k)) & 3;
                const uint32_t v = value(p, (uint32_t(x) + sx[p]) & 511, (uint32_t(n) + sy[p]) & 511);
                if (v) {
                    expected = rgb565(colour(v));
                    break;
                }
            }
            ASSERT_EQ(px(x, n), expected) << n << "," << x;
        }
}

// ---- Graphic layer: 256 colours ---------------------------------------------------------------

TEST_F(CompositorTest, TwoFiftySixColourPagesFrontAndBack) {
    mode(0x01);
    for (uint32_t i = 1; i < 256; ++i) gr_pal(i, colour(i));
    const uint32_t values[] = {0x00, 0x12, 0xA5, 0xF0, 0x0F, 0x01, 0x80, 0xFF};
    // Column group a (8 pixels) holds page 0 value a, group b page 1 value b.
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t b = 0; b < 8; ++b)
            for (uint32_t k = 0; k < 4; ++k) {
                put_byte(0, (a * 8 + b) * 4 + k, 0, values[a]);
                put_byte(1, (a * 8 + b) * 4 + k, 0, values[b]);
            }
    // Page 1 is in front when slot 0's page number is above slot 2's.
    struct Case {
        uint8_t order;
        uint8_t on;
        int front;
        uint32_t pal0;
    };
    const Case cases[] = {
        // clang-format off
        {0xE4, 0x05, 0, 0}, {0x4E, 0x05, 1, 0}, {0xE4, 0x01, 0, 0}, {0xE4, 0x04, 0, 0},
        {0x4E, 0x04, 1, 0}, {0x4E, 0x01, 1, grbi(4, 5, 6)}, {0xE4, 0x05, 0, grbi(4, 5, 6)},
        {0x31, 0x05, 0, 0}, {0x13, 0x05, 1, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << int(c.order) << " on " << int(c.on));
        gr_pal(0, c.pal0);
        priority(0, 1, 2, c.order);
        show(c.on);
        compose(1);
        const int front = c.front;
        for (uint32_t a = 0; a < 8; ++a)
            for (uint32_t b = 0; b < 8; ++b) {
                const uint32_t page[2] = {values[a], values[b]};
                const uint32_t f = page[front], bk = page[1 - front];
                const bool front_on = c.on & 1, back_on = c.on & 4;
                uint16_t expected = 0;
                // clang-format off
                if (front_on && f != 0) expected = rgb565(colour(f));
                else if (back_on) expected = bk ? rgb565(colour(bk)) : rgb565(c.pal0);
                else if (front_on) expected = rgb565(c.pal0);
                // clang-format on
                ASSERT_EQ(px(int((a * 8 + b) * 4), 0), expected) << a << "," << b;
            }
    }
}

TEST_F(CompositorTest, TwoFiftySixColourNibblesScrollWithTheirSixteenColourPages) {
    mode(0x01);
    for (uint32_t i = 1; i < 256; ++i) gr_pal(i, colour(i));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x) put_byte(0, x, y, (y * 0x37 + x * 0x11 + 1) & 0xFF);
    gr_scroll(0, 0, 0);
    gr_scroll(1, 3, 1);
    show(0x01);
    compose(8);
    for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t lo = (n * 0x37 + x * 0x11 + 1) & 0x0F;
            const uint32_t hi = ((n + 1) * 0x37 + (x + 3) * 0x11 + 1) & 0xF0;
            const uint32_t v = lo | hi;
            ASSERT_EQ(px(int(x), int(n)), v ? rgb565(colour(v)) : 0) << n << "," << x;
        }
}

// ---- Graphic layer: 65536 colours and 1024 x 1024 -------------------------------------------

TEST_F(CompositorTest, SixtyFiveThousandColoursPickPaletteBytes) {
    mode(0x03);
    std::array<uint32_t, 256> entry{};
    for (uint32_t i = 0; i < 256; ++i) {
        entry[i] = (i * 0x9E37u + 0x1234u) & 0xFFFF;
        gr_pal(i, entry[i]);
    }
    const uint16_t words[] = {0x0000, 0x0001, 0x0100, 0x1234, 0xFFFF, 0x8001, 0x00FE, 0xFE00, 0x5AA5, 0x0002};
    for (uint32_t k = 0; k < std::size(words); ++k) word(k + 20, 2) = words[k];
    gr_scroll(0, 20, 2);
    show(0x08);  // any of the four on bits
    compose(1);
    // Byte b (0 high, 1 low) of entry e.
    auto byte_of = [&](uint32_t e, uint32_t b) { return b ? entry[e] & 0xFF : entry[e] >> 8; };
    for (uint32_t k = 0; k < std::size(words); ++k) {
        const uint32_t lo = words[k] & 0xFF, hi = words[k] >> 8;
        // The high byte names a byte of the odd entry of its pair, the low byte one of the even entry.
        const uint32_t c = byte_of(hi | 1, hi & 1) << 8 | byte_of(lo & 0xFE, lo & 1);
        EXPECT_EQ(px(int(k), 0), words[k] ? rgb565(c) : 0) << std::hex << words[k];
    }
}

TEST_F(CompositorTest, OneThousandTwentyFourPageQuadrantsAndWrap) {
    mode(0x04);
    for (uint32_t i = 1; i < 16; ++i) gr_pal(i, colour(i));
    geometry(256, 512);
    // Probe rows in both vertical halves, including the wrap from 1023 to 0.
    for (uint32_t y : {600u, 601u, 1023u, 0u, 5u})
        for (uint32_t x = 0; x < 1024; ++x) put_1024(x, y, 1 + (x + y) % 15);
    gr_scroll(0, 1000, 600);
    show(0x10);
    compose(430);
    for (int n : {0, 1, 423, 424, 429}) {
        const uint32_t y = (600 + uint32_t(n)) & 1023;
        for (int x = 0; x < 256; ++x) {
            const uint32_t xs = (1000 + uint32_t(x)) & 1023;
            ASSERT_EQ(px(x, n), rgb565(colour(1 + (xs + y) % 15))) << n << "," << x;
        }
    }
    show(0x0F);  // the 1024 page has its own on bit
    compose(1);
    EXPECT_EQ(px(0, 0), 0);
}

// ---- Priorities of graphic, sprite/BG and text -------------------------------------------------

// Region k (32 pixels wide) holds the graphic layer when bit 0 of k is set, a sprite
// when bit 1 is, text when bit 2 is. Each layer has its own colour; colour 0 of
// every palette is black.
class PriorityTest : public CompositorTest {
protected:
    void SetUp() override {
        CompositorTest::SetUp();
        gr_pal(1, kGraphic);
        text_pal(1, kText);
        text_pal(16 + 1, kSpriteColour);
        solid_pattern(1, 1);
        sprites_on();
        int s = 0;
        for (int k = 0; k < 8; ++k) {
            for (int x = 32 * k; x < 32 * k + 32; ++x) {
                if (k & 1) put_nibble(0, uint32_t(x), 0, 1);
                if (k & 4) put_text(uint32_t(x), 0, 1);
            }
            if (k & 2) {
                put_sprite(uint32_t(s++), 32 * k, 0, 1, 1, 3);
                put_sprite(uint32_t(s++), 32 * k + 16, 0, 1, 1, 3);
            }
        }
        show(0x61);
    }
    static constexpr uint32_t kGraphic = grbi(31, 0, 0);
    static constexpr uint32_t kSpriteColour = grbi(0, 31, 0);
    static constexpr uint32_t kText = grbi(0, 0, 31);
};

TEST_F(PriorityTest, FrontMostOpaqueLayerWins) {
    for (int pg = 0; pg < 4; ++pg)
        for (int pt = 0; pt < 4; ++pt)
            for (int ps = 0; ps < 4; ++ps) {
                SCOPED_TRACE(testing::Message() << "PG " << pg << " PT " << pt << " PS " << ps);
                priority(pg, pt, ps);
                compose(1);
                // 2 is the back, 1 and 3 the middle, 0 the front; on a tie the
                // graphic is behind the sprites and the sprites behind the text.
                auto depth = [](int p, int tie) { return (p == 2 ? 0 : p == 0 ? 6 : 3) + tie; };
                for (int k = 0; k < 8; ++k) {
                    int best = -1;
                    uint16_t expected = 0;
                    const struct {
                        bool present;
                        int depth;
                        uint32_t c;
                    } layers[3] = {{(k & 1) != 0, depth(pg, 0), kGraphic},
                                   {(k & 2) != 0, depth(ps, 1), kSpriteColour},
                                   {(k & 4) != 0, depth(pt, 2), kText}};
                    for (const auto& l : layers)
                        if (l.present && l.depth > best) {
                            best = l.depth;
                            expected = rgb565(l.c);
                        }
                    for (int x = 32 * k; x < 32 * k + 32; ++x) ASSERT_EQ(px(x, 0), expected) << "x " << x;
                }
            }
}

TEST_F(PriorityTest, LayerSwitchesAndOnBitsRemoveTheirLayer) {
    priority(2, 0, 1);
    struct Case {
        uint8_t on;
        bool text_switch, graphic_switch, sprite_switch;
        bool g, s, t;
    };
    const Case cases[] = {
        {0x61, true, true, true, true, true, true},   {0x41, true, true, true, true, true, false},
        {0x21, true, true, true, true, false, true},  {0x60, true, true, true, false, true, true},
        {0x61, false, true, true, true, true, false}, {0x61, true, false, true, false, true, true},
        {0x61, true, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << int(c.on) << " switches " << c.text_switch << c.graphic_switch
                                        << c.sprite_switch);
        show(c.on);
        m->compositor.text_layer_on = c.text_switch;
        m->compositor.graphic_layer_on = c.graphic_switch;
        m->compositor.sprite_layer_on = c.sprite_switch;
        compose(1);
        for (int k = 0; k < 8; ++k) {
            uint16_t expected = 0;
            if ((k & 1) && c.g) expected = rgb565(kGraphic);
            if ((k & 2) && c.s) expected = rgb565(kSpriteColour);
            if ((k & 4) && c.t) expected = rgb565(kText);
            EXPECT_EQ(px(32 * k + 5, 0), expected) << "region " << k;
        }
    }
}

TEST_F(PriorityTest, SpriteLayerNeedsTheControllerDisplayBitAndResolution) {
    priority(2, 1, 0);
    compose(1);
    EXPECT_EQ(px(2 * 32, 0), rgb565(kSpriteColour));
    m->sprite.write(kSpriteCtrl + 0x08, 0x00);
    compose(1);
    EXPECT_EQ(px(2 * 32, 0), 0);
    m->sprite.write(kSpriteCtrl + 0x08, 0x02);
    m->sprite.write(kSpriteCtrl + 0x11, 0x02);  // resolution bit 1 hides the layer
    compose(1);
    EXPECT_EQ(px(2 * 32, 0), 0);
}

// ---- Copy modes where colour 0 of the text palette is not black ------------------------------

TEST_F(PriorityTest, CopyModesWithAVisibleTextBackground) {
    geometry(512, 16);
    const uint32_t t0 = grbi(5, 5, 5);
    text_pal(0, t0);
    // Text colour 2 is black: an opaque text pixel that paints nothing when it is not the back layer.
    text_pal(2, 0);
    for (int x = 0; x < 32; ++x) put_text(uint32_t(7 * 32 + x), 0, 2);  // region 7: all three layers, text black
    // Regions 8-10: an opaque sprite of a black colour (block 2), with text (8), the
    // graphic (9) or both (10).
    text_pal(32 + 1, 0);
    for (int k = 8; k <= 10; ++k) {
        put_sprite(uint32_t(2 * k), 32 * k, 0, 1, 2, 3);
        put_sprite(uint32_t(2 * k + 1), 32 * k + 16, 0, 1, 2, 3);
        for (int x = 32 * k; x < 32 * k + 32; ++x) {
            if (k != 9) put_text(uint32_t(x), 0, 1);
            if (k != 8) put_nibble(0, uint32_t(x), 0, 1);
        }
    }
    struct Case {
        int pg, pt, ps;
        uint8_t on;
        uint16_t region[11];
    };
    const uint16_t G = rgb565(kGraphic), S = rgb565(kSpriteColour), T = rgb565(kText), B = rgb565(t0);
    // Text in front of sprites paints T0 wherever it is clear, covering them; its
    // black pixels paint nothing.
    const Case cases[] = {
        // Sprites at the back: T0 where the text is opaque (regions 6, 7), the sprite elsewhere.
        {0, 1, 2, 0x61, {B, G, B, G, T, G, T, G, T, G, G}},
        {1, 0, 2, 0x61, {B, B, B, B, T, T, T, G, T, B, T}},
        {0, 0, 2, 0x60, {B, B, B, B, T, T, T, B, T, B, T}},
        // Text at the back: T0 under opaque sprites and wherever it is clear.
        {1, 2, 0, 0x61, {B, G, S, S, T, G, S, S, B, G, G}},
        // Graphic at the back: the sprite copy stays out where the text is opaque, so
        // under the black text pixels the graphic shows.
        {2, 0, 1, 0x61, {B, B, B, B, T, T, T, G, T, B, T}},
        // Text between: it stays out where sprites are opaque, and sprites cover it.
        {2, 1, 0, 0x61, {B, B, S, S, T, T, S, S, 0, G, G}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PG " << c.pg << " PT " << c.pt << " PS " << c.ps << " on " << int(c.on));
        priority(c.pg, c.pt, c.ps);
        show(c.on);
        compose(1);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(px(32 * k + 3, 0), c.region[k]) << "region " << k;
    }
}

// ---- Special priority and half-tone ----------------------------------------------------------

TEST_F(CompositorTest, HalfToneOfSixteenColourPages) {
    // SP1E and MIX: slot 0's page 0 is split (odd values special), slot 1's page 1 mixes.
    std::array<uint32_t, 16> pal{};
    for (uint32_t i = 1; i < 16; ++i) pal[i] = colour(i);
    pal[6] = 0;  // a black page-1 colour
    for (uint32_t i = 0; i < 16; ++i) gr_pal(i, pal[i]);
    const uint32_t v0s[] = {0, 2, 3, 1, 9};
    const uint32_t v1s[] = {0, 5, 6, 11};
    for (uint32_t a = 0; a < 5; ++a)
        for (uint32_t b = 0; b < 4; ++b) {
            put_nibble(0, a * 4 + b, 0, v0s[a]);
            put_nibble(1, a * 4 + b, 0, v1s[b]);
        }
    for (uint32_t x = 0; x < 20; ++x) put_nibble(3, x, 0, 7);
    priority(0, 1, 2, 0xE4);
    // Slot 3 (page 3) shown too: page 1 is then drawn over it, not opaque. Colour 0
    // black or not.
    for (const uint32_t pal0 : {0u, grbi(12, 3, 25)})
        for (const bool with_back_page : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (with_back_page ? "page 3 behind" : "pages 0 and 1") << " colour 0 " << pal0);
            pal[0] = pal0;
            gr_pal(0, pal0);
            show(with_back_page ? 0x0B : 0x03, 0x1F);
            compose(1);
            for (uint32_t a = 0; a < 5; ++a)
                for (uint32_t b = 0; b < 4; ++b) {
                    const uint32_t v0 = v0s[a], v1 = v1s[b];
                    // Odd page-0 values are special pixels of the even colour below them.
                    const uint32_t special = (v0 & 1) ? pal[v0 & 0xE] : 0;
                    const uint32_t base = (v0 & 1) ? 0 : pal[v0];
                    const uint32_t behind = with_back_page ? pal[7] : 0;
                    uint32_t expected;
                    if (base != 0)
                        expected = base;  // base pixels in front
                    else if (special == 0)
                        expected = v1 ? pal[v1] : (with_back_page ? behind : pal[0]);
                    else if (v1 == 0)
                        expected = 0;  // cuts through to black
                    else if (pal[v1] == 0)
                        expected = behind;  // a black pixel is not drawn
                    else
                        expected = half_tone(special, pal[v1]);
                    EXPECT_EQ(px(int(a * 4 + b), 0), rgb565(expected)) << v0 << "," << v1;
                }
        }
}

TEST_F(CompositorTest, HalfToneOverTheTextLayerBehind) {
    // Text at the back is mixed with the special pixels of slot 0's page (16 colours,
    // SP1E and MIX, no other page shown).
    gr_pal(2, grbi(0, 0, 0) | 0x0800);  // host 0x0040: the lowest green bit
    gr_pal(4, grbi(31, 0, 0));          // host 0xF800
    gr_pal(6, grbi(10, 20, 30));
    text_pal(1, grbi(0, 0, 0, 1));  // host 0x0020: the intensity bit alone
    text_pal(3, grbi(20, 10, 6, 1));
    const struct {
        uint32_t g, t;
        uint16_t expected;
    } cases[] = {
        {5, 0, 0x7800},  // special red over black text: half red
        {3, 1, 0x0020},  // the text's intensity survives the mix
        {7, 3, rgb565(half_tone(grbi(10, 20, 30), grbi(20, 10, 6, 1)))},
        {6, 3, rgb565(grbi(10, 20, 30))},  // a base pixel covers the text
        {0, 3, rgb565(grbi(20, 10, 6, 1))},
    };
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        put_nibble(0, k, 0, cases[k].g);
        put_text(k, 0, cases[k].t);
    }
    priority(0, 2, 1);
    show(0x21, 0x1F);
    compose(1);
    for (uint32_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(px(int(k), 0), cases[k].expected) << k;
}

TEST_F(CompositorTest, SpecialPixelsOnTopAndDimmed) {
    // 65536 colours split by SP14: odd low bytes are special. A word selects the
    // high byte of entry H and the low byte (intensity dropped) of entry L.
    mode(0x03);
    std::array<uint32_t, 256> entry{};
    for (uint32_t i = 0; i < 256; ++i) {
        entry[i] = colour(i * 3 + 1) | 1;  // the intensity bit does not survive the split
        gr_pal(i, entry[i]);
    }
    text_pal(1, grbi(3, 30, 3));
    const uint16_t words[] = {0x1020, 0x1021, 0x3355, 0x3354, 0x0001, 0x0000};
    for (uint32_t k = 0; k < std::size(words); ++k) {
        word(2 * k, 0) = words[k];
        word(2 * k + 1, 0) = words[k];
        put_text(2 * k + 1, 0, 1);  // odd columns under text
    }
    auto picked = [&](uint16_t w) { return ((entry[w >> 8] & 0xFF00) | (entry[w & 0xFF] & 0x00FE)); };
    priority(1, 0, 2);
    for (const uint8_t special : {uint8_t(0x14), uint8_t(0x1C)}) {
        SCOPED_TRACE(testing::Message() << "special byte " << int(special));
        show(0x21, special);
        compose(1);
        for (uint32_t k = 0; k < std::size(words); ++k) {
            const uint16_t w = words[k];
            const bool is_special = w & 1;
            const uint16_t c = rgb565(picked(w));
            const uint16_t t = rgb565(grbi(3, 30, 3));
            // Even column: graphic only. Odd column: text in front of the base pixels.
            uint16_t even, odd;
            if (!is_special) {
                even = c;
                odd = t;
            } else if (special == 0x14) {  // TOP: special pixels cover everything
                even = c;
                odd = c;
            } else {  // DIM: only where the row is still black, at half brightness
                even = c == 0 ? 0 : rgb565(half_bright(picked(w)));
                odd = t;
            }
            EXPECT_EQ(px(int(2 * k), 0), even) << std::hex << w;
            EXPECT_EQ(px(int(2 * k + 1), 0), odd) << std::hex << w;
        }
    }
}

TEST_F(CompositorTest, SpecialPixelsOfTwoFiftySixColourPages) {
    // EXON: the front page is split, odd values special. With SP1E and MIX the back
    // page mixes with them; with TOP they are drawn over the back page, carrying the
    // intensity bit.
    mode(0x01);
    std::array<uint32_t, 256> pal{};
    for (uint32_t i = 1; i < 256; ++i) pal[i] = colour(i) & ~1u;
    for (uint32_t i = 0; i < 256; ++i) gr_pal(i, pal[i]);
    const struct {
        uint32_t front, back;
    } cases[] = {{0x00, 0x21}, {0x40, 0x21}, {0x41, 0x21}, {0x41, 0x00}, {0x01, 0x21}, {0x01, 0x00}, {0xFE, 0x10}};
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        put_byte(0, k, 0, cases[k].front);
        put_byte(1, k, 0, cases[k].back);
    }
    priority(0, 1, 2, 0xE4);  // page 0 in front
    for (const uint32_t pal0 : {0u, grbi(9, 17, 4)})
        for (const uint8_t special : {uint8_t(0x1F), uint8_t(0x14)}) {
            SCOPED_TRACE(testing::Message() << "special byte " << int(special) << " colour 0 " << pal0);
            pal[0] = pal0;
            gr_pal(0, pal0);
            show(0x05, special);
            compose(1);
            for (uint32_t k = 0; k < std::size(cases); ++k) {
                const uint32_t f = cases[k].front, b = cases[k].back;
                const uint32_t back = pal[b];  // the back page is opaque
                uint16_t expected;
                if (!(f & 1)) {
                    // Base pixels in front of the back page; where the front is 0 the back
                    // shows, even over a colour 0 that is not black.
                    expected = rgb565((f & 0xFE) ? pal[f] : back);
                } else if ((f & 0xFE) == 0) {
                    expected = rgb565(back);  // a special pixel of colour 0 is no special pixel
                } else if (special == 0x14) {
                    expected = rgb565(pal[f & 0xFE] | 1);
                } else {
                    expected = b == 0 ? 0 : rgb565(half_tone(pal[f & 0xFE], back));
                }
                EXPECT_EQ(px(int(k), 0), expected) << k;
            }
        }
}

TEST_F(PriorityTest, HalfToneThroughTheSpriteAndTextLayers) {
    // SP1E and MIX with only slot 0 shown: page 0 is split into base pixels (value 4)
    // and special pixels (value 3, colour entry 2); nothing else of the graphic.
    // Region r (16 pixels) of the 12: page 0 value r / 4 (0, base, special), a sprite
    // when bit 1 of r is set, text when bit 0 is. Colour 0 of the text palette is black.
    const uint32_t kBase = grbi(30, 20, 2), kSpecial = grbi(4, 26, 18, 1);
    gr_pal(4, kBase);
    gr_pal(2, kSpecial);
    for (uint32_t x = 0; x < 256; ++x) {
        put_nibble(0, x, 0, 0);
        put_text(x, 0, 0);
    }
    for (int i = 0; i < 128; ++i) put_sprite(uint32_t(i), 0, -100, 0, 0, 0);  // clear the fixture's sprites
    const uint32_t page_value[3] = {0, 4, 3};
    int sprite_no = 0;
    for (int r = 0; r < 12; ++r) {
        for (int x = 16 * r; x < 16 * r + 16; ++x) {
            put_nibble(0, uint32_t(x), 0, page_value[r / 4]);
            if (r & 1) put_text(uint32_t(x), 0, 1);
        }
        if (r & 2) put_sprite(uint32_t(sprite_no++), 16 * r, 0, 1, 1, 3);
    }
    auto mix = [](uint32_t special, uint32_t p) { return special ? half_tone(special, p) : p; };
    // Per case: the picture from the base (b), special (x), sprite (s) and text (t)
    // colours of a region, 0 where absent, worked out from the copy steps.
    // With `ga`, slot 1's page 1 is shown too, all clear: a graphic line of black.
    struct Case {
        int pg, pt, ps;
        bool ga;
        uint32_t (*pixel)(uint32_t b, uint32_t x, uint32_t s, uint32_t t, uint32_t (*mix)(uint32_t, uint32_t));
    };
    const Case cases[] = {
        // Sprites mixed at the back, text mixed over them, base pixels in front.
        {0, 1, 2, false,
         [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) { return b   ? b
                                                                               : t ? mix(x, t)
                                                                                   : mix(x, s); }},
        // Sprites mixed only behind the front text; special pixels alone stay black.
        {1, 0, 2, false,
         [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) {
             return t ? t : b ? b : s ? mix(x, s) : 0u;
         }},
        // Text mixed at the back, sprites mixed over it.
        // clang-format off
        {0, 2, 1, false, [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) { return b ? b : s ? mix(x, s) : mix(x, t); }},
        {1, 3, 2, false, [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) { return t ? t : b ? b : mix(x, s); }},
        {0, 0, 1, false, [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) { return t ? t : b ? b : mix(x, s); }},
        // The black graphic line drawn first: only the sprites themselves are mixed.
        {0, 0, 1, true, [](uint32_t b, uint32_t x, uint32_t s, uint32_t t, auto mix) { return t ? t : b ? b : s ? mix(x, s) : 0u; }},
        // Sprites not behind the graphic: no mixing with them.
        {1, 0, 1, false, [](uint32_t b, uint32_t, uint32_t s, uint32_t t, auto) { return t ? t : b ? b : s; }},
        {3, 1, 1, false, [](uint32_t b, uint32_t, uint32_t s, uint32_t t, auto) { return t ? t : b ? b : s; }},
        // clang-format on
        // The graphic at the back: its base pixels only, special ones unseen.
        {2, 0, 1, false, [](uint32_t b, uint32_t, uint32_t s, uint32_t t, auto) { return t   ? t
                                                                                         : s ? s
                                                                                             : b; }},
        // Graphic and text level: the sprites at the back are not drawn at all, and the
        // text stays out where they are opaque.
        {3, 3, 2, false, [](uint32_t b, uint32_t, uint32_t s, uint32_t t, auto) { return t && !s ? t : b; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PG " << c.pg << " PT " << c.pt << " PS " << c.ps << " ga " << c.ga);
        priority(c.pg, c.pt, c.ps);
        show(c.ga ? 0x63 : 0x61, 0x1F);
        compose(1);
        for (int r = 0; r < 12; ++r) {
            const uint32_t b = r / 4 == 1 ? kBase : 0;
            const uint32_t x = r / 4 == 2 ? kSpecial : 0;
            const uint32_t sp = (r & 2) ? kSpriteColour : 0;
            const uint32_t t = (r & 1) ? kText : 0;
            EXPECT_EQ(px(16 * r + 8, 0), rgb565(c.pixel(b, x, sp, t, +mix))) << "region " << r;
        }
    }
}

TEST_F(CompositorTest, SpriteRasterFollowsTheResolutionRegister) {
    geometry(256, 80);
    text_pal(16 + 1, grbi(31, 31, 0));
    solid_pattern(1, 1);
    sprites_on();
    put_sprite(0, 40, 20, 1, 1, 3);  // rasters 20-35
    show(0x40);
    const struct {
        uint8_t resolution;
        uint16_t r20;
        int first, last;  // output lines showing the sprite
    } cases[] = {
        {0x00, 0x0000, 20, 35},  // raster = line
        {0x05, 0x0000, 10, 17},  // doubled
        {0x05, 0x0004, 20, 35},  // doubled, then halved
        {0x01, 0x0004, 40, 71},  // halved
        {0x04, 0x0004, 20, 35},  // without bit 0 neither applies
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "resolution " << int(c.resolution) << " R20 " << c.r20);
        m->sprite.write(kSpriteCtrl + 0x11, c.resolution);
        m->sprite.write(kSpriteCtrl + 0x0F, 0x20);  // keeps the vertical offset at 0
        crtc_reg(20, c.r20);
        compose(80);
        for (int n = 0; n < 80; ++n) {
            const bool shown = n >= c.first && n <= c.last;
            ASSERT_EQ(px(45, n), shown ? rgb565(grbi(31, 31, 0)) : 0) << "line " << n;
        }
    }
}

// ---- Clipping ---------------------------------------------------------------------------------

TEST_F(CompositorTest, WideScreensAndLowLinesStayInsideTheBackBuffer) {
    geometry(1024, 600);
    text_pal(0, grbi(7, 7, 7));
    show(0x21);
    text_scroll(900, 0);
    fill_back_buffer(kSentinel);
    compose(600);
    auto& bb = m->compositor.back_buffer;
    // rows_ 0-15 and columns 0-15 are the border.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(bb[size_t(y) * 800 + size_t(x)], kSentinel) << y << "," << x;
    for (int x = 0; x < 800; ++x) ASSERT_EQ(bb[size_t(15) * 800 + size_t(x)], kSentinel) << x;
    // Lines up to 583 fill the row to its last column.
    EXPECT_EQ(bb[size_t(599) * 800 + 799], rgb565(grbi(7, 7, 7)));
    EXPECT_EQ(bb[size_t(16) * 800 + 16], rgb565(grbi(7, 7, 7)));
    // Lines past the back buffer are not composed: their flags are left for a visible line.
    m->compositor.line_dirty.fill(0);
    m->compositor.frame_drawn = false;
    m->compositor.mark_line_dirty(584);
    m->compositor.mark_line_dirty(5);
    for (int32_t n : {584, 599, 1023, 1024 + 5, 70000, -1, -1024}) m->compositor.render_line(n);
    EXPECT_FALSE(m->compositor.frame_drawn);
    EXPECT_EQ(m->compositor.line_dirty[584], 1);
    EXPECT_EQ(m->compositor.line_dirty[5], 1);
}

TEST_F(CompositorTest, OddWidthsComposeLikeTheFullLine) {
    // The CRTC only makes widths in multiples of 8; any other width must give the
    // same pixels as the full line, and nothing past it.
    geometry(256, 4);
    uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (uint32_t i = 0; i < 256; ++i) {
        gr_pal(i, next() & 0xFFFF);
        text_pal(i, next() & 0xFFFE);
    }
    for (uint32_t x = 0; x < 512; ++x)
        for (uint32_t y = 0; y < 4; ++y) word(x, y) = uint16_t(next() & (next() | 0x1111));
    for (uint32_t x = 0; x < 300; ++x) put_text(x, 1, next() & (next() & 0xF));
    solid_pattern(1, 5);
    sprites_on();
    for (uint32_t k = 0; k < 6; ++k) put_sprite(k, int(40 * k + 3), -5, 1, 1 + k, 1 + k % 3);
    text_scroll(5, 1);
    struct Mode {
        uint8_t vcr0;
        uint16_t vcr2;
        int pg, pt, ps;
    };
    const Mode modes[] = {
        {0x00, 0x006F, 2, 0, 1}, {0x00, 0x1F6F, 0, 1, 2}, {0x00, 0x1F63, 1, 0, 2}, {0x00, 0x1C6F, 1, 2, 0},
        {0x01, 0x0065, 1, 0, 2}, {0x01, 0x1F65, 0, 2, 1}, {0x01, 0x1465, 2, 1, 0}, {0x03, 0x0061, 0, 1, 2},
        {0x03, 0x1461, 1, 0, 2}, {0x03, 0x1C61, 2, 0, 1}, {0x04, 0x0070, 0, 1, 2}, {0x04, 0x1470, 1, 0, 2},
    };
    for (const Mode& md : modes) {
        SCOPED_TRACE(testing::Message() << "VcR0 " << int(md.vcr0) << " VcR2 " << md.vcr2 << " PG " << md.pg);
        mode(md.vcr0);
        vc(2, md.vcr2);
        priority(md.pg, md.pt, md.ps, 0x9C);
        m->crtc.screen_width = 256;
        compose(4);
        std::vector<uint16_t> full;
        for (int x = 0; x < 256; ++x) full.push_back(px(x, 1));
        for (uint32_t w : {253u, 250u, 1u, 7u, 9u}) {
            m->crtc.screen_width = w;
            fill_back_buffer(kSentinel);
            compose(4);
            for (int x = 0; x < int(w); ++x) ASSERT_EQ(px(x, 1), full[size_t(x)]) << "width " << w << " x " << x;
            EXPECT_EQ(px(int(w), 1), kSentinel) << "width " << w;
        }
    }
}

TEST_F(CompositorTest, WideScreenWithEveryLayerAndSprites) {
    // Each builder at the widest screen, with sprites hanging off both edges; the
    // address sanitizer build checks that nothing is touched out of range.
    geometry(1024, 8);
    for (uint32_t i = 0; i < 16; ++i) {
        gr_pal(i, colour(i));
        text_pal(i, colour(i + 16));
        text_pal(16 + i, colour(i + 32));
    }
    solid_pattern(2, 3);
    sprites_on(0x09);
    put_sprite(0, -10, 0, 2, 1, 3);
    put_sprite(1, 1007, 0, 2, 1, 2);  // the rightmost left edge the 10-bit X allows
    put_sprite(2, 700, 0, 2, 1, 1);
    text_scroll(1023, 0);
    for (uint8_t vcr0 : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x03), uint8_t(0x04)})
        for (uint8_t special : {uint8_t(0x00), uint8_t(0x1F), uint8_t(0x14), uint8_t(0x1C)}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(vcr0) << " special " << int(special));
            mode(vcr0);
            show(0x7F, special);
            fill_back_buffer(kSentinel);
            compose(8);
            EXPECT_NE(px(783, 7), kSentinel);
            EXPECT_EQ(px(784, 7), kSentinel);  // column 800: the next row's border
        }
    // Sprite 0's right part shows at screen x 0..5; the sprite copy at the back
    // paints T0 where there is no sprite.
    mode(0x00);
    show(0x40);
    priority(2, 2, 0);
    compose(1);
    EXPECT_EQ(px(0, 0), rgb565(colour(32 + 3)));
    EXPECT_EQ(px(5, 0), rgb565(colour(32 + 3)));
    EXPECT_EQ(px(6, 0), rgb565(colour(16)));
}

}  // namespace
}  // namespace mivoda
