// Text VRAM: plane writes through the simultaneous and bit-mask modes, the pixel
// cache, dirty lines and the block rebuild used by the raster copy.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// Drives the text planes through guest bus accesses and compares three views of the same data: the
// plane bytes read back, the cache with one byte per pixel, and the compositor's dirty-line flags.
// A test puts R21 and R23 straight into the CRTC's register bytes, performs the write, then lets
// stale_pixels() or dirty_lines() judge the outcome. Seeding needs R21 at zero, and the dirty
// flags must be cleared after it, or the setup itself would show up in the result. Code that goes
// round the bus through store() sees even and odd bytes trade places.
constexpr uint32_t kBase = 0xE00000;
constexpr uint32_t kPlane = 0x20000;

class TvramTest : public test::MachineTest {
protected:
    void SetUp() override {
        m->crtc.reset();
        m->tvram.reset();
        // The TVRAM reset marks all 1024 lines dirty, so the flags are cleared last to give each
        // test an empty starting set.
        m->compositor.line_dirty.fill(0);
    }

    // The access-mode registers, as the CRTC stores them (bus order).
    void set_r21(uint16_t v) {
        m->crtc.crtc_regs[0x2A] = uint8_t(v >> 8);
        m->crtc.crtc_regs[0x2B] = uint8_t(v);
    }
    void set_r23(uint16_t v) {
        m->crtc.crtc_regs[0x2E] = uint8_t(v >> 8);
        m->crtc.crtc_regs[0x2F] = uint8_t(v);
    }

    // Pixel (x, y) worked out from the planes as the guest reads them.
    uint8_t pixel_from_planes(uint32_t x, uint32_t y) {
        uint8_t v = 0;
        for (uint32_t p = 0; p < 4; ++p) {
            const uint8_t b = m->bus.read8(kBase + p * kPlane + y * 128 + x / 8);
            if (b & (0x80 >> (x % 8))) v = uint8_t(v | 1 << p);
        }
        return v;
    }
    // Number of pixels of rows [first, first + count) whose cache disagrees with the planes.
    int stale_pixels(uint32_t first, uint32_t count) {
        int wrong = 0;
        for (uint32_t y = first; y < first + count; ++y) {
            for (uint32_t x = 0; x < 1024; ++x) {
                // The counter rises only on a mismatch, and only the first five are printed, so a
                // broken row gives a readable log while the return value still counts them all.
                if (m->tvram.text_pixels[y * 1024 + x] != pixel_from_planes(x, y) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " cache " << int(m->tvram.text_pixels[y * 1024 + x])
                                  << " planes " << int(pixel_from_planes(x, y));
                }
            }
        }
        return wrong;
    }
    std::set<uint32_t> dirty_lines() const {
        std::set<uint32_t> lines;
        for (uint32_t n = 0; n < 1024; ++n) {
            if (m->compositor.line_dirty[n]) lines.insert(n);
        }
        return lines;
    }
};

