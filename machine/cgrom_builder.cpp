/*
 * Draws the character generator ROM from fonts installed on the host. `cgrom_build` walks the
 * plans in `kPlans`; for each it opens the first usable candidate with `open_source`, draws glyph
 * after glyph into a `Cell` and packs the cell into the ROM image. A character the chosen font
 * lacks is looked for in the later candidates, which are opened only then. Fonts with native JIS
 * codes are addressed by those codes, others through Unicode. Fonts or characters that cannot be
 * found leave blank cells instead of ending the build, and the result tells which fonts were used
 * or missing.
 */
#include "machine/cgrom_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include <iconv.h>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

namespace mivoda {

namespace {

// ---------------------------------------------------------------------------------------
// Font candidates. Each size lists the Linux stand-ins for the Windows faces, best first:
// bitmap fonts of the exact cell, then IPA outlines. Paths are relative to a font root.

struct Candidate {
    // Tried in each font root as it stands; if that fails, only the file name counts.
    const char* path;
    // Decides how `open_source` sizes the font: a bitmap needs a strike of the cell's height, an
    // outline is scaled to it.
    CgFontKind kind;
};

constexpr Candidate kIpaGothic{"opentype/ipafont-gothic/ipag.ttf", CgFontKind::outline};
constexpr Candidate kIpaMincho{"opentype/ipafont-mincho/ipam.ttf", CgFontKind::outline};
// Debian's alternatives links for "the" Japanese gothic/mincho outline font.
constexpr Candidate kAnyGothic{"truetype/fonts-japanese-gothic.ttf", CgFontKind::outline};
constexpr Candidate kAnyMincho{"truetype/fonts-japanese-mincho.ttf", CgFontKind::outline};

// The .ttf files marked as bitmaps must carry an embedded strike of the cell's height;
// `open_source` rejects one without it.
constexpr Candidate k8x8Fonts[] = {
    {"truetype/misaki/misaki_gothic.ttf", CgFontKind::bitmap},
    {"truetype/misaki/misaki_gothic_2nd.ttf", CgFontKind::bitmap},
    {"truetype/misaki/misaki_mincho.ttf", CgFontKind::bitmap},
    kIpaGothic,
    kAnyGothic,
};
// Serves both the 6x12 and the 12x12 plan; the latter widens the same characters to double width.
constexpr Candidate k6x12Fonts[] = {
    {"X11/misc/shnm6x12r.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/shnm6x12a.pcf.gz", CgFontKind::bitmap},
    kIpaGothic,
    kAnyGothic,
};
constexpr Candidate k8x16Fonts[] = {
    {"X11/misc/shnm8x16r.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/8x16rk.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/shnm8x16a.pcf.gz", CgFontKind::bitmap},
    kIpaGothic,
    kAnyGothic,
};
constexpr Candidate k16x16Fonts[] = {
    {"X11/misc/shnmk16min.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/shnmk16.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/j90-16.pcf.gz", CgFontKind::bitmap},
    {"X11/misc/jiskan16.pcf.gz", CgFontKind::bitmap},
    kIpaMincho,
    kAnyMincho,
    kIpaGothic,
};
constexpr Candidate k12x24Fonts[] = {
    {"X11/misc/12x24rk.pcf.gz", CgFontKind::bitmap},
    kIpaMincho,
    kAnyMincho,
    kIpaGothic,
};
constexpr Candidate k24x24Fonts[] = {
    {"X11/misc/jiskan24.pcf.gz", CgFontKind::bitmap},
    kIpaMincho,
    kAnyMincho,
    kIpaGothic,
};

// How one font of the ROM is drawn. `char_w` and `draw_x` are in pixels before and after the
// stretch respectively.
struct FontPlan {
    CgFont font;
    bool full_width;
    int char_w;   // the host font's character width: half of the em for single-byte codes
    // The 8x8 plan uses 2, which leaves two columns on either side of a 4-pixel character.
    int draw_x;   // where the glyph's origin lies in the cell
    int x_scale;  // horizontal stretch (12x12 draws 6-pixel characters 12 wide)
    // Takes two numbers, the glyph within the font and the glyph within the whole build. The total
    // in the texts, 15756, is 5 fonts of 256 glyphs plus 2 of 7238.
    Text progress_format;
    std::span<const Candidate> candidates;
};

// In build order, matching CgFont.
// clang-format off
const FontPlan kPlans[kCgFontCount] = {
    {CgFont::F8x8, false, 4, 2, 1,
     {"Building the 8x8 font (%d/256)\nTotal %d/15756", "8x8 フォント作成中 (%d/256)\nTotal %d/15756"}, k8x8Fonts},
    {CgFont::F6x12, false, 6, 0, 1,
     {"Building the 12x6 font (%d/256)\nTotal %d/15756", "12x6 フォント作成中 (%d/256)\n Total %d/15756"},
     k6x12Fonts},
    {CgFont::F12x12, false, 6, 0, 2,
     {"Building the 12x12 font (%d/256)\nTotal %d/15756", "12x12 フォント作成中 (%d/256)\n Total %d/15756"},
     k6x12Fonts},
    {CgFont::F8x16, false, 8, 0, 1,
     {"Building the 8x16 font (%d/256)\nTotal %d/15756", "8x16 フォント作成中 (%d/256)\nTotal %d/15756"},
     k8x16Fonts},
    {CgFont::F16x16, true, 16, 0, 1,
     {"Building the 16x16 font (%d/7238)\nTotal %d/15756", "16x16 フォント作成中 (%d/7238)\nTotal %d/15756"},
     k16x16Fonts},
    {CgFont::F12x24, false, 12, 0, 1,
     {"Building the 12x24 font (%d/256)\nTotal %d/15756", "12x24 フォント作成中 (%d/256)\nTotal %d/15756"},
     k12x24Fonts},
    {CgFont::F24x24, true, 24, 0, 1,
     {"Building the 24x24 font (%d/7238)\nTotal %d/15756", "24x24 フォント作成中 (%d/7238)\nTotal %d/15756"},
     k24x24Fonts},
};
// clang-format on

// ---------------------------------------------------------------------------------------
// Finding font files: the known place under each root first, then any file of that name.

class FontFinder {
public:
    // Keeps a reference to the list of roots, which must outlive the finder.
    explicit FontFinder(const std::vector<std::string>& roots) : roots_(roots) {}

