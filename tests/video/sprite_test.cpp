// Sprite and BG controller: bus access to the three areas, register side effects,
// the expanded pattern caches, dirty marking, and line building checked against a
// per-pixel model that decodes pattern memory straight from its bus layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// All addressing in the tests is one of these bases plus a byte offset. The sprite area holds
// 0x400 bytes (128 records of 8), the control area 18 bytes and the pattern area 0x8000 bytes.
constexpr uint32_t kSpr = 0xEB0000;
constexpr uint32_t kCtrl = 0xEB0800;
constexpr uint32_t kPat = 0xEB8000;
// Index of screen x 0 inside sprite_line and layer_flags, which gives room for sprites that start
// left of the screen. The expected values written as 16 + x below rely on this being 16: a sprite
// X of 36 lands on screen x 20.
constexpr int kOff = Compositor::kLayerOffset;

// Control register byte offsets from EB0800.
constexpr uint32_t kBg0X = 0x00, kBg0Y = 0x02, kBg1X = 0x04, kBg1Y = 0x06;
// Registers are 16 bits with the high byte first, so the tests reach a low byte with + 1: kBgCtl +
// 1 is EB0809, kRes + 1 is EB0811.
constexpr uint32_t kBgCtl = 0x08, kHTotal = 0x0A, kHDisp = 0x0C, kVDisp = 0x0E, kRes = 0x10;

// A text palette whose entries are all different and non-zero.
uint16_t pal_colour(unsigned i) { return uint16_t(0x8000 | (i * 97)); }

// Attribute word shared by sprite records and BG map entries: bit 15 flips vertically, bit 14
// horizontally, bits 11-8 pick the palette block, bits 7-0 the pattern. For example attr(9, 1,
// true) is 0x4109.
uint16_t attr(unsigned pattern, unsigned block, bool hflip = false, bool vflip = false) {
    return uint16_t((vflip ? 0x8000 : 0) | (hflip ? 0x4000 : 0) | (block & 15) << 8 | (pattern & 0xFF));
}

// Byte of pattern memory holding pixel (x, y) of 16 x 16 pattern p: four 8 x 8
// blocks in the order top-left, bottom-left, top-right, bottom-right, each 8 rows of
// 4 bytes; the even pixel of a byte is its high nibble.
uint32_t pattern16_byte(unsigned p, unsigned x, unsigned y) {
    // Worked example: x = 14, y = 8 of pattern 0 gives block 2 + 1 = 3, so the byte is 3 * 32 + 0
    // * 4 + 6 / 2 = 99 = 0x63.
    const unsigned block = (x >= 8 ? 2 : 0) + (y >= 8 ? 1 : 0);
    return p * 128 + block * 32 + (y & 7) * 4 + (x & 7) / 2;
}
// An 8 x 8 pattern is one 32-byte block, so 16 x 16 pattern p shares its memory with 8 x 8
// patterns 4p to 4p + 3. The 256 patterns of this size fill only offsets 0 to 0x1FFF.
uint32_t pattern8_byte(unsigned p, unsigned x, unsigned y) { return p * 32 + y * 4 + x / 2; }
// Apply horizontal flips before calling this: the parity of x selects the nibble, so the x passed
// must be the pixel's position within the pattern, not on the screen.
unsigned nibble(uint8_t byte, unsigned x) { return (x & 1) ? byte & 0xF : byte >> 4; }

// Linear congruential generator with a fixed seed per test, so a failing run can be repeated. The
// state relies on unsigned 32-bit wraparound.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of a generator with a power-of-two modulus repeat after very short
        // periods, so they are dropped. Results are therefore 24 bits wide.
        return state >> 8;
    }
    // A pixel value, transparent about a quarter of the time.
    uint8_t pixel() {
        // One draw settles both questions: the two low bits decide on transparency, and the bits
        // above them choose a colour from 1 to 15, so an opaque pixel can never come out as 0.
        const uint32_t r = next();
        return (r & 3) == 0 ? 0 : uint8_t(1 + (r >> 2) % 15);
    }
};

// What the line should hold at one screen x: the layers in drawing order, with the
// rule that a sprite never covers a lower-numbered sprite, whatever their levels.
struct RefPixel {
    // Kept apart from the colour because compare() turns it into bit 1 of the expected layer flag.
    // When it is false, the expected pixel is 0.
    bool opaque = false;
    uint16_t colour = 0;
};

// Takes its own copy of registers, pattern memory, palette and offsets when constructed, then
// answers one pixel at a time from those copies. Build it after the scene is complete, since later
// writes do not reach it. It never looks at the expanded caches, so an error in them shows up as a
// mismatch.
class Reference {
public:
    Reference(Machine& m, uint32_t width) : width_(int(width)) {
        // Reading through the bus gives the model plain bytes in bus order, independent of how the
        // controller stores its words.
        for (uint32_t a = 0; a < 0x400; ++a) regs_[a] = m.bus.read8(kSpr + a);
        for (uint32_t a = 0; a < 18; ++a) ctrl_[a] = m.bus.read8(kCtrl + a);
        for (uint32_t a = 0; a < 0x8000; ++a) pat_[a] = m.bus.read8(kPat + a);
        for (unsigned i = 0; i < 256; ++i) pal_[i] = m.palette.text_pal_host[i];
        // The offsets come from the controller's fields rather than from the display registers,
        // because the scenes set those fields directly.
        offx_ = m.sprite.sprite_offset_x;
        offy_ = m.sprite.sprite_offset_y;
    }

    // Paints from back to front: sprites of level 1, BG1, sprites of level 2, BG0, sprites of
    // level 3. Later layers overwrite px, and a pixel that nothing touches comes back with opaque
    // false.
    RefPixel at(int x, uint32_t raster) const {
        RefPixel px;
        // Larger than any sprite number (0 to 127), so the first opaque sprite found is always
        // accepted.
        int front = 1000;  // number of the sprite currently shown
        const uint8_t bgctl = ctrl_[9];
        // Starting at 1 means a sprite with level 0 is never drawn.
        for (unsigned level = 1; level <= 3; ++level) {
            for (int s = 0; s < 128; ++s) {
                // Only the two low bits of the fourth word hold the level; the scenes put random
                // values in the rest.
                if ((word(s, 3) & 3) != level) continue;
                unsigned c;
                // A transparent pixel does not end the search, so a higher-numbered sprite of the
                // same level can show through the holes of a lower one.
                if (!sprite_pixel(s, x, raster, c)) continue;
                // Suppose sprite 5 is opaque here at level 1 and sprite 10 at level 3. Front is 5
                // by then, 10 < 5 fails, and the pixel keeps sprite 5 or whatever a BG has since
                // painted over it. BG painting leaves front alone.
                if (s < front) {
                    front = s;
                    px = {true, pal_[((word(s, 2) >> 8) & 15) * 16 + c]};
                }
                break;  // the lowest number of the level decides
            }
            // In the low control byte, bit 3 enables BG1 and bits 5-4 choose its map; bit 0
            // enables BG0 and bits 2-1 choose its map. 0x19 therefore means BG0 at 0x4000 and BG1
            // at 0x6000.
            if (level == 1 && (bgctl & 0x08)) bg_pixel((bgctl >> 4) & 3, kBg1X, x, raster, px);
            if (level == 2 && (bgctl & 0x01)) bg_pixel((bgctl >> 1) & 3, kBg0X, x, raster, px);
        }
        return px;
    }

private:
    uint16_t word(int s, int w) const { return uint16_t(regs_[s * 8 + w * 2] << 8 | regs_[s * 8 + w * 2 + 1]); }
    uint16_t ctrl_word(uint32_t off) const { return uint16_t(ctrl_[off] << 8 | ctrl_[off + 1]); }
    // Either of the two low resolution bits selects 16 x 16 tiles; both clear means 8 x 8.
    bool tiles16() const { return (ctrl_[0x11] & 3) != 0; }

