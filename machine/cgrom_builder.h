// The character-generator ROM builder: makes the 768 KB CG ROM image from host fonts
// when no image file exists. Also the ROM's layout, which the text VRAM and the tests use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"

namespace mivoda {

// The seven fonts of the ROM, in the order the builder makes them.
enum class CgFont : uint8_t { F8x8, F6x12, F12x12, F8x16, F16x16, F12x24, F24x24 };
inline constexpr int kCgFontCount = 7;

struct CgFontLayout {
    uint32_t offset;  // from the start of the ROM (bus F00000)
    int glyphs;
    int width;      // pixels per row
    int height;     // rows per glyph
    int row_bytes;  // each row left-aligned, MSB = leftmost pixel
    int glyph_bytes;
};

inline constexpr uint32_t kCgRomBytes = 0xC0000;
inline constexpr int kCgFullWidthGlyphs = 7238;
inline constexpr int kCgHalfWidthGlyphs = 256;
inline constexpr int kCgRomBuildGlyphs = 15756;  // all glyphs of all seven fonts

// Indexed by CgFont.
inline constexpr std::array<CgFontLayout, kCgFontCount> kCgFontLayouts{{
    {0x3A000, kCgHalfWidthGlyphs, 8, 8, 1, 8},     // 8x8
    {0xBF400, kCgHalfWidthGlyphs, 6, 12, 1, 12},   // 6x12
    {0x3B800, kCgHalfWidthGlyphs, 12, 12, 2, 24},  // 12x12
    {0x3A800, kCgHalfWidthGlyphs, 8, 16, 1, 16},   // 8x16
    {0x00000, kCgFullWidthGlyphs, 16, 16, 2, 32},  // 16x16
    {0x3D000, kCgHalfWidthGlyphs, 12, 24, 2, 48},  // 12x24
    {0x40000, kCgFullWidthGlyphs, 24, 24, 3, 72},  // 24x24
}};

constexpr const CgFontLayout& cgrom_layout(CgFont font) { return kCgFontLayouts[static_cast<int>(font)]; }

constexpr uint32_t cgrom_glyph_offset(CgFont font, int glyph) {
    const CgFontLayout& l = cgrom_layout(font);
    return l.offset + static_cast<uint32_t>(glyph) * static_cast<uint32_t>(l.glyph_bytes);
}

// Global build number (0..15755) of the first glyph of `font`.
constexpr int cgrom_first_build_glyph(CgFont font) {
    int n = 0;
    for (int i = 0; i < static_cast<int>(font); ++i) n += kCgFontLayouts[i].glyphs;
    return n;
}

// The full-width fonts hold JIS X 0208 rows 1-8, then rows 16-84, 94 cells each.
struct JisRowCell {
    int row;   // 1..94
    int cell;  // 1..94
};

constexpr int cgrom_fullwidth_linear(int glyph) { return glyph < 752 ? glyph : glyph + 658; }

constexpr JisRowCell cgrom_fullwidth_jis(int glyph) {
    const int p = cgrom_fullwidth_linear(glyph);
    return {p / 94 + 1, p % 94 + 1};
}

// Shift-JIS code (lead byte high) of full-width glyph `glyph`; glyph 752 gives 0x889F.
constexpr uint16_t cgrom_fullwidth_sjis(int glyph) {
    const int p = cgrom_fullwidth_linear(glyph);
    int lead = p / 188 + 0x81;
    if (lead > 0x9F) lead += 0x40;
    int trail = p % 188 + 0x40;
    if (trail > 0x7E) trail += 1;
    return static_cast<uint16_t>((lead << 8) | trail);
}

enum class CgFontKind : uint8_t {
    none,     // no font file served this size: its glyphs are blank
    bitmap,   // a bitmap font of the cell size
    outline,  // an outline font rendered 1 bit per pixel
};

struct CgFontUse {
    std::string file;  // the preferred file that served this size, or empty
    CgFontKind kind = CgFontKind::none;
    int drawn = 0;          // glyphs whose character some font had
    int from_fallback = 0;  // of those, drawn from a file after `file`
};

struct CgRomBuildResult {
    bool ok = false;                            // false only when no buffer was given
    std::array<CgFontUse, kCgFontCount> fonts;  // indexed by CgFont
    uint32_t missing = 0;                       // bit (1 << CgFont): no font file for that size
    bool complete() const { return ok && missing == 0; }
};

// Where fonts are looked for: each root is tried at the known place of each file
// (e.g. ROOT/X11/misc/shnm8x16r.pcf.gz), then searched recursively by file name.
std::vector<std::string> cgrom_default_font_roots();

// What the progress dialog says the work is, all along.
inline constexpr Text kCgRomBuildTitle{
    "Building the CG ROM (the machine's fonts) from the host's fonts; it is kept as cgrom.tmp for later starts",
    "ホストのフォントから CG ROM を作成しています (cgrom.tmp に保存し、次回からはそれを使います)"};

// Fills `cgrom` (kCgRomBytes bytes; bytes outside the glyphs become 0) with every glyph,
// reporting to `progress` in `language`: progress_begin(15756, kCgRomBuildTitle),
// progress_update(n + 1, text) at least every 50 glyphs, at the first and last glyph
// of each font, then progress_end().
// A size with no font leaves its glyphs blank and is reported in the result.
CgRomBuildResult cgrom_build(uint8_t* cgrom, HostProgress& progress, Language language = Language::English);
CgRomBuildResult cgrom_build(uint8_t* cgrom, HostProgress& progress, const std::vector<std::string>& font_roots,
                             Language language = Language::English);

}  // namespace mivoda