    // Returns an empty string when no root has the file. The order of the roots decides between
    // several copies.
    std::string find(std::string_view relative) {
        std::error_code ec;
        for (const std::string& root : roots_) {
            std::filesystem::path p = std::filesystem::path(root) / relative;
            if (std::filesystem::is_regular_file(p, ec)) return p.string();
        }
        if (!indexed_) index();
        std::string name = std::filesystem::path(relative).filename().string();
        auto it = by_name_.find(name);
        return it == by_name_.end() ? std::string() : it->second;
    }

private:
    // One walk over the roots, only when a file is not where it usually is.
    void index() {
        // Set before the walk, so roots without fonts are not walked again for each missing
        // candidate.
        indexed_ = true;
        for (const std::string& root : roots_) {
            std::map<std::string, std::string> here;  // smallest path per name: a stable choice
            std::error_code ec;
            auto opts = std::filesystem::directory_options::skip_permission_denied;
            std::filesystem::recursive_directory_iterator it(root, opts, ec), end;
            // A root that does not exist or cannot be opened sets `ec` and is skipped; an error
            // during the walk ends it but keeps the names found so far.
            for (; !ec && it != end; it.increment(ec)) {
                // Kept apart from `ec`, so that one unreadable entry does not stop the walk.
                std::error_code fec;
                if (!it->is_regular_file(fec)) continue;
                std::string name = it->path().filename().string();
                std::string path = it->path().string();
                auto [pos, added] = here.emplace(name, path);
                if (!added && path < pos->second) pos->second = path;
            }
            for (auto& [name, path] : here) by_name_.emplace(name, path);  // earlier roots win
        }
    }