    // Returns true only for an opaque pixel. The output c is left untouched when the position lies
    // outside the sprite, so callers may use it only after a true result.
    bool sprite_pixel(int s, int x, uint32_t raster, unsigned& c) const {
        // The full 16-bit X takes part in the sum, and the range check comes before the cut to 10
        // bits. X 0xFFFF with offset 1 gives 65536 and hides the sprite, as does X 10 with offset
        // -11; X 0xFC10 with offset 0 is in range and is cut to 0x10, which is screen x 0.
        const int64_t t = int64_t(word(s, 0)) + offx_;
        if (t < 0 || t >= 65536) return false;
        const int64_t left = (t & 0x3FF) - kOff;  // screen x of the left edge
        if (left >= width_) return false;
        // Unlike X, Y is cut to 10 bits before the offset is added, so the result does not wrap: Y
        // 1023 with offset 30 puts the top row at raster 1037.
        const int64_t top = int64_t(word(s, 1) & 0x3FF) + offy_ - 16;  // raster of the top row
        const int64_t dy = int64_t(raster) - top;
        const int64_t dx = x - left;
        if (dx < 0 || dx > 15 || dy < 0 || dy > 15) return false;
        const uint16_t a = word(s, 2);
        // A flip mirrors the position inside the 16-pixel box, so the box itself stays where it
        // is.
        const unsigned px = (a & 0x4000) ? 15 - unsigned(dx) : unsigned(dx);
        const unsigned py = (a & 0x8000) ? 15 - unsigned(dy) : unsigned(dy);
        c = nibble(pat_[pattern16_byte(a & 0xFF, px, py)], px);
        return c != 0;
    }

    // Paints one BG pixel over px when it is opaque and leaves px unchanged otherwise. The Y
    // scroll register is taken to follow the X register by two bytes.
    void bg_pixel(unsigned map_bits, uint32_t scroll_reg, int x, uint32_t raster, RefPixel& px) const {
        // Any non-zero value of the two map bits means 0x6000, so 1, 2 and 3 are equivalent.
        const uint32_t map = map_bits ? 0x6000 : 0x4000;
        const bool big = tiles16();
        // A map is 64 tiles wide and high, which makes 1024 pixels with large tiles and 512 with
        // small ones. The mask makes scrolling wrap at that size.
        const uint32_t mask = big ? 0x3FF : 0x1FF;
        const uint32_t sx = ctrl_word(scroll_reg) & mask;
        const uint32_t sy = ctrl_word(scroll_reg + 2) & mask;
        // 16 x 16 tiles scroll in display coordinates, 8 x 8 tiles in sprite coordinates.
        const uint32_t bx = uint32_t(int64_t(sx) + x - (big ? 0 : offx_)) & mask;
        // The sum may be negative. Converting it to unsigned and masking wraps it into the map:
        // with 8 x 8 tiles, -1 becomes 511.
        const uint32_t by = uint32_t(int64_t(sy) + raster - offy_) & mask;
        const unsigned size = big ? 16 : 8;
        // A map row is 64 two-byte entries, or 128 bytes. With 16 x 16 tiles, bx 37 and by 20 give
        // row 1, column 2, so the entry lies at map + 128 + 4.
        const uint32_t cell = map + (by / size) * 128 + (bx / size) * 2;
        const uint16_t e = uint16_t(pat_[cell] << 8 | pat_[cell + 1]);
        unsigned tx = bx % size, ty = by % size;
        // Tiles flip within their own size, so the mirror point is 7 or 15 depending on the mode.
        if (e & 0x4000) tx = size - 1 - tx;
        if (e & 0x8000) ty = size - 1 - ty;
        const unsigned c = big ? nibble(pat_[pattern16_byte(e & 0xFF, tx, ty)], tx)
                               : nibble(pat_[pattern8_byte(e & 0xFF, tx, ty)], tx);
        if (c) px = {true, pal_[((e >> 8) & 15) * 16 + c]};
    }

    int width_;
    std::array<uint8_t, 0x400> regs_{};
    std::array<uint8_t, 18> ctrl_{};
    std::array<uint8_t, 0x8000> pat_{};
    std::array<uint16_t, 256> pal_{};
    int32_t offx_ = 0, offy_ = 0;
};

// Fixture for all tests here. Its helpers set registers, sprites and patterns through the bus, so
// dirty marking and cache updates happen as they would for a running program; build(), line() and
// flag() then produce and read one raster.
class SpriteTest : public test::MachineTest {
public:  // the table-driven cases reach the helpers through a SpriteTest&
    // Gives each palette entry its own colour, so a wrong block or pixel value cannot pass
    // unnoticed. The marks are cleared last to remove any left by the steps before.
    void SetUp() override {
        m->sprite.reset();
        for (unsigned i = 0; i < 256; ++i) m->palette.text_pal_host[i] = pal_colour(i);
        m->crtc.screen_width = 256;
        clear_marks();
    }

    Sprite& sp() { return m->sprite; }
    Compositor& comp() { return m->compositor; }
    // Control writes can set frame_drawn as well as line marks, so both have to be cleared before
    // an action is observed.
    void clear_marks() {
        comp().line_dirty.fill(0);
        comp().frame_drawn = false;
    }
    int dirty_count() const {
        return int(std::count_if(m->compositor.line_dirty.begin(), m->compositor.line_dirty.end(),
                                 [](uint8_t f) { return f != 0; }));
    }

    void ctrl8(uint32_t off, uint8_t v) { m->bus.write8(kCtrl + off, v); }
    void ctrl16(uint32_t off, uint16_t v) { m->bus.write16(kCtrl + off, v); }
    // Forces the resolution write to take effect even when the value is already stored.
    void resolution(uint8_t v) {
        // v ^ 1 always differs from v, so the second write is a change whatever was stored before.
        // Resolution writes also recompute both display offsets, so tests that set the offset
        // fields by hand must do so after this call.
        ctrl8(kRes + 1, uint8_t(v ^ 1));
        ctrl8(kRes + 1, v);
    }
    // Writes all four words of a record: X, Y, attribute and level, at byte offsets 0, 2, 4 and 6.
    void set_sprite(int s, uint16_t x, uint16_t y, uint16_t a, uint16_t level) {
        m->bus.write16(kSpr + 8 * s + 0, x);
        m->bus.write16(kSpr + 8 * s + 2, y);
        m->bus.write16(kSpr + 8 * s + 4, a);
        m->bus.write16(kSpr + 8 * s + 6, level);
    }
    // Draws a 16 x 16 pattern from a function of (x, y). The bytes start at zero because each
    // collects two pixels by OR, the even one in the high nibble. For p below 64 this also
    // overwrites four 8 x 8 patterns.
    void pattern16(unsigned p, const std::function<unsigned(unsigned, unsigned)>& f) {
        std::array<uint8_t, 128> bytes{};
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x)
                bytes[pattern16_byte(p, x, y) - p * 128] |= uint8_t((f(x, y) & 15) << ((x & 1) ? 0 : 4));
        for (unsigned i = 0; i < 128; ++i) m->bus.write8(kPat + p * 128 + i, bytes[i]);
    }
    // Same packing for an 8 x 8 pattern. Its 32 bytes are also one quarter of 16 x 16 pattern p /
    // 4, which matters when a test uses both sizes.
    void pattern8(unsigned p, const std::function<unsigned(unsigned, unsigned)>& f) {
        std::array<uint8_t, 32> bytes{};
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x)
                bytes[pattern8_byte(p, x, y) - p * 32] |= uint8_t((f(x, y) & 15) << ((x & 1) ? 0 : 4));
        for (unsigned i = 0; i < 32; ++i) m->bus.write8(kPat + p * 32 + i, bytes[i]);
    }
    // The area is the map's offset in pattern memory, 0x4000 or 0x6000; each row takes 128 bytes.
    void map_entry(uint32_t area, unsigned row, unsigned col, uint16_t e) {
        m->bus.write16(kPat + area + row * 128 + col * 2, e);
    }
    // Sprites and BG on with both offsets 0 (display start registers left at 0).
    void offsets_zero() {
        ctrl8(kHDisp + 1, 4);  // (4 - 0) x 8 - 32 = 0
        ctrl8(kVDisp + 1, 1);  // make the next write a change
        ctrl8(kVDisp + 1, 0);
        // A fatal assertion in a helper leaves only the helper, so the calling test would continue
        // after a failure here.
        ASSERT_EQ(sp().sprite_offset_x, 0);
        ASSERT_EQ(sp().sprite_offset_y, 0);
    }

    // Builds raster r with the text bit set on every third element beforehand and a
    // sentinel in sprite_line, as the compositor leaves them.
    void build(uint32_t r) {
        // The sentinel reveals pixels that build_line leaves unwritten, since empty positions are
        // expected to read 0. The text bits must survive the call, with only bit 1 added where a
        // sprite or BG pixel is opaque.
        for (int i = 0; i < Compositor::kSpriteLineCapacity; ++i) {
            comp().layer_flags[size_t(i)] = (i % 3 == 0) ? 1 : 0;
            comp().sprite_line[size_t(i)] = 0x5A5A;
        }
        sp().build_line(r);
    }
    // Valid for x from -kOff upwards; the offset turns a screen position into a buffer index.
    uint16_t line(int x) const { return m->compositor.sprite_line[size_t(x + kOff)]; }
    uint8_t flag(int x) const { return m->compositor.layer_flags[size_t(x + kOff)]; }

    // Compares screen x 0 .. width - 1 of raster r with the model; returns the number
    // of mismatching pixels and describes the first one.
    int compare(const Reference& ref, uint32_t r, int width, std::string& first) {
        // Rebuilding for every raster restores the sentinel and the text bits, so nothing carries
        // over from the raster before.
        build(r);
        int bad = 0;
        for (int x = 0; x < width; ++x) {
            const RefPixel want = ref.at(x, r);
            // Expected flags combine the text bit that build() placed by buffer index, hence x +
            // kOff, with bit 1 for an opaque pixel.
            const uint8_t want_flag = uint8_t((((x + kOff) % 3 == 0) ? 1 : 0) | (want.opaque ? 2 : 0));
            const uint16_t want_pixel = want.opaque ? want.colour : 0;
            if (line(x) != want_pixel || flag(x) != want_flag) {
                if (bad++ == 0)
                    first = "raster " + std::to_string(r) + " x " + std::to_string(x) + ": pixel " +
                            std::to_string(line(x)) + " want " + std::to_string(want_pixel) + ", flags " +
                            std::to_string(flag(x)) + " want " + std::to_string(want_flag);
            }
        }
        return bad;
    }
};

