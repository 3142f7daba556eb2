/*
 * Checks the font ROM builder in two stages: first the address and character-code arithmetic
 * against hand-written tables, then the bytes and progress reports of real builds. The fixture
 * tests share one build with the installed fonts, made on first use and read through small glyph
 * views that point into its buffer. The tests with their own font roots build into fresh buffers
 * from temporary folders, and two of them copy font files that the shared build located. Most
 * buffers are filled with nonzero bytes beforehand, so a byte the builder leaves alone shows up.
 */
#include "machine/cgrom_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>
#include <vector>

namespace mivoda {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Layout

struct LayoutRow {
    // row_bytes is the width rounded up to whole bytes, so 12 pixels take 2, and glyph_bytes is
    // row_bytes times height: 2 * 24 = 48 for 12x24.
    CgFont font;
    uint32_t offset;
    int glyphs, width, height, row_bytes, glyph_bytes;
    // Number of glyphs built before this font. It follows the build order, not the ROM order:
    // 16x16 lies at offset 0 but comes after four fonts of 256, at 1024, and 12x24 follows at 1024
    // + 7238 = 8262.
    int first_build_glyph;
};

// The ROM layout table and the build order, written out by hand.
const LayoutRow kLayout[] = {
    {CgFont::F16x16, 0x00000, 7238, 16, 16, 2, 32, 1024}, {CgFont::F8x8, 0x3A000, 256, 8, 8, 1, 8, 0},
    {CgFont::F8x16, 0x3A800, 256, 8, 16, 1, 16, 768},     {CgFont::F12x12, 0x3B800, 256, 12, 12, 2, 24, 512},
    {CgFont::F12x24, 0x3D000, 256, 12, 24, 2, 48, 8262},  {CgFont::F24x24, 0x40000, 7238, 24, 24, 3, 72, 8518},
    {CgFont::F6x12, 0xBF400, 256, 6, 12, 1, 12, 256},
};

TEST(CgRomLayout, TableMatchesTheRomLayout) {
    for (const LayoutRow& r : kLayout) {
        SCOPED_TRACE(testing::Message() << "font " << static_cast<int>(r.font));
        const CgFontLayout& l = cgrom_layout(r.font);
        EXPECT_EQ(l.offset, r.offset);
        EXPECT_EQ(l.glyphs, r.glyphs);
        EXPECT_EQ(l.width, r.width);
        EXPECT_EQ(l.height, r.height);
        EXPECT_EQ(l.row_bytes, r.row_bytes);
        EXPECT_EQ(l.glyph_bytes, r.glyph_bytes);
        EXPECT_EQ(cgrom_glyph_offset(r.font, 0), r.offset);
        EXPECT_EQ(cgrom_glyph_offset(r.font, 3), r.offset + 3u * r.glyph_bytes);
        EXPECT_EQ(cgrom_first_build_glyph(r.font), r.first_build_glyph);
    }
}

TEST(CgRomLayout, FontsDoNotOverlapAndLeaveTheUnusedGaps) {
    // Sorted by offset, each font ends where the next begins, except at the two gaps.
    struct Span {
        uint32_t begin, end;
    };
    std::vector<Span> spans;
    // The glyph count itself is passed as an index, one past the last glyph, to get the end of the
    // font: 7238 * 32 = 0x388C0 for 16x16. kLayout must stay sorted by offset, because the loop
    // below compares neighbours.
    for (const LayoutRow& r : kLayout) spans.push_back({r.offset, cgrom_glyph_offset(r.font, r.glyphs)});
    const Span expected_gaps[] = {{0x388C0, 0x3A000}, {0xBF3B0, 0xBF400}};
    std::vector<Span> gaps;
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        ASSERT_LE(spans[i].end, spans[i + 1].begin) << "font " << i << " overlaps the next";
        if (spans[i].end != spans[i + 1].begin) gaps.push_back({spans[i].end, spans[i + 1].begin});
    }
    // The 6x12 font comes last and has to finish the ROM exactly: 0xBF400 + 256 * 12 = 0xC0000.
    EXPECT_EQ(spans.back().end, kCgRomBytes);
    ASSERT_EQ(gaps.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(gaps[i].begin, expected_gaps[i].begin);
        EXPECT_EQ(gaps[i].end, expected_gaps[i].end);
    }
}