    const std::vector<std::string>& roots_;
    bool indexed_ = false;
    std::map<std::string, std::string> by_name_;
};

// Inflates the whole file into `out`. An empty result counts as a failure, since no font can be
// opened from it.
bool read_whole_gzip(const std::string& path, std::vector<unsigned char>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    unsigned char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    // gzread returns 0 at the end of the data and a negative number on an error.
    bool ok = n == 0;
    gzclose(f);
    return ok && !out.empty();
}

// ---------------------------------------------------------------------------------------
// Opened fonts.

enum class Charset { unicode, jisx0201, jisx0208 };

struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// One candidate font as opened for one plan. `tried` without `usable` marks a candidate that
// failed, so it is not opened again for each glyph.
struct Source {
    bool tried = false;
    bool usable = false;
    std::string path;
    CgFontKind kind = CgFontKind::none;
    // The memory a gzip-compressed font was inflated into; FreeType reads from it
    // (FreeType's own gzip stream re-inflates from the start on every backward seek).
    std::vector<unsigned char> data;
    // Must stay declared after `data`: members are destroyed in reverse order, and FreeType needs
    // the memory until the face is closed.
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
    Charset charset = Charset::unicode;
    int baseline = 0;  // rows from the cell top to the baseline
    int scale = 1;     // horizontal pixel repeat when blitting
};

// Only `s` is converted to upper case, so `prefix` has to be given in upper case.
bool starts_with_nocase(const char* s, std::string_view prefix) {
    for (char c : prefix) {
        if (!*s) return false;
        char d = *s++;
        if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
        if (d != c) return false;
    }
    return true;
}

// Finds, opens and sizes a candidate for `plan`. `usable` is set only at the very end, so a font
// that fails at any step stays out of the drawing even if its face was opened.
bool open_source(FT_Library lib, FontFinder& finder, const Candidate& cand, const FontPlan& plan, Source& s) {
    s.tried = true;
    s.path = finder.find(cand.path);
    if (s.path.empty()) return false;

    FT_Face face = nullptr;
    FT_Error err;
    if (s.path.size() > 3 && s.path.compare(s.path.size() - 3, 3, ".gz") == 0) {
        if (!read_whole_gzip(s.path, s.data)) return false;
        err = FT_New_Memory_Face(lib, s.data.data(), static_cast<FT_Long>(s.data.size()), 0, &face);
    } else {
        err = FT_New_Face(lib, s.path.c_str(), 0, &face);
    }
    if (err || !face) return false;
    s.face.reset(face);

    // Bitmap fonts of the X11 JIS encodings expose their native codes; everything else
    // is reached through Unicode.
    const char* encoding = nullptr;
    const char* registry = nullptr;
    bool native = false;
    if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry) {
        // JIS C 6226 is the earlier name of JIS X 0208. Comparing prefixes accepts registries with
        // a year behind the name.
        if (starts_with_nocase(registry, "JISX0208") || starts_with_nocase(registry, "JISC6226")) {
            s.charset = Charset::jisx0208;
            native = true;
        } else if (starts_with_nocase(registry, "JISX0201")) {
            s.charset = Charset::jisx0201;
            native = true;
        }
    }
    if (native) {
        // The codes of such a font are used as they are, so its first charmap is taken without
        // asking for Unicode.
        if (face->num_charmaps < 1 || FT_Set_Charmap(face, face->charmaps[0]) != 0) return false;
    } else {
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return false;
        s.charset = Charset::unicode;
    }
    // JIS X 0201 has only single-byte characters and JIS X 0208 only double-byte ones, so neither
    // can serve the other sort of plan. Unicode fonts pass both tests.
    if (plan.full_width && s.charset == Charset::jisx0201) return false;
    if (!plan.full_width && s.charset == Charset::jisx0208) return false;