// ---- Bus access -------------------------------------------------------------------

TEST_F(SpriteTest, ByteAccessToEachArea) {
    struct Case {
        uint32_t address;
        uint8_t value;
        bool stored;  // false: outside the three areas, reads 0xFF and ignores the write
    };
    // The addresses sit on both sides of each area's edge: EB03FF is the last sprite byte and
    // EB0400 the first unmapped one, EB0811 the last control byte and EB0812 the first after it.
    const Case cases[] = {
        {0xEB0000, 0x12, true},  {0xEB0001, 0x34, true},  {0xEB03FE, 0x56, true},  {0xEB03FF, 0x78, true},
        {0xEB0400, 0x11, false}, {0xEB07FF, 0x22, false}, {0xEB0800, 0x9A, true},  {0xEB080A, 0x3C, true},
        {0xEB0811, 0xC3, true},  {0xEB0812, 0x33, false}, {0xEB0FFF, 0x44, false}, {0xEB7FFF, 0x55, false},
        {0xEB8000, 0xBC, true},  {0xEBC123, 0xDE, true},  {0xEBFFFF, 0xF1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Copies the whole 64 KB range before the write, so that mirrored or misdirected writes
        // are caught wherever they land.
        std::vector<uint8_t> before(0x10000);
        for (uint32_t a = 0; a < 0x10000; ++a) before[a] = m->bus.read8(kSpr + a);
        m->bus.write8(c.address, c.value);
        if (c.stored) {
            EXPECT_EQ(m->bus.read8(c.address), c.value);
        } else {
            EXPECT_EQ(m->bus.read8(c.address), 0xFF);
        }
        // Nothing else in the range changed.
        for (uint32_t a = 0; a < 0x10000; ++a) {
            if (kSpr + a == c.address) continue;
            ASSERT_EQ(m->bus.read8(kSpr + a), before[a]) << std::hex << kSpr + a;
        }
    }
}

// The bus is byte-wide with the high byte first, while sprite_regs() holds whole words. The index
// is the byte offset divided by two: record 5, byte 4 is word 5 * 4 + 2 = 22, and the last word is
// 511.
TEST_F(SpriteTest, SpriteRecordsAreNativeWords) {
    struct Case {
        uint32_t address;
        uint16_t value;
        size_t word;
    };
    // clang-format off
    const Case cases[] = {{0xEB0000, 0x1234, 0}, {0xEB0002, 0xABCD, 1}, {0xEB0006, 0x0003, 3},
                          {kSpr + 5 * 8 + 4, 0x8F77, 5 * 4 + 2}, {0xEB03FE, 0xFEDC, 511}};
    // clang-format on
    for (const Case& c : cases) {
        m->bus.write16(c.address, c.value);
        EXPECT_EQ(sp().sprite_regs()[c.word], c.value) << std::hex << c.address;
        EXPECT_EQ(m->bus.read8(c.address), c.value >> 8);
        EXPECT_EQ(m->bus.read8(c.address + 1), c.value & 0xFF);
        EXPECT_EQ(m->bus.read16(c.address), c.value);
    }
}

TEST_F(SpriteTest, ProgramStartState) {
    // The fixture has already reset its own controller, so the state before any reset can only be
    // seen on a newly built machine. The two states differ: tile size is 16 here but 8 after a
    // reset.
    auto fresh = std::make_unique<Machine>(host, "/nonexistent");
    const Sprite& s = fresh->sprite;
    EXPECT_EQ(s.bg_tile_size, 16u);
    EXPECT_EQ(s.bg_scroll_mask, 0x1FFu);
    EXPECT_EQ(s.pattern_limit, 0x8000u);
    EXPECT_EQ(s.sprite_offset_x, 0);
    EXPECT_EQ(s.sprite_offset_y, 0);
    for (int b = 0; b < 2; ++b) {
        EXPECT_FALSE(s.bg_on(b));
        EXPECT_EQ(s.bg_scroll_x[size_t(b)], 0u);
        EXPECT_EQ(s.bg_scroll_y[size_t(b)], 0u);
    }
}

// ---- Control registers ----------------------------------------------------------

TEST_F(SpriteTest, ScrollRegistersTakeTheTileModeMask) {
    struct Case {
        uint8_t res;
        uint32_t reg;
        uint16_t value;
        uint32_t expected;
    };
    // The mask follows the two low resolution bits only. 0x14 has both clear, so 0x0345 is cut to
    // 0x145; 0x11 has one set, so 0x07FE keeps ten bits and becomes 0x3FE.
    const Case cases[] = {
        {0x00, kBg0X, 0xFFFF, 0x1FF}, {0x00, kBg0Y, 0x0345, 0x145}, {0x00, kBg1X, 0x01FF, 0x1FF},
        {0x00, kBg1Y, 0x0200, 0x000}, {0x01, kBg0X, 0xFFFF, 0x3FF}, {0x02, kBg0Y, 0x0345, 0x345},
        {0x03, kBg1X, 0x0400, 0x000}, {0x11, kBg1Y, 0x07FE, 0x3FE}, {0x14, kBg0X, 0x0345, 0x145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "res " << int(c.res) << " reg " << c.reg);
        // The tile mode is set first, so the scroll value is written while the mask under test is
        // in force.
        resolution(c.res);
        ctrl16(c.reg, uint16_t(~c.value));  // ensure the final write changes the register
        ctrl16(c.reg, c.value);
        const uint32_t got = c.reg == kBg0X   ? sp().bg_scroll_x[0]
                             : c.reg == kBg0Y ? sp().bg_scroll_y[0]
                             : c.reg == kBg1X ? sp().bg_scroll_x[1]
                                              : sp().bg_scroll_y[1];
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(sp().bg_tile_size, (c.res & 3) ? 16u : 8u);
        EXPECT_EQ(m->bus.read16(kCtrl + c.reg), c.value);  // the register keeps every bit
    }
}

TEST_F(SpriteTest, BgControlSelectsMapsAndPatternLimit) {
    struct Case {
        uint8_t low;
        bool bg0_on, bg1_on;
        uint32_t bg0_map, bg1_map;
    };
    // Map bits without the enable bit, as in 0x06 and 0x30, must leave the layer off with both
    // ends of its map range at 0.
    const Case cases[] = {
        {0x00, false, false, 0, 0},         {0x01, true, false, 0x4000, 0},     {0x03, true, false, 0x6000, 0},
        {0x05, true, false, 0x6000, 0},     {0x07, true, false, 0x6000, 0},     {0x06, false, false, 0, 0},
        {0x08, false, true, 0, 0x4000},     {0x18, false, true, 0, 0x6000},     {0x28, false, true, 0, 0x6000},
        {0x38, false, true, 0, 0x6000},     {0x30, false, false, 0, 0},         {0x0B, true, true, 0x6000, 0x4000},
        {0x19, true, true, 0x4000, 0x6000}, {0x1B, true, true, 0x6000, 0x6000},
    };
    for (uint8_t res : {0x00, 0x01}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "res " << int(res) << " low " << int(c.low));
            resolution(res);
            ctrl8(kBgCtl + 1, uint8_t(c.low ^ 0x40));  // bit 6 is unused: only makes the next write a change
            ctrl8(kBgCtl + 1, c.low);
            EXPECT_EQ(sp().bg_on(0), c.bg0_on);
            EXPECT_EQ(sp().bg_on(1), c.bg1_on);
            EXPECT_EQ(sp().bg_map_start[0], c.bg0_map);
            EXPECT_EQ(sp().bg_map_end[0], c.bg0_on ? c.bg0_map + 0x2000 : 0u);
            EXPECT_EQ(sp().bg_map_start[1], c.bg1_map);
            EXPECT_EQ(sp().bg_map_end[1], c.bg1_on ? c.bg1_map + 0x2000 : 0u);
            // Pattern data ends where the lowest map in use begins, in both tile modes.
            uint32_t limit = 0x8000;
            // A layer that is off counts as 0x8000 and so does not lower the limit. For 0x0B the
            // maps are 0x6000 and 0x4000, which gives a limit of 0x4000.
            for (uint32_t map : {c.bg0_on ? c.bg0_map : 0x8000u, c.bg1_on ? c.bg1_map : 0x8000u})
                limit = std::min(limit, map);
            EXPECT_EQ(sp().pattern_limit, limit);
        }
    }
}