// Entry [p][b] expands one plane byte into eight pixel bytes. Copying it out with memcpy checks
// memory order rather than an integer value: for p = 1 and b = 0x81 the bytes are 2, 0, 0, 0, 0,
// 0, 0, 2.
TEST_F(TvramTest, PlaneExpandTable) {
    int wrong = 0;
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t bytes[8];
            std::memcpy(bytes, &m->tvram.plane_expand[p][b], 8);
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t expected = ((b >> (7 - i)) & 1) ? uint8_t(1 << p) : 0;
                if (bytes[i] != expected && ++wrong <= 5) ADD_FAILURE() << p << " " << b << " " << i;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TvramTest, WritesThroughTheAccessModes) {
    struct Case {
        const char* what;
        uint16_t r21, r23;
        std::array<uint8_t, 4> before;  // the position's byte in planes 0-3
        uint32_t address;               // any plane's copy of the position
        uint8_t value;
        std::array<uint8_t, 4> after;
    };
    // In R21, 0x100 turns on simultaneous writing to the planes picked by bits 4-7, and the
    // address then gives only the position: 0x0130 through a plane 2 address changes planes 0 and
    // 1 and leaves plane 2 alone. 0x200 turns on the mask, where a set R23 bit keeps the old bit.
    // With mask 0xAA, old byte 0x0F and value 0x55, the result is 0x0A | 0x55 = 0x5F.
    const Case cases[] = {
        {"plain even", 0x0000, 0x0000, {0, 0, 0, 0}, 0xE00000, 0xA5, {0xA5, 0, 0, 0}},
        {"plain odd, plane 3", 0x0000, 0xFFFF, {1, 2, 3, 4}, 0xE60001, 0x3C, {1, 2, 3, 0x3C}},
        {"two planes, plane-2 address", 0x0130, 0x0000, {0, 0, 0x0F, 0x0F}, 0xE40000, 0xFF, {0xFF, 0xFF, 0x0F, 0x0F}},
        {"all planes", 0x01F0, 0x0000, {1, 2, 3, 4}, 0xE2007F, 0x81, {0x81, 0x81, 0x81, 0x81}},
        {"planes 1 and 3", 0x01A0, 0x0000, {1, 2, 3, 4}, 0xE00100, 0x66, {1, 0x66, 3, 0x66}},
        {"simultaneous, no plane", 0x010F, 0x0000, {1, 2, 3, 4}, 0xE00000, 0x99, {1, 2, 3, 4}},
        {"plane bits without simultaneous", 0x00F0, 0x0000, {1, 2, 3, 4}, 0xE20000, 0x99, {1, 0x99, 3, 4}},
        {"mask, even address", 0x0200, 0xF0F0, {0xFF, 0, 0, 0}, 0xE00000, 0x00, {0xF0, 0, 0, 0}},
        {"mask, odd address uses the low byte", 0x0200, 0x0F33, {0, 0xFF, 0, 0}, 0xE20001, 0x00, {0, 0x33, 0, 0}},
        {"mask off ignores R23", 0x0000, 0xFFFF, {0xFF, 0, 0, 0}, 0xE00000, 0x12, {0x12, 0, 0, 0}},
        {"mask and simultaneous", 0x03F0, 0xAA00, {0x00, 0xFF, 0x0F, 0xF0}, 0xE00FF0, 0x55, {0x55, 0xFF, 0x5F, 0xF5}},
        {"full mask keeps everything", 0x0200, 0xFFFF, {0x3C, 0, 0, 0}, 0xE1FFFF, 0xC3, {0x3C, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->tvram.reset();
        // Dropping the plane bits leaves the offset shared by all four planes: 0xE60001 becomes 1.
        const uint32_t position = (c.address - kBase) & (kPlane - 1);
        // The four seed bytes differ, so they must go in with both modes off; simultaneous writing
        // would spread one byte over several planes and the mask would hold bits back.
        set_r21(0);
        for (uint32_t p = 0; p < 4; ++p) m->bus.write8(kBase + p * kPlane + position, c.before[p]);
        set_r21(c.r21);
        set_r23(c.r23);
        m->bus.write8(c.address, c.value);
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(m->bus.read8(kBase + p * kPlane + position), c.after[p]) << "plane " << p;
        }
        // Nothing else in the planes moved.
        int others = 0;
        for (uint32_t o = 0; o < Tvram::kSize; ++o) {
            // The plane bits are masked off so that the position is skipped in all four planes.
            // The store swaps the bytes of each word, hence the ^ 1: guest offset 0 sits at store
            // index 1.
            others += ((o & (kPlane - 1)) != (position ^ 1)) && m->tvram.text_planes[o] != 0;
        }
        EXPECT_EQ(others, 0);
        const uint32_t y = position / 128;
        EXPECT_EQ(stale_pixels(y, 1), 0);
    }
}

// The address lies in plane 2, yet the pixels must become 3, from planes 0 and 1. Pixels 8-15 show
// that the fill stops at the end of the byte.
TEST_F(TvramTest, SimultaneousWriteFillsTheCache) {
    set_r21(0x0130);
    m->bus.write8(0xE40000, 0xFF);
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(m->tvram.text_pixels[x], x < 8 ? 3 : 0) << x;
}

// Every byte column of a row lands on its own eight pixels.
TEST_F(TvramTest, WholeRowsOfEveryPlane) {
    const uint32_t rows[] = {0, 1, 511, 1023};
    uint32_t seed = 12345;
    for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t y : rows) {
            // Word writes cover both byte lanes of each column. The rows are checked only after
            // all planes are filled, so each cached pixel has to combine four independent bits.
            for (uint32_t k = 0; k < 128; k += 2) {
                seed = seed * 1103515245 + 12345;
                m->bus.write16(kBase + p * kPlane + y * 128 + k, uint16_t(seed >> 8));
            }
        }
    }
    for (uint32_t y : rows) EXPECT_EQ(stale_pixels(y, 1), 0) << "row " << y;
}