    const CgFontLayout& l = cgrom_layout(plan.font);
    if (cand.kind == CgFontKind::bitmap) {
        int strike = -1;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            // Either the strike's height or its vertical ppem may match. The ppem is in 1/64 pixel
            // and is rounded: 1536 gives 24.
            if (face->available_sizes[i].height == l.height ||
                (face->available_sizes[i].y_ppem + 32) / 64 == l.height) {
                strike = i;
                break;
            }
        }
        if (strike < 0 || FT_Select_Size(face, strike) != 0) return false;
        // The ascender is in 1/64 pixel too: 896 gives a baseline 14 rows down.
        s.baseline = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
        s.scale = plan.x_scale;
    } else {
        if (!FT_IS_SCALABLE(face)) return false;
        // The em is the cell height; single-byte characters are half an em wide.
        const int x_ppem = (plan.full_width ? plan.char_w : 2 * plan.char_w) * plan.x_scale;
        // For the 12x12 plan this asks for an em 24 wide and 12 high, so a half-em character comes
        // out 12 wide. The stretch is thus already in the outline, and `scale` stays 1 below.
        if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(x_ppem), static_cast<FT_UInt>(l.height)) != 0) return false;
        long asc = face->ascender;
        long desc = -static_cast<long>(face->descender);
        // Without usable vertical metrics, 7/8 of the em is taken to lie above the baseline: 1792
        // of 2048 units.
        if (asc <= 0 || asc + desc <= 0) {
            asc = face->units_per_EM * 7 / 8;
            desc = face->units_per_EM - asc;
        }
        // Divides the cell's height in the ratio of ascender to descender, rounded to the nearest
        // row: 880 and 120 units in 24 rows give 21.
        s.baseline = static_cast<int>((2 * asc * l.height + (asc + desc)) / (2 * (asc + desc)));
        s.scale = 1;
    }
    s.kind = cand.kind;
    s.usable = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Characters.

// Unicode of full-width glyph g, through its Shift-JIS code; 0 where CP932 has none.
std::vector<uint32_t> fullwidth_unicode_table() {
    // Zero stands for "no character". If neither converter opens, the whole table stays zero and
    // only fonts with native JIS X 0208 codes can supply full-width glyphs.
    std::vector<uint32_t> table(kCgFullWidthGlyphs, 0);
    bool euc = false;
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // JIS X 0208 alone serves too: EUC-JP is the row and cell plus 0xA0.
        cd = iconv_open("UTF-32LE", "EUC-JP");
        euc = true;
        if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    }
    for (int g = 0; g < kCgFullWidthGlyphs; ++g) {
        char in[2];
        if (euc) {
            JisRowCell rc = cgrom_fullwidth_jis(g);
            in[0] = static_cast<char>(rc.row + 0xA0);
            in[1] = static_cast<char>(rc.cell + 0xA0);
        } else {
            // The lead byte comes first, whatever the host's byte order: 0x889F is sent as 0x88,
            // 0x9F.
            uint16_t sjis = cgrom_fullwidth_sjis(g);
            in[0] = static_cast<char>(sjis >> 8);
            in[1] = static_cast<char>(sjis & 0xFF);
        }
        unsigned char out[8];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 2, ol = sizeof out;
        // Returns the converter to its initial state, so a glyph that failed cannot affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Accepts only a conversion that used both input bytes and wrote exactly one code point,
        // which leaves 4 of the 8 output bytes free.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) continue;
        // Put together byte by byte from little-endian data, so the host's byte order does not
        // matter: 42 30 00 00 gives 0x3042.
        table[g] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
    return table;
}

// The printable ASCII range and the half-width katakana; the cells of all other codes stay blank.
bool halfwidth_has_character(int code) { return (code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF); }