TEST_F(SpriteTest, DisplayOffsetsFromBothSides) {
    // Offsets: X = (EB080D - R02) x 8 - 32; Y = (EB080F - R06) / (resolution bit 2 ? 1 : 2),
    // truncated toward zero. Expected values worked out by hand.
    struct Case {
        uint8_t hdisp, vdisp, res;
        uint16_t r02, r06;
        bool crtc_last;
        int32_t x, y;
    };
    // Worked example: 0x10 against R02 0x20 gives -16 * 8 - 32 = -160. 0x1D against R06 0x20 is
    // -3, which becomes -1 when halved, not -2, and stays -3 when resolution bit 2 is set.
    const Case cases[] = {
        {0x24, 0x20, 0x00, 0x20, 0x20, false, 0, 0},           {0x24, 0x20, 0x00, 0x20, 0x20, true, 0, 0},
        {0x10, 0x1D, 0x00, 0x20, 0x20, false, -160, -1},       {0x10, 0x1D, 0x04, 0x20, 0x20, true, -160, -3},
        {0xFF, 0x28, 0x15, 0x05, 0x10, false, 1968, 24},       {0xFF, 0x28, 0x11, 0x05, 0x10, true, 1968, 12},
        {0x00, 0x00, 0x00, 0x01FF, 0x0400, true, -4120, -512}, {0x2C, 0x2D, 0x00, 0x28, 0x20, false, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << int(c.hdisp) << " v " << int(c.vdisp) << " crtc_last "
                                        << c.crtc_last);
        sp().reset();
        m->crtc.reset();
        // Both orders are tried because either side may be written last, and the offsets must be
        // right after the final write from whichever side that is.
        auto crtc_side = [&] {
            m->bus.write16(0xE80004, c.r02);
            m->bus.write16(0xE8000C, c.r06);
        };
        auto sprite_side = [&] {
            ctrl8(kRes + 1, c.res);
            ctrl8(kHDisp + 1, c.hdisp);
            ctrl8(kVDisp + 1, c.vdisp);
        };
        if (c.crtc_last) {
            sprite_side();
            crtc_side();
        } else {
            crtc_side();
            sprite_side();
        }
        EXPECT_EQ(sp().sprite_offset_x, c.x);
        EXPECT_EQ(sp().sprite_offset_y, c.y);
    }
}

TEST_F(SpriteTest, ResolutionWriteRecomputesBothOffsets) {
    m->bus.write16(0xE80004, 0x10);
    m->bus.write16(0xE8000C, 0x10);
    ctrl8(kHDisp + 1, 0x20);
    ctrl8(kVDisp + 1, 0x30);
    EXPECT_EQ(sp().sprite_offset_y, 16);  // (0x30 - 0x10) / 2
    // The CRTC side changed without this controller noticing; a resolution write picks it up.
    m->crtc.h_disp_start = 0x18;
    ctrl8(kRes + 1, 0x04);
    EXPECT_EQ(sp().sprite_offset_x, (0x20 - 0x18) * 8 - 32);
    EXPECT_EQ(sp().sprite_offset_y, 32);  // (0x30 - 0x10) / 1
}

// ---- Pattern caches ---------------------------------------------------------------

TEST_F(SpriteTest, PatternByteLandsAtItsPixels) {
    // Offsets and the pixels they hold, derived from the block layout by hand.
    struct Case {
        uint32_t offset;
        unsigned pattern, x, y;  // 16 x 16 position of the byte's left pixel
        bool in8;
        unsigned p8, x8, y8;  // 8 x 8 position, when the offset is in the 8 x 8 area
    };
    // Worked example: 0x5A4D is 180 * 128 + 77. Byte 77 lies in block 2 (top-right) at byte 13,
    // which is row 3, second byte, so the left pixel is x 8 + 2 = 10, y 3.
    const Case cases[] = {
        {0x0000, 0, 0, 0, true, 0, 0, 0},      {0x0001, 0, 2, 0, true, 0, 2, 0},   {0x0005, 0, 2, 1, true, 0, 2, 1},
        {0x001F, 0, 6, 7, true, 0, 6, 7},      {0x0020, 0, 0, 8, true, 1, 0, 0},   {0x0040, 0, 8, 0, true, 2, 0, 0},
        {0x0063, 0, 14, 8, true, 3, 6, 0},     {0x007F, 0, 14, 15, true, 3, 6, 7}, {0x0080, 1, 0, 0, true, 4, 0, 0},
        {0x1FFF, 63, 14, 15, true, 255, 6, 7}, {0x2000, 64, 0, 0, false, 0, 0, 0}, {0x5A4D, 180, 10, 3, false, 0, 0, 0},
        {0x7FFF, 255, 14, 15, false, 0, 0, 0},
    };
    uint8_t v = 0x1E;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Each case gets a new value. A zero nibble would match an untouched cache entry, so such
        // values are forced to have both nibbles set.
        v = uint8_t(v * 7 + 0x35);
        if ((v >> 4) == 0 || (v & 15) == 0) v |= 0x81;  // both pixels visible
        // This has to be a copy: a reference would follow the write and the comparison below could
        // never fail.
        const std::array<uint8_t, 16384> p8_before = sp().pattern8();
        m->bus.write8(kPat + c.offset, v);
        const auto& p16 = sp().pattern16();
        // The cache holds one byte per pixel, so a 16 x 16 pattern takes 256 entries and the two
        // pixels of a byte are neighbours.
        EXPECT_EQ(p16[c.pattern * 256 + c.y * 16 + c.x], v >> 4);
        EXPECT_EQ(p16[c.pattern * 256 + c.y * 16 + c.x + 1], v & 15);
        if (c.in8) {
            EXPECT_EQ(sp().pattern8()[c.p8 * 64 + c.y8 * 8 + c.x8], v >> 4);
            EXPECT_EQ(sp().pattern8()[c.p8 * 64 + c.y8 * 8 + c.x8 + 1], v & 15);
        } else {
            EXPECT_TRUE(sp().pattern8() == p8_before);
        }
    }
}

TEST_F(SpriteTest, CachesMirrorPatternMemoryAfterRandomWrites) {
    // With 200000 writes on 32768 offsets, most bytes are overwritten several times, which checks
    // that a new value fully replaces the old pixels in both caches.
    Lcg rng{12345};
    for (int i = 0; i < 200000; ++i) {
        const uint32_t o = rng.next() & 0x7FFF;
        m->bus.write8(kPat + o, uint8_t(rng.next()));
    }
    for (unsigned p = 0; p < 256; ++p)
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x)
                ASSERT_EQ(sp().pattern16()[p * 256 + y * 16 + x],
                          nibble(m->bus.read8(kPat + pattern16_byte(p, x, y)), x))
                    << p << " " << x << " " << y;
    // Reads only offsets below 0x2000, the part of pattern memory that has an 8 x 8 form.
    for (unsigned p = 0; p < 256; ++p)
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x)
                ASSERT_EQ(sp().pattern8()[p * 64 + y * 8 + x], nibble(m->bus.read8(kPat + pattern8_byte(p, x, y)), x));
}

// ---- Dirty marking ----------------------------------------------------------------