TEST(CgRomLayout, GlyphAddresses) {
    struct Row {
        CgFont font;
        int glyph;
        uint32_t offset;
    };
    // Worked by hand from offset plus glyph times glyph size: 752 * 32 = 0x5E00 for 16x16, 0x40000
    // + 752 * 72 = 0x4D380 for 24x24, and 0xBF400 + 255 * 12 = 0xBFFF4 for the last 6x12 glyph.
    const Row rows[] = {
        {CgFont::F16x16, 752, 0x5E00},   // bus F05E00
        {CgFont::F8x16, 0x41, 0x3AC10},  // bus F3AC10
        {CgFont::F24x24, 0, 0x40000},   {CgFont::F24x24, 752, 0x4D380}, {CgFont::F6x12, 0, 0xBF400},
        {CgFont::F6x12, 255, 0xBFFF4},  {CgFont::F12x12, 1, 0x3B818},   {CgFont::F8x8, 0x41, 0x3A208},
    };
    for (const Row& r : rows)
        EXPECT_EQ(cgrom_glyph_offset(r.font, r.glyph), r.offset)
            << "font " << static_cast<int>(r.font) << " glyph " << r.glyph;
}

TEST(CgRomLayout, FullWidthGlyphCodes) {
    struct Row {
        int glyph;
        int row, cell;
        uint16_t sjis;
    };
    // These sit on the seams of the numbering. Glyph 751 ends row 8 and 752 starts row 16, as rows
    // 9 to 15 have no glyphs. Glyph 5170 = 55 * 94 opens row 63, where the Shift-JIS lead byte
    // jumps from 0x9F to 0xE0.
    const Row rows[] = {
        {0, 1, 1, 0x8140},    {93, 1, 94, 0x819E},   {94, 2, 1, 0x819F},    {751, 8, 94, 0x84FC},
        {752, 16, 1, 0x889F}, {1504, 24, 1, 0x8C9F}, {5170, 63, 1, 0xE040}, {7237, 84, 94, 0xEAFC},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "glyph " << r.glyph);
        const JisRowCell rc = cgrom_fullwidth_jis(r.glyph);
        EXPECT_EQ(rc.row, r.row);
        EXPECT_EQ(rc.cell, r.cell);
        EXPECT_EQ(cgrom_fullwidth_sjis(r.glyph), r.sjis);
    }
}

TEST(CgRomLayout, FullWidthCodesFollowJisOrderAndTheUsualShiftJisMapping) {
    // Rows 1-8 then 16-84, every cell in order; Shift-JIS by the customary row/cell rule.
    int glyph = 0;
    for (int row = 1; row <= 84; ++row) {
        // The glyph number does not advance here, which closes the numbering up: row 16 cell 1
        // becomes 8 * 94 = 752.
        if (row >= 9 && row <= 15) continue;
        for (int cell = 1; cell <= 94; ++cell, ++glyph) {
            const JisRowCell rc = cgrom_fullwidth_jis(glyph);
            ASSERT_EQ(rc.row, row) << "glyph " << glyph;
            ASSERT_EQ(rc.cell, cell) << "glyph " << glyph;
            // Two rows share a lead byte. From row 63 on it moves past 0xA0 to 0xDF, the range of
            // the single-byte katakana. Row 16 gives 8 + 0x80 = 0x88.
            const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
            // Odd rows take the low trail bytes and skip 0x7F: cell 63 gives 0x7E, cell 64 gives
            // 0x80. Even rows go on from 0x9F, so row 16 cell 1 is 0x889F.
            const int trail = (row & 1) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
            ASSERT_EQ(cgrom_fullwidth_sjis(glyph), (lead << 8) | trail) << "glyph " << glyph;
        }
    }
    EXPECT_EQ(glyph, kCgFullWidthGlyphs);
}

