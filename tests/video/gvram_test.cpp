// Graphic VRAM: reads and writes in every memory layout, direct writes, dirty lines
// with each page's scroll, and the regions a layout does not cover.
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

// Bus offsets from here run to 0x1FFFFF, four blocks of 0x80000 bytes. The store behind them is
// one block in size, 512 rows of 512 words, so each layout decides how the blocks share or miss
// those words.
constexpr uint32_t kBase = 0xC00000;
constexpr uint32_t kWords = 512 * 512;

// R20 high byte values.
constexpr uint8_t k16 = 0x00, k256 = 0x01, k256b = 0x02, k64k = 0x03, k1024 = 0x04, kDirect = 0x08;

// The guest's view of the store, written from the layout descriptions: a pixel at
// its (x, y) of its page, with no shortcuts shared with the device.
class Model {
public:
    // Starts all zero, matching the device after a reset. A test that begins with other contents
    // must fill both stores itself.
    explicit Model(uint8_t mode) : words(kWords, 0), mode_(mode) {}

    // Reads follow the low mode bits even when kDirect is set, since layout() never looks at that
    // bit.
    uint8_t read(uint32_t address) const {
        const uint32_t off = address - kBase;
        const bool odd = off & 1;
        switch (layout()) {
        case Layout::k16: {
            if (!odd) return 0;
            // Each 0x80000 block is one page and owns one nibble of every word. 0xC80001 gives
            // page 1, index 0, so a word of 0x00A5 reads as 0xA.
            const uint32_t page = off / 0x80000, index = (off % 0x80000) / 2;
            return uint8_t((words[index] >> (4 * page)) & 0xF);
        }
        case Layout::k256: {
            const uint32_t page = off / 0x80000, index = (off % 0x80000) / 2;
            if (!odd || page >= 2) return 0;
            return uint8_t(words[index] >> (8 * page));
        }
        case Layout::k64k:
            if (off >= 0x80000) return 0;
            return uint8_t(odd ? words[off / 2] : words[off / 2] >> 8);
        case Layout::k1024: {
            if (!odd) return 0;
            const Pixel p = pixel(off);
            return uint8_t((words[p.word] >> p.shift) & 0xF);
        }
        }
        return 0;
    }

    // Applies a write; returns the display lines it marks.
    std::set<uint32_t> write(uint32_t address, uint8_t v, const std::array<uint32_t, 4>& sy) {
        const uint32_t off = address - kBase;
        const bool odd = off & 1;
        // Tested before the layout because a direct write ignores it. The four blocks fold onto
        // the same store, so 0xC80001 becomes offset 1, the low byte of word 0, and no line is
        // marked.
        if (mode_ & kDirect) {
            set_byte(off % 0x80000, v);
            return {};
        }
        switch (layout()) {
        case Layout::k16: {
            if (!odd) return {};
            const uint32_t page = off / 0x80000, index = (off % 0x80000) / 2;
            set_bits(index, 4 * page, 0xF, v);
            // Display line is row minus scroll, modulo 512. Adding 512 first keeps the unsigned
            // subtraction from going below zero: row 10 with scroll 20 gives 502.
            return {(index / 512 + 512 - sy[page] % 512) % 512};
        }
        case Layout::k256: {
            const uint32_t page = off / 0x80000, index = (off % 0x80000) / 2;
            // The page check also guards the scroll lookup below: page 2 would index sy[4], past
            // the end of the array.
            if (!odd || page >= 2) return {};
            set_bits(index, 8 * page, 0xFF, v);
            const uint32_t row = index / 512;
            return {(row + 512 - sy[2 * page] % 512) % 512, (row + 512 - sy[2 * page + 1] % 512) % 512};
        }
        case Layout::k64k:
            if (off >= 0x80000) return {};
            set_byte(off, v);
            return {(off / 1024 + 512 - sy[0] % 512) % 512};
        case Layout::k1024: {
            if (!odd) return {};
            const Pixel p = pixel(off);
            set_bits(p.word, p.shift, 0xF, v);
            return {(p.y + 1024 - sy[0] % 1024) % 1024};
        }
        }
        return {};
    }