TEST_F(SpriteTest, DirtyMarking) {
    // Line numbers wrap at 1024: lines(1013, 16) is 1013 to 1023 followed by 0 to 4.
    auto lines = [](int first, int count) {
        std::vector<int> v;
        for (int k = 0; k < count; ++k) v.push_back((first + k) & 0x3FF);
        return v;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<int> kAll = lines(0, 1024);
    const std::vector<int> kNone;
    struct Case {
        const char* name;
        // A null setup means the case starts straight from the reset state.
        std::function<void(SpriteTest&)> setup;
        std::function<void(SpriteTest&)> action;
        std::vector<int> dirty;
        bool frame_drawn;
    };
    const std::vector<Case> cases = {
        {"sprite moved down", [](SpriteTest& t) { t.set_sprite(3, 40, 100, 0, 1); },
         [](SpriteTest& t) { t.m->bus.write16(kSpr + 3 * 8 + 2, 200); }, join(lines(84, 16), lines(184, 16)), false},
        {"sprite moved with an offset",
         [](SpriteTest& t) {
             // The offset shifts the marked rows as well: 100 + 5 - 16 = 89.
             t.ctrl8(kVDisp + 1, 10);  // offset Y = 10 / 2 = 5
             t.set_sprite(3, 40, 100, 0, 1);
         },
         [](SpriteTest& t) { t.m->bus.write16(kSpr + 3 * 8 + 2, 200); }, join(lines(89, 16), lines(189, 16)), false},
        {"sprite near the top wraps", [](SpriteTest& t) { t.set_sprite(9, 40, 5, 0, 1); },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 9 * 8 + 0, 0x01); }, lines(1013, 16), false},
        {"high Y bits do not move it", [](SpriteTest& t) { t.set_sprite(0, 0, 0x0030, 0, 1); },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 2, 0xFC); }, lines(0x20, 16), false},
        {"same Y again", [](SpriteTest& t) { t.set_sprite(3, 40, 100, 0, 1); },
         [](SpriteTest& t) { t.m->bus.write16(kSpr + 3 * 8 + 2, 100); }, kNone, false},
        {"same record bytes again", [](SpriteTest& t) { t.set_sprite(127, 40, 300, attr(5, 2), 3); },
         [](SpriteTest& t) { t.set_sprite(127, 40, 300, attr(5, 2), 3); }, kNone, false},
        {"attribute change", [](SpriteTest& t) { t.set_sprite(127, 40, 300, attr(5, 2), 3); },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 127 * 8 + 5, 6); }, lines(284, 16), false},
        {"level change", [](SpriteTest& t) { t.set_sprite(64, 40, 300, attr(5, 2), 3); },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 64 * 8 + 7, 0); }, lines(284, 16), false},
        {"BG0 scroll X", nullptr, [](SpriteTest& t) { t.ctrl8(kBg0X + 1, 1); }, kAll, true},
        {"BG1 scroll Y high byte", nullptr, [](SpriteTest& t) { t.ctrl8(kBg1Y, 1); }, kAll, true},
        {"same scroll again", [](SpriteTest& t) { t.ctrl16(kBg0Y, 0x123); },
         [](SpriteTest& t) { t.ctrl16(kBg0Y, 0x123); }, kNone, false},
        {"display on", nullptr, [](SpriteTest& t) { t.ctrl8(kBgCtl, 2); }, kAll, true},
        {"BG on", nullptr, [](SpriteTest& t) { t.ctrl8(kBgCtl + 1, 1); }, kAll, true},
        {"horizontal total", nullptr, [](SpriteTest& t) { t.ctrl16(kHTotal, 0x00FF); }, kNone, true},
        {"horizontal display high byte", nullptr, [](SpriteTest& t) { t.ctrl8(kHDisp, 9); }, kNone, true},
        {"horizontal display", nullptr, [](SpriteTest& t) { t.ctrl8(kHDisp + 1, 9); }, kAll, true},
        {"vertical display high byte", nullptr, [](SpriteTest& t) { t.ctrl8(kVDisp, 9); }, kNone, true},
        {"vertical display", nullptr, [](SpriteTest& t) { t.ctrl8(kVDisp + 1, 9); }, kAll, true},
        {"resolution high byte", nullptr, [](SpriteTest& t) { t.ctrl8(kRes, 9); }, kNone, true},
        {"resolution", nullptr, [](SpriteTest& t) { t.ctrl8(kRes + 1, 1); }, kNone, true},
        {"pattern byte", nullptr, [](SpriteTest& t) { t.m->bus.write8(kPat + 0x1234, 7); }, kAll, false},
        {"same pattern byte", [](SpriteTest& t) { t.m->bus.write8(kPat + 0x1234, 7); },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x1234, 7); }, kNone, false},
        {"pattern below the BG0 map", [](SpriteTest& t) { t.ctrl8(kBgCtl + 1, 0x01); },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x3FFF, 7); }, kAll, false},
        {"BG0 map entry", [](SpriteTest& t) { t.ctrl8(kBgCtl + 1, 0x01); },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x4000, 7); }, kAll, false},
        {"unused map area", [](SpriteTest& t) { t.ctrl8(kBgCtl + 1, 0x01); },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x6000, 7); }, kNone, false},
        {"BG1 map at 0x6000", [](SpriteTest& t) { t.ctrl8(kBgCtl + 1, 0x19); },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x7FFF, 7); }, kAll, false},
        {"8 x 8 tiles, sprite pattern above the 8 x 8 area",
         [](SpriteTest& t) {
             // In this mode offset 0x2345 cannot belong to a tile, but it is below the BG0 map at
             // 0x4000 and sprites can still use it, so every line is marked.
             t.resolution(0);
             t.ctrl8(kBgCtl + 1, 0x01);
         },
         [](SpriteTest& t) { t.m->bus.write8(kPat + 0x2345, 7); }, kAll, false},
        // Sprite rasters shown at half the line number: raster 2n on line n.
        {"doubled rasters",
         [](SpriteTest& t) {
             // The action changes the low byte of X from 40 to 41, so the sprite keeps its rasters
             // 84 to 99. These are marked under their own numbers and again as the lines that show
             // them, 84 / 2 = 42 to 49.
             t.ctrl8(kRes + 1, 0x05);
             t.set_sprite(3, 40, 100, 0, 1);
         },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 3 * 8 + 1, 41); }, join(lines(84, 16), lines(42, 8)), false},
        // And raster n / 2 on line n when the CRTC doubles the lines.
        {"halved rasters",
         [](SpriteTest& t) {
             t.m->bus.write8(0xE80029, 0x04);
             t.ctrl8(kRes + 1, 0x01);
             t.set_sprite(3, 40, 100, 0, 1);
         },
         [](SpriteTest& t) { t.m->bus.write8(kSpr + 3 * 8 + 1, 41); }, join(lines(84, 16), lines(168, 32)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unchanged values are meant to leave no marks, so each case needs a known starting point;
        // both chips are reset because the CRTC also affects offsets and line mapping.
        sp().reset();
        m->crtc.reset();
        if (c.setup) c.setup(*this);
        // Setup itself marks lines, so the marks are cleared between setup and action.
        clear_marks();
        c.action(*this);
        std::array<uint8_t, 1024> want{};
        for (int n : c.dirty) want[size_t(n)] = 1;
        for (int n = 0; n < 1024; ++n) EXPECT_EQ(comp().line_dirty[size_t(n)], want[size_t(n)]) << "line " << n;
        EXPECT_EQ(comp().frame_drawn, c.frame_drawn);
    }
}

// ---- Line building: worked situations --------------------------------------------------

TEST_F(SpriteTest, LowerNumberedSpriteIsInFrontAtTheSameLevel) {
    offsets_zero();
    pattern16(1, [](unsigned, unsigned) { return 3u; });
    pattern16(2, [](unsigned, unsigned) { return 9u; });
    for (uint16_t level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        // Sprite 7 is written before sprite 3 and overlaps it at x 28 to 35; the result must
        // depend on the number, not on the order of the writes.
        set_sprite(7, 16 + 20, 16 + 10, attr(1, 4), level);  // screen x 20..35, rasters 10..25
        set_sprite(3, 16 + 28, 16 + 12, attr(2, 5), level);  // screen x 28..43, rasters 12..27
        build(12);
        // The range goes two pixels past each outer edge, so a sprite drawn too wide would be
        // seen.
        for (int x = 18; x < 46; ++x) {
            const bool in7 = x >= 20 && x <= 35, in3 = x >= 28 && x <= 43;
            const uint16_t want = in3 ? pal_colour(5 * 16 + 9) : in7 ? pal_colour(4 * 16 + 3) : 0;
            EXPECT_EQ(line(x), want) << x;
        }
        build(26);  // only sprite 3 reaches raster 26
        EXPECT_EQ(line(30), pal_colour(5 * 16 + 9));
        EXPECT_EQ(line(21), 0);
    }
}