// The Unicode characters that may stand for JIS X 0201 code `code`, best first.
int halfwidth_unicode(int code, uint32_t out[2]) {
    if (code == 0x5C) {  // yen sign in JIS X 0201
        out[0] = 0x00A5;
        out[1] = 0x005C;
        return 2;
    }
    if (code == 0x7E) {  // overline in JIS X 0201
        out[0] = 0x203E;
        out[1] = 0x007E;
        return 2;
    }
    // The katakana keep their order in Unicode, so an offset is enough: 0xB1 gives 0xFF71.
    out[0] = code < 0x80 ? static_cast<uint32_t>(code) : 0xFF61u + static_cast<uint32_t>(code - 0xA1);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Drawing.

struct Cell {
    // `blit` checks rows against the layout's height only, so no cell may be higher than 32 rows
    // or wider than 32 pixels.
    uint32_t rows[32];  // bit 31 = leftmost pixel
};

// Copies the glyph in the slot into the cell, positioned by the baseline. Pixels outside the cell
// are cut off; a pixel format other than mono or gray draws nothing.
void blit(const FT_GlyphSlot slot, const Source& s, const FontPlan& plan, Cell& cell) {
    const FT_Bitmap& b = slot->bitmap;
    const CgFontLayout& l = cgrom_layout(plan.font);
    // `bitmap_left` counts the font's own pixels, so it is stretched like the glyph; `draw_x`
    // already counts cell pixels.
    const int x0 = plan.draw_x + slot->bitmap_left * s.scale;
    // `bitmap_top` is measured upwards from the baseline: with the baseline at 14 and a top of 12,
    // the glyph starts in row 2.
    const int y0 = s.baseline - slot->bitmap_top;
    const int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
    for (unsigned y = 0; y < b.rows; ++y) {
        const int ty = y0 + static_cast<int>(y);
        if (ty < 0 || ty >= l.height) continue;
        // With a negative pitch the rows lie bottom to top in memory, so the top row is the last
        // one.
        const unsigned char* row = b.pitch >= 0 ? b.buffer + y * pitch : b.buffer + (b.rows - 1 - y) * pitch;
        for (unsigned x = 0; x < b.width; ++x) {
            bool on;
            if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                on = (row[x >> 3] >> (7 - (x & 7))) & 1;
            else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                on = row[x] >= 128;
            else
                return;
            if (!on) continue;
            // At a scale of 2, source column 3 fills columns 6 and 7 after `x0`.
            for (int k = 0; k < s.scale; ++k) {
                const int tx = x0 + static_cast<int>(x) * s.scale + k;
                if (tx >= 0 && tx < l.width) cell.rows[ty] |= 0x80000000u >> tx;
            }
        }
    }
}

// Loads `code` from `s`; false when the font has no such character.
bool load(Source& s, FT_ULong code) {
    FT_Face face = s.face.get();
    const FT_UInt gi = FT_Get_Char_Index(face, code);
    // Index 0 is the font's "missing character" glyph. Refusing it lets the caller turn to another
    // font instead of drawing a box.
    if (gi == 0) return false;
    // The glyph lands in the face's single slot, where the next load overwrites it, so it has to
    // be drawn before that.
    return FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
}

// Draws glyph `glyph` of `plan` from `s` into `cell`; false when `s` lacks the character.
bool draw_from(Source& s, const FontPlan& plan, int glyph, const std::vector<uint32_t>& unicode, Cell& cell) {
    bool loaded = false;
    if (plan.full_width) {
        if (s.charset == Charset::jisx0208) {
            const JisRowCell rc = cgrom_fullwidth_jis(glyph);
            // The native code is row and cell, each plus 0x20: row 16, cell 1 gives 0x3021.
            loaded = load(s, static_cast<FT_ULong>(((rc.row + 0x20) << 8) | (rc.cell + 0x20)));
        } else if (unicode[glyph] != 0) {
            loaded = load(s, unicode[glyph]);
        }
    } else if (s.charset == Charset::jisx0201) {
        // A single-byte glyph's number is its JIS X 0201 code.
        loaded = load(s, static_cast<FT_ULong>(glyph));
    } else {
        uint32_t cps[2];
        const int n = halfwidth_unicode(glyph, cps);
        // A substitute that is full-width in this font would not fit the cell.
        const long limit = static_cast<long>(plan.char_w) * (s.kind == CgFontKind::outline ? plan.x_scale : 1);
        // The advance of a stretched outline already includes the stretch, while a bitmap's does
        // not, hence the two limits.
        for (int i = 0; i < n && !loaded; ++i) {
            loaded = load(s, cps[i]);
            // Only a choice with another behind it can be refused for its width. In an 8-pixel
            // plan a yen sign 16 pixels wide gives way to the backslash; the last choice is taken
            // at any width.
            if (loaded && i + 1 < n && ((s.face->glyph->advance.x + 32) >> 6) > limit) loaded = false;
        }
    }
    if (!loaded) return false;
    blit(s.face->glyph, s, plan, cell);
    return true;
}

// Writes the leftmost pixels first, `row_bytes` for each row: a row of 12 set pixels in two bytes
// becomes FF F0. `dst` needs room for height times `row_bytes`.
void store(const Cell& cell, const CgFontLayout& l, uint8_t* dst) {
    for (int y = 0; y < l.height; ++y)
        for (int i = 0; i < l.row_bytes; ++i) *dst++ = static_cast<uint8_t>(cell.rows[y] >> (24 - 8 * i));
}

struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};

}  // namespace