    // Row-major, indexed row * 512 + column like gr_vram, and public so tests can seed it and
    // compare it word for word.
    std::vector<uint16_t> words;

private:
    enum class Layout { k16, k256, k64k, k1024 };
    // Where a 1024 x 1024 pixel lives: word index and bit position of its nibble. y stays unfolded
    // because the dirty line needs all ten bits.
    struct Pixel {
        uint32_t word, shift, y;
    };
    Layout layout() const {
        // Bit 2 matters only when the low two bits are zero. Mode 5 is still 256 colours and mode
        // 7 still 65536 colours.
        switch (mode_ & 3) {
        case 0: return (mode_ & 4) ? Layout::k1024 : Layout::k16;
        case 3: return Layout::k64k;
        default: return Layout::k256;
        }
    }
    // Bus byte pairs are the 1024 x 1024 pixels, row-major.
    static Pixel pixel(uint32_t off) {
        // The four 512 x 512 quadrants are stacked as nibbles of the same words. Pixel (600, 700)
        // folds to column 88, row 188, and its quadrant is 2 * 1 + 1 = 3, so the shift is 12.
        const uint32_t index = off / 2, x = index % 1024, y = index / 1024;
        return Pixel{(y % 512) * 512 + x % 512, 4 * (2 * (y / 512) + x / 512), y};
    }
    // Byte `off` of the 65536-colour bus image: even offsets are a word's high byte.
    void set_byte(uint32_t off, uint8_t v) { set_bits(off / 2, (off & 1) ? 0 : 8, 0xFF, v); }
    void set_bits(uint32_t index, uint32_t shift, uint32_t mask, uint8_t v) {
        // Clears the field, then inserts the masked value, leaving the word's other bits alone.
        // Masking v drops excess bits: 0xF7 written to a nibble stores 7.
        words[index] = uint16_t((words[index] & ~(mask << shift)) | ((v & mask) << shift));
    }

    uint8_t mode_;
};

class GvramTest : public test::MachineTest {
protected:
    void SetUp() override {
        m->crtc.reset();
        m->gvram.reset();
        // Cleared last, so the flags start at zero whatever the two resets did to them.
        m->compositor.line_dirty.fill(0);
    }
    // Pokes the register array directly, with no bus write. Byte 0x28 is 2 * 20, the high half of
    // R20.
    void set_mode(uint8_t r20_high) { m->crtc.crtc_regs[0x28] = r20_high; }
    void set_scroll_y(const std::array<uint32_t, 4>& sy) { m->crtc.gr_scroll_y = sy; }
    // Reads and clears in one go, so each call reports only what was marked since the last one.
    // Tests also call it and drop the result just to start from no marks.
    std::set<uint32_t> take_dirty_lines() {
        std::set<uint32_t> lines;
        for (uint32_t n = 0; n < 1024; ++n) {
            if (m->compositor.line_dirty[n]) lines.insert(n);
        }
        m->compositor.line_dirty.fill(0);
        return lines;
    }
    uint16_t word(uint32_t row, uint32_t column) const { return m->gvram.gr_vram[row * 512 + column]; }
};