TEST_F(SpriteTest, LowerNumberWinsAcrossLevelsButBg0CoversIt) {
    offsets_zero();
    resolution(1);                                         // 16 x 16 tiles
    ctrl8(kBgCtl + 1, 0x01);                               // BG0 on, map at 0x4000
    pattern16(1, [](unsigned, unsigned) { return 5u; });   // sprite 5
    pattern16(2, [](unsigned, unsigned) { return 10u; });  // sprite 10
    pattern16(3, [](unsigned, unsigned) { return 2u; });   // BG tile
    map_entry(0x4000, 0, 0, attr(3, 7));                   // screen x 0..15; column 1 uses empty pattern 0
    set_sprite(5, 16 + 8, 16, attr(1, 1), 1);              // x 8..23
    // At x 16 to 23 both sprites are opaque and BG0 is empty. Sprite 10 has the higher level, but
    // sprite 5 has the lower number and keeps the pixel.
    set_sprite(10, 16 + 16, 16, attr(2, 2), 3);            // x 16..31
    build(4);
    for (int x = 0; x < 40; ++x) {
        uint16_t want = 0;
        // clang-format off
        if (x < 16) want = pal_colour(7 * 16 + 2);          // BG0, also over sprite 5
        else if (x < 24) want = pal_colour(1 * 16 + 5);     // sprite 5 keeps sprite 10 out
        else if (x < 32) want = pal_colour(2 * 16 + 10);    // sprite 10 alone
        // clang-format on
        EXPECT_EQ(line(x), want) << x;
        // Bit 1 marks every opaque pixel, no matter whether a sprite or the BG supplied it.
        EXPECT_EQ((flag(x) & 2) != 0, x < 32) << x;
    }
}