TEST(CgRomLayout, FullWidthCodesNameTheExpectedCharacters) {
    struct Row {
        int glyph;
        char32_t ch;
    };
    // The last entry is 7149 = 76 * 94 + 5, which is row 84 cell 6, close to the end of the table,
    // where a slip in the skipped rows would show.
    const Row rows[] = {{0, U'\u3000'}, {1, U'、'}, {752, U'亜'}, {7237 - 88, U'熙'}};
    // iconv serves as a second opinion that does not depend on the row and cell rule. Naming the
    // byte order in UTF-32LE keeps a byte-order mark out of the output, so four bytes hold exactly
    // one character.
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP932 converter";
    for (const Row& r : rows) {
        const uint16_t sjis = cgrom_fullwidth_sjis(r.glyph);
        char in[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
        unsigned char out[4] = {};
        // iconv advances the pointers and lowers the counts, so they are set up afresh for each
        // character.
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 2, ol = 4;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << "glyph " << r.glyph;
        const char32_t got = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
        EXPECT_EQ(got, r.ch) << "glyph " << r.glyph;
    }
    iconv_close(cd);
}

// ---------------------------------------------------------------------------------------
// Build helpers

struct Recorder final : HostProgress {
    // Counts rather than flags, so that a second begin or end is noticed. The maximum starts at
    // -1, which no real range uses.
    int begins = 0, ends = 0, maximum = -1;
    std::string title;
    bool update_outside = false;  // an update before begin or after end
    std::vector<std::pair<int, std::string>> updates;
    void progress_begin(int m, std::string_view t) override {
        ++begins;
        maximum = m;
        title = std::string(t);
    }
    void progress_update(int v, std::string_view t) override {
        if (begins != 1 || ends != 0) update_outside = true;
        // The view is copied into a string, because the text behind it need not outlive the call.
        updates.emplace_back(v, std::string(t));
    }
    void progress_end() override { ++ends; }
};

// A view of one glyph. The pointer goes into a ROM buffer that the view does not own and that must
// outlive it; the layout is a copy.
struct Glyph {
    const uint8_t* p;
    CgFontLayout l;
    // The leftmost pixel is the top bit of its byte: x = 9 reads byte 1 with a shift of 6. Nothing
    // is bounds-checked. x may run to row_bytes * 8 - 1, beyond the width, which box() uses to see
    // the padding bits.
    bool pixel(int x, int y) const { return (p[y * l.row_bytes + x / 8] >> (7 - x % 8)) & 1; }
    bool blank() const {
        for (int i = 0; i < l.glyph_bytes; ++i)
            if (p[i]) return false;
        return true;
    }
    // Ink bounding box over all row bits, including those past the width.
    struct Box {
        // The start values lie outside a cell, which is at most 24 pixels on a side, so the first
        // set pixel replaces them. A blank glyph keeps right and bottom at -1, and its left and
        // top of 99 are no usable coordinates.
        int left = 99, right = -1, top = 99, bottom = -1;
    };
    Box box() const {
        Box b;
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.row_bytes * 8; ++x)
                if (pixel(x, y)) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    // The size comes from the left side, so both glyphs must belong to the same font.
    bool operator==(const Glyph& o) const { return std::memcmp(p, o.p, l.glyph_bytes) == 0; }
};

Glyph glyph_of(const std::vector<uint8_t>& rom, CgFont f, int g) {
    return {rom.data() + cgrom_glyph_offset(f, g), cgrom_layout(f)};
}

const char* font_name(CgFont f) {
    // Indexed by the numeric value of the enum, so the names must keep the order of its members.
    static const char* const kNames[] = {"8x8", "6x12", "12x12", "8x16", "16x16", "12x24", "24x24"};
    return kNames[static_cast<int>(f)];
}

constexpr CgFont kAllFonts[] = {CgFont::F8x8,   CgFont::F6x12,  CgFont::F12x12, CgFont::F8x16,
                                CgFont::F16x16, CgFont::F12x24, CgFont::F24x24};
// The five fonts of 256 glyphs, indexed by the character's byte code. 16x16 and 24x24 are indexed
// by JIS row and cell instead.
constexpr CgFont kHalfFonts[] = {CgFont::F8x8, CgFont::F6x12, CgFont::F12x12, CgFont::F8x16, CgFont::F12x24};

// One build with the system fonts, made on first use and shared by the tests below;
// its progress speaks Japanese.
struct SystemBuild {
    std::vector<uint8_t> rom = std::vector<uint8_t>(kCgRomBytes, 0xAA);  // cleared by the builder
    Recorder progress;
    CgRomBuildResult result;
};

const SystemBuild& system_build() {
    // A local static is initialised once, on the first call, so a run that filters these tests out
    // does not pay for the build. The result is handed out as const, which keeps the tests
    // independent of their order.
    static const SystemBuild built = [] {
        SystemBuild b;
        b.result = cgrom_build(b.rom.data(), b.progress, Language::Japanese);
        return b;
    }();
    return built;
}

class CgRomBuild : public testing::Test {
protected:
    // Fails with the fonts to install when a size had no font.
    static testing::AssertionResult fonts_present() {
        // Returns a result instead of asserting, so that the calling test stops in its own body.
        // Bit n of missing belongs to the font with enum value n.
        if (result().complete()) return testing::AssertionSuccess();
        auto r = testing::AssertionFailure() << "no font found for size(s):";
        for (CgFont f : kAllFonts)
            if (result().missing & (1u << static_cast<int>(f))) r << " " << font_name(f);
        return r << " - install the font packages of scripts/deps.sh (fonts-misaki, xfonts-shinonome,"
                    " fonts-ipafont-gothic, fonts-ipafont-mincho)";
    }

    static const std::vector<uint8_t>& rom() { return system_build().rom; }
    static const CgRomBuildResult& result() { return system_build().result; }
    static const Recorder& progress() { return system_build().progress; }
};

TEST_F(CgRomBuild, EverySizeFoundAFont) {
    ASSERT_TRUE(fonts_present());
    for (CgFont f : kAllFonts) {
        const CgFontUse& u = result().fonts[static_cast<int>(f)];
        EXPECT_NE(u.kind, CgFontKind::none) << font_name(f);
        EXPECT_TRUE(fs::is_regular_file(u.file)) << font_name(f) << ": " << u.file;
        // A font file that opens but has none of the wanted characters would pass the two checks
        // above.
        EXPECT_GT(u.drawn, 0) << font_name(f);
    }
}

TEST_F(CgRomBuild, PrefersBitmapFontsOfTheCellSize) {
    ASSERT_TRUE(fonts_present());
    // Debian ships bitmap fonts of these cells (misaki, shinonome).
    for (CgFont f : {CgFont::F8x8, CgFont::F6x12, CgFont::F12x12, CgFont::F8x16, CgFont::F16x16})
        EXPECT_EQ(result().fonts[static_cast<int>(f)].kind, CgFontKind::bitmap) << font_name(f);
}

TEST_F(CgRomBuild, HalfWidthCharactersAndBlanks) {
    ASSERT_TRUE(fonts_present());
    struct Row {
        int code;
        bool ink;
    };
    // The codes sample both sides of each border, where an index off by one would show: 0x20 and
    // 0x21, 0x7E and 0x7F, 0xA0 and 0xA1, 0xDF and 0xE0. Half-width katakana fill 0xA1 to 0xDF.
    const Row rows[] = {
        {0x00, false}, {0x0A, false}, {0x1F, false}, {0x20, false}, {0x7F, false}, {0x80, false}, {0xA0, false},
        {0xE0, false}, {0xFF, false}, {0x21, true},  {0x30, true},  {0x41, true},  {0x5C, true},  {0x61, true},
        {0x7E, true},  {0xA1, true},  {0xB1, true},  {0xDD, true},  {0xDF, true},
    };
    for (CgFont f : kHalfFonts)
        for (const Row& r : rows)
            EXPECT_EQ(!glyph_of(rom(), f, r.code).blank(), r.ink) << font_name(f) << " code 0x" << std::hex << r.code;
}

TEST_F(CgRomBuild, HalfWidthGlyphsAreDistinct) {
    ASSERT_TRUE(fonts_present());
    // Neighbours and look-alikes: A and B, 0 and O, yen sign and slash, two katakana, l and 1.
    // Equal bytes would point to one placeholder shape drawn for both codes.
    const int pairs[][2] = {{0x41, 0x42}, {0x30, 0x4F}, {0x5C, 0x2F}, {0xB1, 0xB2}, {0x6C, 0x31}};
    for (CgFont f : kHalfFonts)
        for (auto& p : pairs)
            EXPECT_FALSE(glyph_of(rom(), f, p[0]) == glyph_of(rom(), f, p[1]))
                << font_name(f) << " 0x" << std::hex << p[0] << " vs 0x" << p[1];
}

TEST_F(CgRomBuild, CodeFiveCIsTheYenSign) {
    ASSERT_TRUE(fonts_present());
    // JIS X 0201 has the yen sign where ASCII has the backslash: its top row shows the
    // two arms of the Y apart, where a backslash has one stroke at the left.
    for (CgFont f : kHalfFonts) {
        const Glyph g = glyph_of(rom(), f, 0x5C);
        const Glyph::Box b = g.box();
        // Has to stop on a blank glyph: its top is still 99, and the pixel reads below would go
        // past the glyph.
        ASSERT_GE(b.right, 0) << font_name(f);
        // The middle rounds down. With ink from 1 to 7 it is 4, so a top row lit at 1 and 7
        // passes, while a stroke lit at 1 alone sets just the left flag and fails.
        const int mid = (b.left + b.right) / 2;
        bool left = false, right = false;
        for (int x = b.left; x <= b.right; ++x) {
            if (!g.pixel(x, b.top)) continue;
            if (x < mid) left = true;
            if (x > mid) right = true;
        }
        EXPECT_TRUE(left && right && !g.pixel(mid, b.top)) << font_name(f) << ": 0x5C is not a yen sign";
    }
}

TEST_F(CgRomBuild, RowsKeepOnlyTheCellsPixels) {
    ASSERT_TRUE(fonts_present());
    // Bits past the width (12-pixel rows: low 4 bits of the second byte; 6x12: low 2 bits)
    // and, for 8x8, the two columns left of where the glyphs are drawn.
    struct Row {
        CgFont font;
        int first_column;
    };
    const Row rows[] = {{CgFont::F8x8, 2},   {CgFont::F6x12, 0},  {CgFont::F12x12, 0}, {CgFont::F8x16, 0},
                        {CgFont::F16x16, 0}, {CgFont::F12x24, 0}, {CgFont::F24x24, 0}};
    for (const Row& r : rows) {
        const CgFontLayout& l = cgrom_layout(r.font);
        int leftmost = 99;
        for (int g = 0; g < l.glyphs; ++g) {
            Glyph::Box b = glyph_of(rom(), r.font, g).box();
            if (b.right < 0) continue;
            // box() scans the padding too, so a 12-pixel row with bit 3 of its second byte set
            // reports right = 12 and fails here.
            ASSERT_LT(b.right, l.width) << font_name(r.font) << " glyph " << g << " past the width";
            ASSERT_GE(b.left, r.first_column) << font_name(r.font) << " glyph " << g;
            leftmost = std::min(leftmost, b.left);
        }
        // Drawn from the cell's left edge (8x8 two pixels in): some glyph starts there.
        EXPECT_EQ(leftmost, r.first_column) << font_name(r.font);
    }
}

TEST_F(CgRomBuild, HalfWidthBaselineLeavesRoomForDescenders) {
    ASSERT_TRUE(fonts_present());
    for (CgFont f : kHalfFonts) {
        const CgFontLayout& l = cgrom_layout(f);
        // y grows downwards, so a larger bottom is lower in the cell. Most checks relate glyphs of
        // one font to each other instead of naming fixed rows, which leaves room for different
        // installed fonts.
        const Glyph::Box a = glyph_of(rom(), f, 'A').box();
        const Glyph::Box y = glyph_of(rom(), f, 'y').box();
        const Glyph::Box caret = glyph_of(rom(), f, '^').box();
        const Glyph::Box under = glyph_of(rom(), f, '_').box();
        EXPECT_LT(a.top, l.height / 2) << font_name(f) << ": 'A' starts low";
        EXPECT_GT(y.bottom, a.bottom) << font_name(f) << ": 'y' has no descender below 'A'";
        EXPECT_LT(caret.bottom, l.height / 2) << font_name(f) << ": '^' not in the upper half";
        EXPECT_GE(under.top, a.bottom) << font_name(f) << ": '_' above the baseline";
    }
}

TEST_F(CgRomBuild, TwelveByTwelveDrawsCharactersTwiceAsWide) {
    ASSERT_TRUE(fonts_present());
    for (int code : {0x41, 0x57, 0x4D, 0xB1}) {  // A W M and katakana a
        const Glyph::Box b = glyph_of(rom(), CgFont::F12x12, code).box();
        // An ordinary half-width glyph for this height fills at most 6 columns, so wider ink shows
        // the doubling.
        EXPECT_GT(b.right - b.left + 1, 6) << "code 0x" << std::hex << code;
    }
}

TEST_F(CgRomBuild, FullWidthGlyphs) {
    ASSERT_TRUE(fonts_present());
    struct Row {
        int glyph;
        bool ink;
    };
    // For rows 1 to 8 the index is (row - 1) * 94 + cell - 1, so 94 * 2 + 15 is row 3 cell 16.
    // From row 16 on, seven rows drop out: row 84 cell 5 is 76 * 94 + 4 = 7148.
    const Row rows[] = {
        {0, false},     // ideographic space
        {108, false},   // row 2 cell 15: no character
        {7237, false},  // row 84 cell 94: no character
        {7150, false},  // row 84 cell 7: no character
        {1, true},      // 、
        {94 * 2 + 15, true} /* ０ */,
        {94 * 2 + 32, true} /* Ａ */,
        {94 * 3 + 1, true} /* あ */,
        {752, true} /* 亜 */,
        {753, true} /* 唖 */,
        {7148, true} /* 凜, row 84 cell 5 */,
    };
    for (CgFont f : {CgFont::F16x16, CgFont::F24x24})
        for (const Row& r : rows)
            EXPECT_EQ(!glyph_of(rom(), f, r.glyph).blank(), r.ink) << font_name(f) << " glyph " << r.glyph;
}

TEST_F(CgRomBuild, FullWidthGlyphsFillTheirCellTheRightWayUp) {
    ASSERT_TRUE(fonts_present());
    for (CgFont f : {CgFont::F16x16, CgFont::F24x24}) {
        const CgFontLayout& l = cgrom_layout(f);
        // 亜 spans most of the square cell.
        const Glyph::Box a = glyph_of(rom(), f, 752).box();
        // Margins of up to 3 pixels are allowed: ink must reach column 12 of 16, or column 20 of
        // 24.
        EXPECT_LE(a.left, 3) << font_name(f);
        EXPECT_LE(a.top, 3) << font_name(f);
        EXPECT_GE(a.right, l.width - 4) << font_name(f);
        EXPECT_GE(a.bottom, l.height - 4) << font_name(f);
        // The ideographic comma sits in the lower left quarter.
        const Glyph::Box c = glyph_of(rom(), f, 1).box();
        // The comma is what fixes the orientation, since a square character would still fill its
        // cell when flipped. Upside down it would land in the upper half, mirrored on the right.
        EXPECT_GE(c.top, l.height / 2) << font_name(f);
        EXPECT_LT(c.right, l.width / 2) << font_name(f);
        EXPECT_FALSE(glyph_of(rom(), f, 752) == glyph_of(rom(), f, 753)) << font_name(f);
    }
}

TEST_F(CgRomBuild, UnwrittenBytesAreZero) {
    struct Gap {
        uint32_t begin, end;
    };
    // The buffer held 0xAA before the build, so zeros here show that the whole ROM is cleared and
    // not just the glyph areas. No font is needed for that, hence no check for fonts.
    for (Gap g : {Gap{0x388C0, 0x3A000}, Gap{0xBF3B0, 0xBF400}})
        for (uint32_t a = g.begin; a < g.end; ++a) ASSERT_EQ(rom()[a], 0) << "offset 0x" << std::hex << a;
}

// The progress text the builder shows for global glyph number n.
std::string expected_text(int n) {
    struct Row {
        int first;
        int count;
        const char* format;
    };
    // Compared byte for byte, so the odd details count: the 6x12 font is labelled 12x6, and two of
    // the texts have a space before Total.
    const Row rows[] = {
        {0, 256, "8x8 フォント作成中 (%d/256)\nTotal %d/15756"},
        {256, 256, "12x6 フォント作成中 (%d/256)\n Total %d/15756"},
        {512, 256, "12x12 フォント作成中 (%d/256)\n Total %d/15756"},
        {768, 256, "8x16 フォント作成中 (%d/256)\nTotal %d/15756"},
        {1024, 7238, "16x16 フォント作成中 (%d/7238)\nTotal %d/15756"},
        {8262, 256, "12x24 フォント作成中 (%d/256)\nTotal %d/15756"},
        {8518, 7238, "24x24 フォント作成中 (%d/7238)\nTotal %d/15756"},
    };
    for (const Row& r : rows)
        if (n >= r.first && n < r.first + r.count) {
            char buf[128];
            // n counts from 0 and the text from 1: n = 8262 is the first 12x24 glyph, shown as
            // (1/256) with Total 8263.
            std::snprintf(buf, sizeof buf, r.format, n - r.first + 1, n + 1);
            return buf;
        }
    return "?";
}

TEST_F(CgRomBuild, ProgressSequence) {
    const Recorder& p = progress();
    EXPECT_EQ(p.begins, 1);
    EXPECT_EQ(p.maximum, 15756);
    EXPECT_EQ(p.title, kCgRomBuildTitle.japanese);
    EXPECT_EQ(p.ends, 1);
    EXPECT_FALSE(p.update_outside);
    ASSERT_FALSE(p.updates.empty());
    EXPECT_EQ(p.updates.back().first, 15756);
    // Starting from 0 applies the limit of 50 to the first update as well. A value counts the
    // glyphs done, so the glyph it describes is value - 1.
    int last = 0;
    for (const auto& [value, text] : p.updates) {
        ASSERT_GT(value, last) << "values must rise";
        ASSERT_LE(value - last, 50) << "more than 50 glyphs without an update, after " << last;
        EXPECT_EQ(text, expected_text(value - 1)) << "value " << value;
        last = value;
    }
}

TEST_F(CgRomBuild, ProgressTextAtTheFirstGlyphOfEachFont) {
    struct Row {
        int value;
        const char* text;
    };
    // These values must be reported even where they do not fall on the regular step, or the text
    // would go on naming the previous font for a while.
    const Row rows[] = {
        {1, "8x8 フォント作成中 (1/256)\nTotal 1/15756"},
        {257, "12x6 フォント作成中 (1/256)\n Total 257/15756"},
        {513, "12x12 フォント作成中 (1/256)\n Total 513/15756"},
        {769, "8x16 フォント作成中 (1/256)\nTotal 769/15756"},
        {1025, "16x16 フォント作成中 (1/7238)\nTotal 1025/15756"},
        {8263, "12x24 フォント作成中 (1/256)\nTotal 8263/15756"},
        {8519, "24x24 フォント作成中 (1/7238)\nTotal 8519/15756"},
        {15756, "24x24 フォント作成中 (7238/7238)\nTotal 15756/15756"},
    };
    for (const Row& r : rows) {
        const std::string* found = nullptr;
        for (const auto& u : progress().updates)
            if (u.first == r.value) found = &u.second;
        ASSERT_NE(found, nullptr) << "no update with value " << r.value;
        EXPECT_EQ(*found, r.text);
    }
}

// ---------------------------------------------------------------------------------------
// Builds with chosen font roots

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/mivoda-cgrom-XXXXXX";
        // mkdtemp fills in the array itself and returns null on failure. The path then stays
        // empty, which the destructor takes as nothing to delete.
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(CgRomBuildFonts, NoFontsLeavesEveryGlyphBlankAndSaysSo) {
    TempDir root;
    ASSERT_FALSE(root.path().empty());
    std::vector<uint8_t> rom(kCgRomBytes, 0x55);
    Recorder p;
    // An empty root and one that does not exist must both be harmless. ok says that the build ran,
    // complete() that each size had a font, so a ROM of blanks is ok but not complete.
    const CgRomBuildResult r = cgrom_build(rom.data(), p, {root.path(), root.path() + "/absent"});
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(r.missing, (1u << kCgFontCount) - 1);
    for (CgFont f : kAllFonts) {
        EXPECT_EQ(r.fonts[static_cast<int>(f)].kind, CgFontKind::none) << font_name(f);
        EXPECT_TRUE(r.fonts[static_cast<int>(f)].file.empty()) << font_name(f);
    }
    for (size_t i = 0; i < rom.size(); ++i) ASSERT_EQ(rom[i], 0) << "offset " << i;
    EXPECT_EQ(p.begins, 1);
    EXPECT_EQ(p.ends, 1);
    ASSERT_FALSE(p.updates.empty());
    EXPECT_EQ(p.updates.back().first, 15756);
    // In English, which the build speaks unless told otherwise.
    EXPECT_EQ(p.title, kCgRomBuildTitle.english);
    EXPECT_EQ(p.updates.front().second, "Building the 8x8 font (1/256)\nTotal 1/15756");
    EXPECT_EQ(p.updates.back().second, "Building the 24x24 font (7238/7238)\nTotal 15756/15756");
}

TEST(CgRomBuildFonts, NoBufferIsRefused) {
    Recorder p;
    // Null is turned away before progress_begin, so no progress display is opened that would have
    // to be closed.
    const CgRomBuildResult r = cgrom_build(nullptr, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(p.begins, 0);
    EXPECT_TRUE(p.updates.empty());
}

bool copy_to(const std::string& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // An error in making the folder is not looked at separately, because copy_file then fails too
    // and reports through the same ec.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

TEST_F(CgRomBuild, FontOutsideItsUsualPlaceIsFoundByName) {
    ASSERT_TRUE(fonts_present());
    const std::string real = result().fonts[static_cast<int>(CgFont::F8x16)].file;
    TempDir root;
    // Two unfamiliar folders deep but under its own file name, which is all that the search has to
    // go by.
    const fs::path moved = fs::path(root.path()) / "elsewhere" / "deeper" / fs::path(real).filename();
    ASSERT_TRUE(copy_to(real, moved));

    std::vector<uint8_t> only(kCgRomBytes, 0x55);
    Recorder p;
    const CgRomBuildResult r = cgrom_build(only.data(), p, {root.path()});
    const CgFontUse& u = r.fonts[static_cast<int>(CgFont::F8x16)];
    EXPECT_EQ(u.file, moved.string());
    EXPECT_EQ(u.kind, result().fonts[static_cast<int>(CgFont::F8x16)].kind);
    // The full mask without the 8x16 bit. If the font were also taken for a size it does not fit,
    // a second bit would be clear.
    EXPECT_EQ(r.missing, ((1u << kCgFontCount) - 1) & ~(1u << static_cast<int>(CgFont::F8x16)));
    // The same font gives the same glyphs; the sizes without a font stay blank.
    const CgFontLayout& l = cgrom_layout(CgFont::F8x16);
    EXPECT_EQ(std::memcmp(only.data() + l.offset, rom().data() + l.offset, l.glyphs * l.glyph_bytes), 0);
    const CgFontLayout& k = cgrom_layout(CgFont::F16x16);
    for (int i = 0; i < k.glyphs * k.glyph_bytes; ++i) ASSERT_EQ(only[k.offset + i], 0);
}

TEST_F(CgRomBuild, UnreadableFontFallsBackToTheNextOne) {
    ASSERT_TRUE(fonts_present());
    // A broken file where the JIS X 0201 8x16 font belongs, and the Latin-1 one of the same
    // family beside it: the latter serves, through Unicode, without half-width katakana.
    const fs::path real = result().fonts[static_cast<int>(CgFont::F8x16)].file;
    const fs::path latin = real.parent_path() / "shnm8x16a.pcf.gz";
    ASSERT_TRUE(fs::is_regular_file(latin)) << latin << " missing (xfonts-shinonome)";
    TempDir root;
    const fs::path misc = fs::path(root.path()) / "X11" / "misc";
    ASSERT_TRUE(copy_to(latin, misc / latin.filename()));
    {
        std::ofstream broken(misc / "shnm8x16r.pcf.gz", std::ios::binary);
        broken << "not a font at all";
    }
    std::vector<uint8_t> rom(kCgRomBytes);
    Recorder p;
    const CgRomBuildResult r = cgrom_build(rom.data(), p, {root.path()});
    const CgFontUse& u = r.fonts[static_cast<int>(CgFont::F8x16)];
    // The broken file has the preferred name, so arriving at the other path means that its
    // contents were tried and refused.
    EXPECT_EQ(u.file, (misc / latin.filename()).string());
    EXPECT_EQ(u.kind, CgFontKind::bitmap);
    EXPECT_FALSE(glyph_of(rom, CgFont::F8x16, 'A').blank());
    EXPECT_FALSE(glyph_of(rom, CgFont::F8x16, 0x5C).blank());  // yen sign, from Latin-1
    // A code the fallback font lacks stays blank instead of showing a placeholder shape.
    EXPECT_TRUE(glyph_of(rom, CgFont::F8x16, 0xB1).blank());
    EXPECT_TRUE(glyph_of(rom, CgFont::F8x16, 0x20).blank());
}

}  // namespace
}  // namespace mivoda