// Worked examples, run in order within each layout from a cleared store.
TEST_F(GvramTest, WorkedExamples) {
    struct Step {
        bool write;  // else a read
        uint32_t address;
        uint8_t value;  // written, or expected
    };
    // After the steps, the word at (row, column) must equal `word` and the rest of the store must
    // be zero, so a case may leave only one word non-zero.
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<Step> steps;
        uint32_t row, column;
        uint16_t word;
    };
    // The expected words can be traced by hand. For 0xDFFFFE in direct mode, the offset 0x1FFFFE
    // folds to 0x7FFFE, word 0x3FFFF, which is (511, 511); the even address selects the high byte,
    // giving 0x7700.
    const Case cases[] = {
        // clang-format off
        {"16 colours", k16,
         {{true, 0xC00001, 0x05}, {true, 0xC80001, 0x0A}, {false, 0xC00001, 0x05}, {false, 0xC80001, 0x0A},
          {false, 0xC00000, 0x00}},
         0, 0, 0x00A5},
        {"16 colours, pages 2 and 3, high bits dropped", k16,
         {{true, 0xD00003, 0xF7}, {true, 0xD80003, 0x1C}, {false, 0xD00003, 0x07}, {false, 0xD80003, 0x0C}},
         0, 1, 0xC700},
        {"256 colours", k256,
         {{true, 0xC00001, 0x12}, {true, 0xC80001, 0x34}, {false, 0xD00001, 0x00}, {false, 0xC00001, 0x12},
          {false, 0xC80001, 0x34}},
         0, 0, 0x3412},
        {"256 colours, mode 2", k256b, {{true, 0xC803FF, 0x9A}, {false, 0xC803FF, 0x9A}}, 0, 511, 0x9A00},
        {"65536 colours", k64k,
         {{true, 0xC00000, 0x12}, {true, 0xC00001, 0x34}, {true, 0xC80000, 0x56}, {false, 0xC80000, 0x00},
          {false, 0xC00000, 0x12}},
         0, 0, 0x1234},
        {"1024 x 1024, pixel (600, 700)", k1024,
         {{true, kBase + (700 * 1024 + 600) * 2 + 1, 0x0E}, {false, kBase + (700 * 1024 + 600) * 2 + 1, 0x0E},
          {false, kBase + (700 * 1024 + 600) * 2, 0x00}},
         188, 88, 0xE000},
        {"direct write lands in the 65536-colour layout", kDirect | k16,
         {{true, 0xC80001, 0x5A}, {false, 0xC00001, 0x0A}}, 0, 0, 0x005A},
        // clang-format on
        {"direct write, even byte, top of the range", kDirect | k256, {{true, 0xDFFFFE, 0x77}}, 511, 511, 0x7700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed for each case, since leftovers from the previous one would be counted as stray
        // words below.
        m->gvram.reset();
        set_mode(c.mode);
        for (const Step& s : c.steps) {
            if (s.write) {
                m->bus.write8(s.address, s.value);
            } else {
                EXPECT_EQ(m->bus.read8(s.address), s.value) << std::hex << s.address;
            }
        }
        EXPECT_EQ(word(c.row, c.column), c.word);
        int others = 0;
        // Adds one for each non-zero word other than the target, which catches a write that also
        // lands elsewhere.
        for (uint32_t i = 0; i < kWords; ++i) others += i != c.row * 512 + c.column && m->gvram.gr_vram[i] != 0;
        EXPECT_EQ(others, 0);
    }
}

TEST_F(GvramTest, WordWriteIn65536Colours) {
    set_mode(k64k);
    m->bus.write16(0xC00000, 0x1234);
    EXPECT_EQ(word(0, 0), 0x1234);
    EXPECT_EQ(m->bus.read16(0xC00000), 0x1234);
    // The second block is not covered in this layout. The write must neither read back nor fold
    // onto word 0, which the last check confirms.
    m->bus.write16(0xC80000, 0x5678);
    EXPECT_EQ(m->bus.read16(0xC80000), 0);
    EXPECT_EQ(m->bus.read16(0xC00000), 0x1234);
}

TEST_F(GvramTest, DirtyLinesOfEachLayout) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::array<uint32_t, 4> scroll_y;
        uint32_t address;
        std::set<uint32_t> lines;
    };
    // Expected lines are worked out by hand as row minus scroll with wrap, independently of Model.
    // In the 1024 layout, row 10 with scroll 900 gives 10 - 900 + 1024 = 134.
    const Case cases[] = {
        {"page 2 row 10, scroll 4", k16, {0, 0, 4, 0}, 0xD00000 + 10 * 1024 + 1, {6}},
        {"page 0 wraps at 512", k16, {20, 0, 0, 0}, 0xC00000 + 10 * 1024 + 1, {502}},
        {"256 colours page 1 uses scrolls 2 and 3", k256, {1, 2, 3, 5}, 0xC80000 + 8 * 1024 + 1, {5, 3}},
        {"65536 colours", k64k, {7, 0, 0, 0}, 0xC00000 + 3 * 1024, {508}},
        {"1024 layout, line 700", k1024, {100, 0, 0, 0}, kBase + (700 * 1024 + 600) * 2 + 1, {600}},
        {"1024 layout wraps at 1024", k1024, {900, 0, 0, 0}, kBase + (10 * 1024) * 2 + 1, {134}},
        {"direct write marks nothing", kDirect | k64k, {0, 0, 0, 0}, 0xC00001, {}},
        {"even address in 16 colours", k16, {0, 0, 0, 0}, 0xC00000, {}},
        {"upper half in 256 colours", k256, {0, 0, 0, 0}, 0xD00001, {}},
        {"upper quarters in 65536 colours", k64k, {0, 0, 0, 0}, 0xC80001, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_mode(c.mode);
        set_scroll_y(c.scroll_y);
        take_dirty_lines();
        m->bus.write8(c.address, 0x0F);
        EXPECT_EQ(take_dirty_lines(), c.lines);
        // The same value again still marks the line.
        m->bus.write8(c.address, 0x0F);
        EXPECT_EQ(take_dirty_lines(), c.lines);
    }
}