TEST_F(SpriteTest, SpritesAgainstBothBgLayers) {
    offsets_zero();
    resolution(1);
    ctrl8(kBgCtl + 1, 0x19);  // BG0 at 0x4000, BG1 at 0x6000
    pattern16(1, [](unsigned, unsigned) { return 1u; });
    pattern16(2, [](unsigned, unsigned) { return 2u; });
    for (unsigned c = 0; c < 64; ++c) {
        map_entry(0x6000, 0, c, attr(1, 3));              // BG1 covers the whole line
        if (c == 1) map_entry(0x4000, 0, c, attr(2, 4));  // BG0 covers x 16..31
    }
    struct Case {
        uint16_t level;
        uint16_t at_16;  // what x 16..31 shows with the sprite there
        uint16_t at_40;  // what x 40..47 shows
    };
    const uint16_t bg1 = pal_colour(3 * 16 + 1), bg0 = pal_colour(4 * 16 + 2), spr = pal_colour(6 * 16 + 1);
    // Level 0 hides the sprite, level 1 puts it behind both layers, level 2 between BG1 and BG0,
    // and level 3 in front. The sprite at x 40 meets only BG1, so it already shows at level 2.
    const Case cases[] = {{0, bg0, bg1}, {1, bg0, bg1}, {2, bg0, spr}, {3, spr, spr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        set_sprite(0, 16 + 16, 16, attr(1, 6), c.level);  // x 16..31
        set_sprite(1, 16 + 40, 16, attr(1, 6), c.level);  // x 40..55
        build(0);
        for (int x = 16; x < 32; ++x) EXPECT_EQ(line(x), c.at_16) << x;
        for (int x = 40; x < 48; ++x) EXPECT_EQ(line(x), c.at_40) << x;
        EXPECT_EQ(line(60), bg1);
    }
}

TEST_F(SpriteTest, SpriteRowsFromY) {
    struct Case {
        uint16_t y;
        uint8_t vdisp;  // EB080F with R06 at 0: offset = value / 2
        int top;        // raster of the sprite's row 0 (worked out by hand)
    };
    // Examples: Y 0x410 is cut to 16, so row 0 is on raster 0. Y 5 with register value 7 gives 5 +
    // 3 - 16 = -8, so raster 0 starts with row 8. Y 1023 with offset 30 reaches 1037 without
    // wrapping.
    const Case cases[] = {{16, 0, 0},    {0, 0, -16},  {1, 0, -15},     {17, 0, 1},       {100, 0, 84},
                          {0x410, 0, 0}, {16, 20, 10}, {1023, 0, 1007}, {1023, 60, 1037}, {5, 7, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << c.y << " v " << int(c.vdisp));
        // Reset also clears pattern memory, which is why the pattern and the sprite are set up
        // again inside the loop.
        sp().reset();
        offsets_zero();
        ctrl8(kVDisp + 1, c.vdisp);
        // Each row uses its own number as its colour. Row 0 would be transparent, so it takes 15
        // and shares that colour with the last row.
        pattern16(1, [](unsigned, unsigned y) { return y == 0 ? 15u : y; });
        set_sprite(0, 16, c.y, attr(1, 0), 2);
        for (uint32_t r = 0; r < 1100; ++r) {
            build(r);
            const int row = int(r) - c.top;
            const uint16_t want = (row < 0 || row > 15) ? 0 : pal_colour(row == 0 ? 15u : unsigned(row));
            ASSERT_EQ(line(0), want) << "raster " << r;
        }
    }
}

TEST_F(SpriteTest, SpriteColumnsFromX) {
    offsets_zero();
    pattern16(1, [](unsigned x, unsigned) { return x % 15 + 1; });
    struct Case {
        uint16_t x;
        int32_t offset_x;
        int left;  // screen x of pixel 0; the sprite is skipped when hidden
        bool hidden;
    };
    // Left is X plus offset, cut to 10 bits, minus 16. X 16 + 255 leaves one visible column at x
    // 255. Sums of -1 or 65536 hide the sprite instead of wrapping it: without the range check,
    // 0xFFF0 + 16 would appear at x -16.
    const Case cases[] = {
        {10, 0, -6, false},        {0, 0, -16, false},     {16, 0, 0, false},         {16 + 250, 0, 250, false},
        {16 + 255, 0, 255, false}, {16 + 256, 0, 0, true}, {0x400 + 20, 0, 4, false}, {0x3FF, 0, 0, true},
        {0xFFFF, 0, 0, true},      {0xFFFF, 1, 0, true},   {30, -20, -6, false},      {10, -11, 0, true},
        {0xFC10, 0, 0, false},     {5, 11, 0, false},      {0xFFF0, 16, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "X " << c.x << " offset " << c.offset_x);
        // Sets the offset without going through the display registers, so values that are not of
        // the form n * 8 - 32 can be tried too.
        sp().sprite_offset_x = c.offset_x;
        set_sprite(0, c.x, 16, attr(1, 0), 1);
        build(0);
        for (int x = 0; x < 256; ++x) {
            const int k = x - c.left;
            const uint16_t want = (!c.hidden && k >= 0 && k < 16) ? pal_colour(unsigned(k) % 15 + 1) : 0;
            ASSERT_EQ(line(x), want) << x;
        }
    }
}

TEST_F(SpriteTest, FlipsOfSpritesAndTiles) {
    offsets_zero();
    // Pixel values that differ in both directions.
    auto f16 = [](unsigned x, unsigned y) { return (x + 3 * y) % 15 + 1; };
    auto f8 = [](unsigned x, unsigned y) { return (2 * x + 5 * y) % 15 + 1; };
    pattern16(9, f16);
    // Both patterns have number 9 but lie apart in memory, at 0x480 for the 16 x 16 one and 0x120
    // for the 8 x 8 one, so they can exist together.
    pattern8(9, f8);
    for (int flips = 0; flips < 4; ++flips) {
        const bool h = flips & 1, v = flips & 2;
        SCOPED_TRACE(flips);
        // Sprite at screen (0, 0).
        ctrl8(kBgCtl + 1, 0);
        set_sprite(0, 16, 16, attr(9, 1, h, v), 1);
        for (unsigned r = 0; r < 16; ++r) {
            build(r);
            for (unsigned x = 0; x < 16; ++x)
                ASSERT_EQ(line(int(x)), pal_colour(16 + f16(h ? 15 - x : x, v ? 15 - r : r))) << x << " " << r;
        }
        // Level 0 takes the sprite off the line so that it cannot cover the tile checked next.
        set_sprite(0, 0, 0, 0, 0);
        // The same pattern as a 16 x 16 tile and an 8 x 8 tile of BG0.
        for (uint8_t res : {0x01, 0x00}) {
            // Tile colours start at palette entry 32 because the map entry uses block 2; the
            // sprite used block 1 and started at 16.
            const unsigned size = res ? 16 : 8;
            resolution(res);
            ctrl8(kBgCtl + 1, 0x01);
            map_entry(0x4000, 0, 0, attr(9, 2, h, v));
            for (unsigned r = 0; r < size; ++r) {
                build(r);
                for (unsigned x = 0; x < size; ++x) {
                    const unsigned tx = h ? size - 1 - x : x, ty = v ? size - 1 - r : r;
                    ASSERT_EQ(line(int(x)), pal_colour(32 + (res ? f16(tx, ty) : f8(tx, ty)))) << x << " " << r;
                }
            }
        }
        resolution(0);
    }
}

TEST_F(SpriteTest, BgScrollPicksTheFirstPixel) {
    offsets_zero();
    pattern16(1, [](unsigned x, unsigned) { return x % 15 + 1; });
    // These bytes, 0x20 to 0x3F, also form the lower left quarter of 16 x 16 pattern 0. The empty
    // tiles still look empty because only raster 0 is built, which uses row 0 of that pattern.
    pattern8(1, [](unsigned x, unsigned) { return x + 1; });
    struct Case {
        uint8_t res;
        uint16_t scroll_x;
        int32_t offset_x;  // applies to 8 x 8 tiles only
        unsigned column;   // map column of screen x 0
        unsigned pixel;    // pixel of that tile at screen x 0
    };
    // Column and pixel are the quotient and remainder of the first map position. Scroll 37 with 16
    // x 16 tiles gives column 2, pixel 5, and the offset of 40 is ignored. With 8 x 8 tiles the
    // offset is subtracted: 3 - (-8) = 11 is column 1, pixel 3.
    const Case cases[] = {
        {0x01, 5, 0, 0, 5}, {0x01, 16 * 63 + 15, 0, 63, 15}, {0x01, 0x3FF + 1, 0, 0, 0}, {0x01, 37, 40, 2, 5},
        {0x00, 5, 0, 0, 5}, {0x00, 8 * 63 + 7, 0, 63, 7},    {0x00, 3, -8, 1, 3},        {0x00, 0x1FF, 2, 63, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "res " << int(c.res) << " scroll " << c.scroll_x);
        resolution(c.res);
        // Must follow the resolution write, which would otherwise replace this value.
        sp().sprite_offset_x = c.offset_x;
        ctrl8(kBgCtl + 1, 0x01);
        // Writing a neighbouring value first makes the second write a real change.
        ctrl16(kBg0X, uint16_t(c.scroll_x + 1));
        ctrl16(kBg0X, c.scroll_x);
        for (unsigned col = 0; col < 64; ++col) map_entry(0x4000, 0, col, attr(col == c.column ? 1 : 0, 3));
        build(0);
        const unsigned size = c.res ? 16 : 8;
        for (unsigned x = 0; x < size - c.pixel; ++x) {
            const unsigned px = c.pixel + x;
            EXPECT_EQ(line(int(x)), pal_colour(48 + (c.res ? px % 15 + 1 : px + 1))) << x;
        }
        EXPECT_EQ(line(int(size - c.pixel)), 0);  // the next column's tile is empty
    }
}

// ---- Line building: whole scenes against the model --------------------------------

struct Scene {
    const char* name;
    uint8_t res;
    // Low byte of the BG control register, holding the enable and map bits of both layers.
    uint8_t bg_low;
    uint16_t scroll[4];  // BG0 X, BG0 Y, BG1 X, BG1 Y
    // Stored straight into the controller's fields, so they need not agree with the display
    // registers.
    int32_t offset_x, offset_y;
    // May be larger than the line buffer; the test then compares only the first
    // Sprite::kMaxLineWidth pixels.
    uint32_t width;
    uint32_t seed;
    // Both ends are included.
    uint32_t first_raster, last_raster;
    bool sprites;
    bool whole_rows;  // patterns rewritten as rows that are mostly all solid or all clear
};

class SpriteSceneTest : public SpriteTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(SpriteSceneTest, MatchesTheModel) {
    const Scene& sc = GetParam();
    // The seed fixes the sequence of draws, so adding or moving a draw changes everything
    // generated after it in that scene.
    Lcg rng{sc.seed};
    m->crtc.screen_width = sc.width;
    resolution(sc.res);
    for (uint32_t o = 0; o < 0x8000; ++o) m->bus.write8(kPat + o, uint8_t(rng.pixel() << 4 | rng.pixel()));
    if (sc.whole_rows) {
        // Stops at 0x4000 because the bytes above are overwritten by map entries below.
        for (uint32_t o = 0; o < 0x4000; o += 4) {  // one 8-pixel row per 4 bytes
            const uint32_t kind = rng.next() % 8;
            for (uint32_t b = 0; b < 4; ++b) {
                // Three in eight rows are solid, three are clear and two are mixed. Multiplying by
                // 0x11 puts the same colour in both nibbles, for example 7 becomes 0x77; each byte
                // draws its own colour, so a solid row may have up to four.
                const uint8_t v = kind < 3   ? uint8_t(0x11 * (1 + rng.next() % 15))
                                  : kind < 6 ? 0
                                             : uint8_t(rng.pixel() << 4 | rng.pixel());
                m->bus.write8(kPat + o + b, v);
            }
        }
    }
    // Map entries: random pattern, block and flips; the spare bits 13-12 set at random too.
    for (uint32_t o = 0x4000; o < 0x8000; o += 2) m->bus.write16(kPat + o, uint16_t(rng.next()));
    ctrl8(kBgCtl + 1, sc.bg_low);
    const uint32_t regs[4] = {kBg0X, kBg0Y, kBg1X, kBg1Y};
    for (int i = 0; i < 4; ++i) {
        ctrl16(regs[i], uint16_t(~sc.scroll[i]));
        ctrl16(regs[i], sc.scroll[i]);
    }
    // Comes after the resolution write, which recomputes both offsets and would undo these values.
    sp().sprite_offset_x = sc.offset_x;
    sp().sprite_offset_y = sc.offset_y;
    if (sc.sprites) {
        // The 32 extra rasters let top rows range from 16 above the first raster to 15 below the
        // last, so sprites cut off at either end occur.
        const uint32_t span = sc.last_raster - sc.first_raster + 32;
        for (int pass = 0; pass < 2; ++pass) {  // the first placement is moved away again
            for (int s = 0; s < 128; ++s) {
                // Odd-numbered sprites keep their first position and even ones get a second, so
                // stale data from an earlier position would show as a mismatch.
                if (pass == 1 && (s & 1)) continue;
                // One draw supplies two independent choices: bits 3-0 give one sprite in sixteen a
                // fully random X, and bits 5-4 give one in four the extra high Y bits. Other
                // sprites start between 16 pixels left of the screen and a little beyond its right
                // edge.
                const uint32_t r = rng.next();
                const uint16_t x = (r & 15) == 0 ? uint16_t(rng.next())
                                                 : uint16_t(int64_t(rng.next() % (sc.width + 40)) - sc.offset_x);
                const uint16_t y = uint16_t((int64_t(sc.first_raster + rng.next() % span) - sc.offset_y) |
                                            ((r & 0x30) == 0 ? 0xFC00 : 0));  // high bits are ignored
                // The low two bits give a random level; the remaining bits are filled with noise
                // that must have no effect.
                set_sprite(s, x, y, uint16_t(rng.next()), uint16_t(rng.next() % 4 | (rng.next() & 0xFFFC)));
            }
        }
    }
    // Built only now because it copies memory, registers and offsets at this point.
    const Reference ref(*m, std::min<uint32_t>(sc.width, Sprite::kMaxLineWidth));
    const int width = int(std::min<uint32_t>(sc.width, Sprite::kMaxLineWidth));
    int total_bad = 0;
    std::string first;
    for (uint32_t r = sc.first_raster; r <= sc.last_raster; ++r) {
        std::string here;
        const int bad = compare(ref, r, width, here);
        // Only the first mismatch of the scene is described, while the total counts them all.
        if (bad && total_bad == 0) first = here;
        total_bad += bad;
    }
    EXPECT_EQ(total_bad, 0) << first;
}

// Widths 264 and 260 end in the middle of a tile in their modes, 16.5 and 32.5 tiles, so the last
// tile of the line is cut.
const Scene kScenes[] = {
    {"Tiles8BothBgs", 0x00, 0x19, {3, 5, 100, 300}, 0, 0, 256, 1, 0, 300, true, false},
    {"Tiles16BothBgs", 0x01, 0x0B, {5, 1000, 517, 33}, 0, 0, 512, 2, 0, 520, true, false},
    {"SpritesOnlyWithOffsets", 0x01, 0x00, {0, 0, 0, 0}, -40, 7, 768, 3, 0, 540, true, false},
    {"Tiles8WithOffsetsAndWrap", 0x10, 0x39, {0x1FF, 0x1FF, 0, 0x123}, 13, -9, 320, 4, 0, 300, true, false},
    {"Tiles16NarrowWidth", 0x02, 0x01, {15, 7, 0, 0}, 0, 0, 264, 5, 0, 40, true, false},
    {"Tiles8NarrowWidth", 0x00, 0x08, {0, 0, 7, 2}, 0, 0, 260, 6, 0, 40, true, false},
    {"BgOnlyBothMapsAt0x6000", 0x03, 0x3B, {700, 20, 999, 1023}, 0, 0, 512, 7, 0, 520, false, true},
    {"WidestCrtcLine", 0x01, 0x09, {1, 2, 3, 4}, 900, 0, 1024, 8, 0, 60, true, false},
    {"DoubledRasters", 0x15, 0x09, {9, 9, 9, 9}, -24, 40, 512, 9, 0, 1100, true, false},
    {"PastTheBuffers", 0x01, 0x09, {300, 900, 11, 600}, -3000, 1500, 100000, 10, 2000, 2100, true, false},
    {"Tiles16WholeRows", 0x01, 0x19, {21, 3, 400, 77}, 0, 0, 512, 11, 0, 300, true, true},
    {"Tiles8WholeRows", 0x00, 0x0B, {5, 250, 66, 9}, -8, 3, 256, 12, 0, 280, true, true},
};

// The scene names become part of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sprite, SpriteSceneTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return info.param.name; });

// ---- Buffer bounds ----------------------------------------------------------------

TEST_F(SpriteTest, NeverWritesOutsideTheLineBuffers) {
    // Whatever lies next to sprite_line and layer_flags in the compositor must survive.
    struct Case {
        uint8_t res;
        uint32_t width;
        int32_t offset_x, offset_y;
        uint32_t raster;
    };
    const Case cases[] = {
        // clang-format off
        {0x01, 100000, 0, 0, 0},           {0x00, 100000, 0, 0, 0},          {0x01, 0xFFFFFFFF, 65535, 0, 16},
        {0x00, 0xFFFFFFFF, -65535, 70000, 1}, {0x01, 1024, 1007, -1000, 1023}, {0x00, 0, 7, 0, 0},
        {0x01, 0, 15, 0, 0},               {0x00, 1569, -1, -1, 0xFFFFFFFF}, {0x01, 1553, 1008, 0, 5000},
        // clang-format on
    };
    offsets_zero();
    pattern16(1, [](unsigned, unsigned) { return 4u; });
    pattern8(1, [](unsigned, unsigned) { return 4u; });
    // Every map entry points to opaque pattern 1, so both layers try to fill the whole line in
    // either tile mode.
    for (uint32_t o = 0x4000; o < 0x8000; o += 2) m->bus.write16(kPat + o, attr(1, 1));
    ctrl8(kBgCtl + 1, 0x19);
    Lcg rng{77};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " raster " << c.raster);
        resolution(c.res);
        ctrl16(kBg0X, uint16_t(rng.next()));
        ctrl16(kBg1X, uint16_t(rng.next()));
        m->crtc.screen_width = c.width;
        for (int s = 0; s < 128; ++s) {
            // Every sprite on the raster, left edges spread over the whole 10-bit range.
            const uint16_t y = uint16_t(int64_t(c.raster & 0x3FF) - c.offset_y + 16 - (s & 15));
            // Steps of 8 place the odd sprites along the line; the even ones start at 1008 and
            // wrap in 10 bits, so sprite 2 comes to 0. Subtracting the offset here cancels the one
            // the controller adds.
            set_sprite(s, uint16_t(int64_t(s * 8) - c.offset_x + (s & 1 ? 0 : 0x3F0)), y, attr(1, 2), 3);
        }
        // Set after the resolution write for the same reason as in the scenes: that write would
        // recompute them.
        sp().sprite_offset_x = c.offset_x;
        sp().sprite_offset_y = c.offset_y;
        auto& bb = comp().back_buffer;
        // Marks the last 64 entries of the back buffer, so a stray write there changes a known
        // value.
        std::fill(bb.end() - 64, bb.end(), uint16_t(0xBEEF));
        // Copies the switches as raw bytes, because a stray write could leave a bool holding
        // something other than 0 or 1, and reading that as a bool has no defined result.
        auto switch_bytes = [&](uint8_t* out) {
            std::memcpy(&out[0], &comp().text_layer_on, 1);
            std::memcpy(&out[1], &comp().graphic_layer_on, 1);
            std::memcpy(&out[2], &comp().sprite_layer_on, 1);
        };
        uint8_t before[3];
        switch_bytes(before);
        // Called directly instead of through build(), so nothing else runs between the two copies
        // of the switches.
        sp().build_line(c.raster);
        for (auto it = bb.end() - 64; it != bb.end(); ++it) ASSERT_EQ(*it, 0xBEEF);
        uint8_t after[3];
        switch_bytes(after);
        EXPECT_EQ(std::memcmp(before, after, 3), 0);
    }
}