TEST_F(TvramTest, ReadsIgnoreTheAccessModes) {
    for (uint32_t p = 0; p < 4; ++p) m->bus.write8(kBase + p * kPlane + 0x10, uint8_t(0x11 * (p + 1)));
    set_r21(0x03F0);
    set_r23(0xFFFF);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(m->bus.read8(kBase + p * kPlane + 0x10), 0x11 * (p + 1)) << p;
    }
    // Plane 1 holds 0x22 at offset 0x10 and nothing at 0x11. The even byte is the high half of the
    // word, which gives 0x2200.
    EXPECT_EQ(m->bus.read16(0xE20010), 0x2200);
}

TEST_F(TvramTest, DirtyLines) {
    struct Case {
        const char* what;
        uint32_t scroll_y;
        uint16_t r21, r23;
        uint8_t before;  // every plane's byte at the address's position
        uint32_t address;
        uint8_t value;
        std::set<uint32_t> lines;
    };
    // The flag index is the raster line, (row - scroll) modulo 1024: row 10 with scroll 20 gives
    // -10, so 1014, and row 5 with scroll 1000 gives 29. What counts is whether a stored byte
    // changes, so a fully masked write marks nothing even though its value differs.
    const Case cases[] = {
        {"raster line 10, scroll 20", 20, 0x0000, 0, 0x00, 0xE00000 + 10 * 128, 0x01, {1014}},
        {"plane 3, last line", 0, 0x0000, 0, 0x00, 0xE60000 + 1023 * 128 + 5, 0x80, {1023}},
        {"scroll past the line", 1000, 0x0000, 0, 0x00, 0xE20000 + 5 * 128, 0xFF, {29}},
        {"unchanged byte", 0, 0x0000, 0, 0x5A, 0xE00003, 0x5A, {}},
        {"two planes, one line", 3, 0x0130, 0, 0x00, 0xE00000 + 7 * 128, 0xFF, {4}},
        {"fully masked", 0, 0x0200, 0xFFFF, 0x00, 0xE00000, 0xFF, {}},
        {"simultaneous, nothing changes", 0, 0x01F0, 0, 0x42, 0xE00000 + 2 * 128, 0x42, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->tvram.reset();
        set_r21(0);
        set_r23(0);
        const uint32_t position = (c.address - kBase) & (kPlane - 1);
        for (uint32_t p = 0; p < 4; ++p) m->bus.write8(kBase + p * kPlane + position, c.before);
        m->crtc.text_scroll_y = c.scroll_y;
        set_r21(c.r21);
        set_r23(c.r23);
        // The reset and the seed writes above have marked lines of their own; clearing here leaves
        // only the marks of the write under test.
        m->compositor.line_dirty.fill(0);
        m->bus.write8(c.address, c.value);
        EXPECT_EQ(dirty_lines(), c.lines);
    }
}

// A write of the stored value marks nothing but still refreshes the position's pixels.
TEST_F(TvramTest, UnchangedWriteRefreshesTheCache) {
    m->bus.write8(0xE00021, 0xF0);
    // Index 0x20 in the store is guest offset 0x21 because of the byte swap, so this lands under
    // the same eight pixels as the plane 0 byte. Plane 0 then gives colour 1 to the left four
    // pixels and plane 1 gives colour 2 to the right four.
    m->tvram.store()[kPlane + 0x20] = 0x0F;  // plane 1 behind the cache's back
    m->compositor.line_dirty.fill(0);
    m->bus.write8(0xE00021, 0xF0);
    EXPECT_TRUE(dirty_lines().empty());
    EXPECT_EQ(stale_pixels(0, 1), 0);
    EXPECT_EQ(m->tvram.text_pixels[0x21 * 8], 1);
    EXPECT_EQ(m->tvram.text_pixels[0x21 * 8 + 7], 2);
}

TEST_F(TvramTest, BlockRebuild) {
    struct Case {
        uint32_t block;      // as given
        uint32_t effective;  // the block of the 256 a plane has
    };
    // A block is 512 bytes, or four rows, so a plane has 0x20000 / 512 = 256 of them and the
    // number wraps: 259 acts as 3.
    const Case cases[] = {{0, 0}, {1, 1}, {128, 128}, {255, 255}, {259, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        m->tvram.reset();
        // Fill three blocks of every plane behind the cache, as the raster copy does.
        uint32_t seed = c.block + 1;
        for (uint32_t p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < 512 * 3; ++i) {
                // Starts one block before the target and wraps inside the plane; for block 0 the
                // first offset is 0x1FE00, which is block 255.
                const uint32_t offset = (c.effective * 512 + i + (kPlane - 512)) & (kPlane - 1);
                seed = seed * 1103515245 + 12345;
                // The | 1 keeps each byte nonzero, so a neighbouring row rebuilt by mistake would
                // show nonzero pixels and fail the check below.
                m->tvram.store()[p * kPlane + offset] = uint8_t(seed >> 16) | 1;
            }
        }
        m->tvram.rebuild_text_cache_block(c.block);
        EXPECT_EQ(stale_pixels(c.effective * 4, 4), 0);
        // Only the block's four rows were rebuilt: its neighbours keep the old (empty) cache.
        const uint32_t above = (c.effective * 4 + 1023) & 1023;
        const uint32_t below = (c.effective * 4 + 4) & 1023;
        for (uint32_t y : {above, below}) {
            for (uint32_t x = 0; x < 1024; ++x) ASSERT_EQ(m->tvram.text_pixels[y * 1024 + x], 0) << x << "," << y;
        }
    }
}

TEST_F(TvramTest, ResetClearsAndMarksEverything) {
    set_r21(0x01F0);
    // The odd step of 0x1FF alternates between even and odd addresses while it walks the whole
    // plane, and R21 repeats each byte in all four planes.
    for (uint32_t a = 0xE00000; a < 0xE20000; a += 0x1FF) m->bus.write8(a, 0xFF);
    // Removes the marks left by the writes, so the 1024 lines counted at the end can only come
    // from the reset.
    m->compositor.line_dirty.fill(0);
    m->tvram.reset();
    int planes = 0, pixels = 0;
    for (uint8_t b : m->tvram.text_planes) planes += b != 0;
    for (uint8_t b : m->tvram.text_pixels) pixels += b != 0;
    EXPECT_EQ(planes, 0);
    EXPECT_EQ(pixels, 0);
    EXPECT_EQ(dirty_lines().size(), 1024u);
}

// The store handed to instruction fetch holds bus words as native words.
TEST_F(TvramTest, StoreIsByteSwapped) {
    m->bus.write16(0xE12344, 0x4E71);
    uint16_t word;
    // Copying two bytes into a host word must give the bus value without a swap, which is what
    // lets a reader take whole words straight from the store.
    std::memcpy(&word, m->tvram.store() + 0x12344, 2);
    EXPECT_EQ(word, 0x4E71);
}

}  // namespace
}  // namespace mivoda