// Addresses a layout does not cover read 0 and ignore writes, whatever the store holds.
TEST_F(GvramTest, UncoveredAddresses) {
    struct Case {
        uint8_t mode;
        uint32_t address;
    };
    const Case cases[] = {
        {k16, 0xC00000},  {k16, 0xDFFFFE},  {k1024, 0xC00000}, {k1024, 0xDFFFFE},
        {k256, 0xC00000}, {k256, 0xD00001}, {k256, 0xDFFFFF},  {k256b, 0xD80001},
        {k64k, 0xC80000}, {k64k, 0xC80001}, {k64k, 0xDFFFFF},  {k64k | k1024, 0xD00000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.mode) << " " << c.address);
        // All ones makes both faults visible: a read that reaches the store returns non-zero, and
        // a write of 0 that gets through changes a word.
        m->gvram.gr_vram.fill(0xFFFF);
        set_mode(c.mode);
        EXPECT_EQ(m->bus.read8(c.address), 0);
        m->bus.write8(c.address, 0x00);
        int changed = 0;
        for (uint16_t w : m->gvram.gr_vram) changed += w != 0xFFFF;
        EXPECT_EQ(changed, 0);
    }
}

// Every layout against the model, over a scattered set of addresses and values.
TEST_F(GvramTest, EveryLayoutMatchesTheModel) {
    // Includes bit 2 combined with non-zero low bits, where it must have no effect, and direct
    // writes on top of each kind of layout.
    const uint8_t modes[] = {k16,          k256,          k256b,          k64k,           k1024,          k256 | k1024,
                             k64k | k1024, kDirect | k16, kDirect | k256, kDirect | k64k, kDirect | k1024};
    // Four different values, so using the wrong page's scroll shows up. 0x3A7 is above 511 and
    // must be wrapped in the 512-line layouts.
    const std::array<uint32_t, 4> scroll = {0x3A7, 0x1F0, 0x011, 0x100};
    for (uint8_t mode : modes) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::hex << int(mode));
        Model model(mode);
        // A fixed seed per mode makes a failure repeat exactly on the next run.
        uint32_t seed = 0xC0FFEE + mode;
        auto next = [&seed] {
            // A linear congruential generator relying on 32-bit wraparound. Its low bits repeat
            // quickly, so the shift discards them; the 24 bits left still cover the 0x200000
            // address range.
            seed = seed * 1103515245 + 12345;
            return seed >> 8;
        };
        // Both stores receive the same random word, so reads have something to return from the
        // first round.
        for (uint32_t i = 0; i < kWords; ++i) model.words[i] = m->gvram.gr_vram[i] = uint16_t(next());
        set_mode(mode);
        set_scroll_y(scroll);
        take_dirty_lines();
        int wrong = 0;
        // Gives up on a mode after ten mismatches to keep a failing log readable.
        for (int n = 0; n < 4000 && wrong < 10; ++n) {
            const uint32_t address = kBase + next() % 0x200000;
            const uint8_t value = uint8_t(next());
            const uint32_t probe = kBase + next() % 0x200000;
            // The probe is unrelated to this round's write, so it reads words that earlier rounds
            // may have disturbed.
            if (m->bus.read8(probe) != model.read(probe)) {
                ++wrong;
                ADD_FAILURE() << "read " << std::hex << probe;
            }
            m->bus.write8(address, value);
            const std::set<uint32_t> expected = model.write(address, value, scroll);
            if (take_dirty_lines() != expected) {
                ++wrong;
                ADD_FAILURE() << "dirty lines of " << std::hex << address;
            }
            // In direct modes this need not return the written value: the write goes by byte, the
            // read by layout.
            if (m->bus.read8(address) != model.read(address)) {
                ++wrong;
                ADD_FAILURE() << "read back " << std::hex << address;
            }
        }
        int words_wrong = 0;
        // Compares the whole store, catching stray writes that no probe happened to hit.
        for (uint32_t i = 0; i < kWords; ++i) words_wrong += m->gvram.gr_vram[i] != model.words[i];
        EXPECT_EQ(words_wrong, 0);
    }
}