// ---- Reset ------------------------------------------------------------------------

TEST_F(SpriteTest, ResetClearsEverything) {
    Lcg rng{99};
    // The OR masks make every byte non-zero, and for patterns both pixels too, so a byte that
    // reset misses cannot already be 0. In the BG control byte 0x0B also turns both layers on.
    for (uint32_t a = 0; a < 0x400; ++a) m->bus.write8(kSpr + a, uint8_t(rng.next() | 1));
    for (uint32_t a = 0; a < 0x8000; ++a) m->bus.write8(kPat + a, uint8_t(rng.next() | 0x11));
    for (uint32_t a = 0; a < 18; ++a) m->bus.write8(kCtrl + a, uint8_t(rng.next() | 0x0B));
    comp().sprite_line.fill(0x1234);
    // A start value of 3 makes the expected offset -56, which shows that reset recomputes it from
    // the CRTC instead of just storing 0.
    m->crtc.h_disp_start = 3;
    m->crtc.v_disp_start = 0;
    sp().reset();
    for (uint32_t a = 0; a < 0x400; ++a) ASSERT_EQ(m->bus.read8(kSpr + a), 0);
    for (uint32_t a = 0; a < 0x8000; ++a) ASSERT_EQ(m->bus.read8(kPat + a), 0);
    for (uint32_t a = 0; a < 18; ++a) ASSERT_EQ(m->bus.read8(kCtrl + a), 0);
    EXPECT_TRUE(std::all_of(sp().pattern16().begin(), sp().pattern16().end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(sp().pattern8().begin(), sp().pattern8().end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(comp().sprite_line.begin(), comp().sprite_line.end(), [](uint16_t v) { return v == 0; }));
    EXPECT_EQ(sp().pattern_limit, 0x8000u);
    EXPECT_FALSE(sp().bg_on(0));
    EXPECT_FALSE(sp().bg_on(1));
    EXPECT_EQ(sp().bg_tile_size, 8u);
    EXPECT_EQ(sp().bg_scroll_x[0], 0u);
    EXPECT_EQ(sp().bg_scroll_y[1], 0u);
    // The zeroed display registers went through the write path.
    EXPECT_EQ(sp().sprite_offset_x, (0 - 3) * 8 - 32);
    EXPECT_EQ(sp().sprite_offset_y, 0);
    // No sprite is shown any more, and every sprite is back at Y = 0.
    m->bus.write16(kSpr + 6, 3);  // sprite 0 at level 3: rows above raster 0
    // Offset 16 puts X 0 at screen x 0, so the sprite is kept off the screen by its Y alone: Y 0
    // places its rows on rasters -16 to -1.
    sp().sprite_offset_x = 16;
    pattern16(0, [](unsigned, unsigned) { return 1u; });
    for (uint32_t r = 0; r < 600; ++r) {
        build(r);
        for (int x = 0; x < 256; ++x) ASSERT_EQ(line(x), 0) << r << " " << x;
    }
    // Moves the top row from -16 to raster 0. Seeing the sprite now proves that the blank rasters
    // above came from its position and not from a missing pattern or level.
    sp().sprite_offset_y = 16;  // now rasters 0-15 show it
    build(0);
    EXPECT_EQ(line(0), pal_colour(1));
}

}  // namespace
}  // namespace mivoda