std::vector<std::string> cgrom_default_font_roots() { return {"/usr/share/fonts", "/usr/local/share/fonts"}; }

CgRomBuildResult cgrom_build(uint8_t* cgrom, HostProgress& progress, Language language) {
    return cgrom_build(cgrom, progress, cgrom_default_font_roots(), language);
}

CgRomBuildResult cgrom_build(uint8_t* cgrom, HostProgress& progress, const std::vector<std::string>& font_roots,
                             Language language) {
    CgRomBuildResult result;
    // Returns before `ok` is set. Missing fonts, by contrast, do not clear `ok`; they show in
    // `missing`.
    if (!cgrom) return result;
    result.ok = true;
    std::memset(cgrom, 0, kCgRomBytes);

    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
    {
        FT_Library lib = nullptr;
        // If FreeType does not start, `library` stays null: every font is then reported missing
        // and the loop below still writes blank cells and reports progress.
        if (FT_Init_FreeType(&lib) == 0) library.reset(lib);
    }
    FontFinder finder(font_roots);
    std::vector<uint32_t> unicode;  // of the full-width glyphs, made for the first full-width font

    progress.progress_begin(kCgRomBuildGlyphs, kCgRomBuildTitle.in(language));
    int n = 0;
    for (const FontPlan& plan : kPlans) {
        const CgFontLayout& l = cgrom_layout(plan.font);
        CgFontUse& use = result.fonts[static_cast<int>(plan.font)];
        // Lives for one plan only, so its faces are closed before the next plan and before
        // `library`, which they depend on.
        std::vector<Source> sources(plan.candidates.size());

        // The preferred source is the first that opens; later ones only when it lacks a character.
        size_t primary = sources.size();
        if (library) {
            for (size_t i = 0; i < sources.size(); ++i) {
                // Candidates ahead of the one that opens have been tried and failed, so the search
                // for a glyph can start at `primary`.
                if (open_source(library.get(), finder, plan.candidates[i], plan, sources[i])) {
                    primary = i;
                    break;
                }
            }
        }
        // The table has its full size once made, even if all its entries are zero, so being empty
        // means "not made yet".
        if (plan.full_width && unicode.empty()) unicode = fullwidth_unicode_table();
        if (primary < sources.size()) {
            use.file = sources[primary].path;
            use.kind = sources[primary].kind;
        } else {
            // One bit per font, at the position of its CgFont value.
            result.missing |= 1u << static_cast<int>(plan.font);
        }

        // `n` runs on across the plans, so `n + 1` is the count within the whole build.
        for (int glyph = 0; glyph < l.glyphs; ++glyph, ++n) {
            Cell cell{};
            const bool has_char = plan.full_width || halfwidth_has_character(glyph);
            if (has_char && primary < sources.size()) {
                for (size_t i = primary; i < sources.size(); ++i) {
                    Source& s = sources[i];
                    // A fallback is opened at the first glyph that needs it and then kept for the
                    // rest of the plan.
                    if (!s.tried) open_source(library.get(), finder, plan.candidates[i], plan, s);
                    if (!s.usable) continue;
                    // On false the cell is untouched, so the next source starts from a blank one.
                    if (draw_from(s, plan, glyph, unicode, cell)) {
                        ++use.drawn;
                        // These glyphs are counted in `drawn` as well.
                        if (i != primary) ++use.from_fallback;
                        break;
                    }
                }
            }
            // Also stores the blank cell of a glyph without a character or a source.
            store(cell, l, cgrom + cgrom_glyph_offset(plan.font, glyph));

            // Reports the first and last glyph of each font and every 50th of the whole build.
            if (glyph == 0 || glyph == l.glyphs - 1 || (n + 1) % 50 == 0) {
                char text[128];
                std::snprintf(text, sizeof text, plan.progress_format.in(language), glyph + 1, n + 1);
                progress.progress_update(n + 1, text);
            }
        }
    }
    progress.progress_end();
    return result;
}

}  // namespace mivoda