// The layout is read on every access: one store, seen four ways.
TEST_F(GvramTest, SwitchingLayoutsKeepsTheStore) {
    set_mode(k64k);
    // Four different nibbles, 8 to B from the lowest up, so each view's result identifies exactly
    // which bits it read.
    m->bus.write16(kBase + 2 * (3 * 512 + 5), 0xBA98);
    struct Case {
        uint8_t mode;
        uint32_t address;
        uint8_t value;
    };
    const uint32_t pair = 2 * (3 * 512 + 5) + 1;  // odd byte of word (3, 5)
    const Case cases[] = {
        {k16, kBase + pair, 0x8},
        {k16, kBase + 0x80000 + pair, 0x9},
        {k16, kBase + 0x100000 + pair, 0xA},
        {k16, kBase + 0x180000 + pair, 0xB},
        {k256, kBase + pair, 0x98},
        {k256, kBase + 0x80000 + pair, 0xBA},
        {k1024, kBase + 2 * (3 * 1024 + 5) + 1, 0x8},      // pixel (5, 3): nibble 0
        {k1024, kBase + 2 * (3 * 1024 + 517) + 1, 0x9},    // (517, 3): nibble 1
        {k1024, kBase + 2 * (515 * 1024 + 5) + 1, 0xA},    // (5, 515): nibble 2
        {k1024, kBase + 2 * (515 * 1024 + 517) + 1, 0xB},  // (517, 515): nibble 3
    };
    for (const Case& c : cases) {
        // Only the mode changes between reads. Nothing is written again, so each value must come
        // from the one word stored above.
        set_mode(c.mode);
        EXPECT_EQ(m->bus.read8(c.address), c.value) << std::hex << int(c.mode) << " " << c.address;
    }
}

// Address bits above the 24-bit bus do not reach past the store: the handlers act
// as for the bus address.
TEST_F(GvramTest, HighAddressBitsAreIgnored) {
    // Masked to 24 bits these are 0xC00001, 0xDFFFFF, 0xD80003 and 0xCFFFFE, all inside the
    // graphic range.
    const uint32_t addresses[] = {0xFFC00001, 0x01DFFFFF, 0xAAD80003, 0x7FCFFFFE};
    const uint8_t modes[] = {k16, k256, k64k, k1024, kDirect | k16};
    const std::array<uint32_t, 4> scroll{};
    for (uint8_t mode : modes) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::hex << int(mode));
        m->gvram.reset();
        set_mode(mode);
        Model model(mode);
        for (uint32_t a : addresses) {
            // Calls the handler directly instead of going through the bus, so the handler itself
            // has to drop the upper bits. The model gets the address already masked.
            m->gvram.write(a, 0xC3);
            model.write(a & 0xFFFFFF, 0xC3, scroll);
            EXPECT_EQ(m->gvram.read(a), model.read(a & 0xFFFFFF)) << std::hex << a;
        }
        int words_wrong = 0;
        for (uint32_t i = 0; i < kWords; ++i) words_wrong += m->gvram.gr_vram[i] != model.words[i];
        EXPECT_EQ(words_wrong, 0);
    }
}

TEST_F(GvramTest, ResetClearsWithoutMarking) {
    m->gvram.gr_vram.fill(0x1234);
    // Done after the fill and just before the reset, so any flag found afterwards was set by the
    // reset.
    m->compositor.line_dirty.fill(0);
    m->gvram.reset();
    int set = 0;
    for (uint16_t w : m->gvram.gr_vram) set += w != 0;
    EXPECT_EQ(set, 0);
    EXPECT_TRUE(take_dirty_lines().empty());
}

// Fetch and the fast clear see the store as bytes in the 65536-colour layout.
TEST_F(GvramTest, ByteStoreIsTheSwappedImage) {
    set_mode(k64k);
    m->bus.write16(0xC12344, 0x4E71);
    uint16_t w;
    // Copies the word in host byte order, and it equals the guest's value with no swap.
    std::memcpy(&w, m->gvram.store() + 0x12344, 2);
    EXPECT_EQ(w, 0x4E71);
    // On a little-endian host the low byte comes first, so the guest's byte at an address sits at
    // that offset with bit 0 flipped: 0x12345 is found at 0x12344.
    EXPECT_EQ(m->gvram.store()[0x12345 ^ 1], 0x71);
}

}  // namespace
}  // namespace mivoda
