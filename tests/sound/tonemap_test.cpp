// MIMPI tone maps: the line reader, the line parser with the example lines and the
// lines it must ignore, loading files (CR LF, long lines, empty, binary, missing)
// and when mapping is active.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sound/tonemap.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

std::vector<std::string> read_lines(const std::string& content) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    ToneMapLineReader reader(f);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    std::fclose(f);
    return lines;
}

TEST(ToneMapLineReader, SplitsAtCrOrLfWithinEachPieceOf127Bytes) {
    const std::string x127(127, 'x'), x126(126, 'x');
    struct Case {
        const char* what;
        std::string in;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"one line without an end", "abc", {"abc"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"an empty line", "a\n\nb", {"a", "", "b"}},
        {"CR LF gives an empty line after each line", "a\r\nb\r\n", {"a", "", "b", ""}},
        {"CR alone", "a\rb", {"a", "b"}},
        {"127 bytes then LF: the LF is the next piece", x127 + "\n", {x127, ""}},
        {"126 bytes then LF", x126 + "\nz", {x126, "z"}},
        {"128 bytes: the last goes on as the next line", x127 + "y\n", {x127, "y"}},
        {"a long line in pieces",
         std::string(300, 'q'),
         {std::string(127, 'q'), std::string(127, 'q'), std::string(46, 'q')}},
        {"NUL bytes are part of a line", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_lines(c.in), c.lines) << c.what;
}

TEST(ToneMapLineReader, KeepsItsPlaceAcrossLargeFiles) {
    std::string in;
    std::vector<std::string> want;
    for (int i = 0; i < 3000; ++i) {
        std::string line = std::to_string(i) + std::string(size_t(i % 200), '.');
        in += line + "\r\n";
        // Pieces of at most 127 bytes, then the empty line the LF of CR LF makes.
        for (size_t at = 0; at < line.size() || at == 0; at += 127) {
            want.push_back(line.substr(at, 127));
            if (line.size() - at == 127) want.push_back("");  // the CR came just after a full piece
        }
        want.push_back("");
    }
    EXPECT_EQ(read_lines(in), want);
}

// The state of a map as the test compares it.
struct MapState {
    std::array<uint8_t, ToneMap::kChannels> selector{};
    std::array<ToneMap::ToneMapTable, ToneMap::kTables> tables{};
    bool operator==(const MapState&) const = default;
};

MapState state_of(const ToneMap& m) {
    MapState s;
    for (int c = 0; c < ToneMap::kChannels; ++c) s.selector[size_t(c)] = m.selector(c);
    for (int f = 0; f < ToneMap::kTables; ++f) s.tables[size_t(f)] = m.table(f);
    return s;
}

MapState identity() {
    MapState s;
    s.selector.fill(ToneMap::kFamilyLa);
    s.selector[9] = ToneMap::kFamilyRhythm;  // MIDI channel 10
    for (auto& t : s.tables)
        for (int p = 0; p < ToneMap::kPrograms; ++p) t[size_t(p)] = uint8_t(p);
    return s;
}

TEST(ToneMap, StartsAsIdentityWithChannelTenRhythm) {
    ToneMap m;
    EXPECT_EQ(state_of(m), identity());
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.active());
    for (int c = 0; c < 16; ++c) EXPECT_EQ(m.map(c, 42), 42);
}

TEST(ToneMap, ParsesLines) {
    // Each line on its own, from a fresh map: what it changes, if anything.
    struct Case {
        const char* line;
        int channel;  // 1-16 when the line sets a selector
        uint8_t selector;
        int family;         // 0-2 when the line sets a table entry
        int program, sent;  // 1-based, as in the file
    };
    constexpr int kNone = -1;
    const Case cases[] = {
        // The documented examples.
        {"@10 RHYTHM", 10, ToneMap::kFamilyRhythm, kNone, 0, 0},
        {"@1 gs", 1, ToneMap::kFamilyGs, kNone, 0, 0},
        {"2 1 17", kNone, 0, 2, 1, 17},
        {"0 5 3:25", kNone, 0, 0, 5, 25},
        // Selectors: keywords in any case, the keyword only a prefix of the rest.
        {"@2 GSX", 2, ToneMap::kFamilyGs, kNone, 0, 0},
        {"@3 pcm", 3, ToneMap::kFamilyPcm, kNone, 0, 0},
        {" \t@16\tLa", 16, ToneMap::kFamilyLa, kNone, 0, 0},
        {"@10 LA", 10, ToneMap::kFamilyLa, kNone, 0, 0},
        {"@4Rhythm section", 4, ToneMap::kFamilyRhythm, kNone, 0, 0},
        // Table entries.
        {"1 128 1", kNone, 0, 1, 128, 1},
        {"  2\t64  100 ; comment", kNone, 0, 2, 64, 100},
        {"0 1 2x", kNone, 0, 0, 1, 2},
        {"0 1 2 :9", kNone, 0, 0, 1, 2},
        {"0 1 2: 9", kNone, 0, 0, 1, 9},
        {"0 1 2:3:4", kNone, 0, 0, 1, 3},
        {"0 1 999:7", kNone, 0, kNone, 0, 0},
        // Ignored lines.
        {"0 129 5", kNone, 0, kNone, 0, 0},
        {"3 1 1", kNone, 0, kNone, 0, 0},
        {"@17 GS", kNone, 0, kNone, 0, 0},
        {"@0 GS", kNone, 0, kNone, 0, 0},
        {"@ GS", kNone, 0, kNone, 0, 0},
        {"@ 2 GS", kNone, 0, kNone, 0, 0},
        {"@2 G", kNone, 0, kNone, 0, 0},
        {"@2 XG", kNone, 0, kNone, 0, 0},
        {"@2", kNone, 0, kNone, 0, 0},
        {"@", kNone, 0, kNone, 0, 0},
        {"0 0 5", kNone, 0, kNone, 0, 0},
        {"0 5 0", kNone, 0, kNone, 0, 0},
        {"0 5 129", kNone, 0, kNone, 0, 0},
        {"0 5 3:", kNone, 0, kNone, 0, 0},
        {"0 5 3:0", kNone, 0, kNone, 0, 0},
        {"0 5 3:129", kNone, 0, kNone, 0, 0},
        {"0 5", kNone, 0, kNone, 0, 0},
        {"0 5 ", kNone, 0, kNone, 0, 0},
        {"2x1 17", kNone, 0, kNone, 0, 0},
        {"x 1 2", kNone, 0, kNone, 0, 0},
        {"; 2 1 17", kNone, 0, kNone, 0, 0},
        {"99999999999999999999 1 2", kNone, 0, kNone, 0, 0},
        {"0 99999999999999999999 2", kNone, 0, kNone, 0, 0},
        {"", kNone, 0, kNone, 0, 0},
        {"   ", kNone, 0, kNone, 0, 0},
    };
    for (const Case& c : cases) {
        ToneMap m;
        m.parse_line(c.line);
        MapState want = identity();
        if (c.channel != kNone) want.selector[size_t(c.channel - 1)] = c.selector;
        if (c.family != kNone) want.tables[size_t(c.family)][size_t(c.program - 1)] = uint8_t(c.sent - 1);
        EXPECT_EQ(state_of(m), want) << '"' << c.line << '"';
    }
}

TEST(ToneMap, MapsThroughTheChannelsTable) {
    ToneMap m;
    for (const char* line : {"@1 GS", "@2 PCM", "@3 RHYTHM", "2 1 17", "1 1 33", "0 1 49", "2 128 1"})
        m.parse_line(line);
    struct Case {
        int channel;
        uint8_t program, sent;
    };
    const Case cases[] = {{0, 0, 16},  {1, 0, 32}, {3, 0, 48},  {2, 0, 0},    {9, 0, 0},
                          {0, 127, 0}, {0, 5, 5},  {15, 0, 48}, {0, 0x80, 16}};  // bit 7 of the program is ignored
    for (const Case& c : cases) EXPECT_EQ(m.map(c.channel, c.program), c.sent) << c.channel << " " << int(c.program);
}

class ToneMapFile : public ::testing::Test {
protected:
    ToneMap load(const std::string& content) {
        test::write_text(dir / "map.def", content);
        ToneMap m;
        m.load(dir / "map.def");
        return m;
    }
    test::TempDir dir;
};

TEST_F(ToneMapFile, TheExampleWithEitherLineEnd) {
    MapState want = identity();
    want.selector[9] = ToneMap::kFamilyRhythm;
    want.selector[0] = ToneMap::kFamilyGs;
    want.tables[2][0] = 16;
    want.tables[0][4] = 24;
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        const std::string e = eol;
        ToneMap m = load("@10 RHYTHM" + e + "@1 gs" + e + "2 1 17" + e + "0 5 3:25" + e);
        EXPECT_TRUE(m.loaded());
        EXPECT_EQ(state_of(m), want) << int(eol[0]) << " line end";
        EXPECT_EQ(m.map(0, 0), 16);
    }
}

TEST_F(ToneMapFile, LongLinesAreParsedInPieces) {
    // A line of 127 junk bytes then an entry: the entry is a piece of its own.
    ToneMap a = load(std::string(127, 'x') + "2 1 17\n");
    EXPECT_EQ(a.table(2)[0], 16);
    // An entry cut by the 127-byte limit is lost in both halves.
    ToneMap b = load(std::string(124, ' ') + "2 1 17\n");
    EXPECT_EQ(state_of(b), identity());
}

TEST_F(ToneMapFile, EmptyBinaryAndMissingFiles) {
    ToneMap empty = load("");
    EXPECT_TRUE(empty.loaded());
    EXPECT_EQ(state_of(empty), identity());

    // Random bytes of every value, with line ends among them: whatever the parser
    // takes from them stays within the tables' range.
    std::mt19937 rng(7);
    std::string binary(200000, '\0');
    for (char& c : binary) c = char(rng());
    ToneMap junk = load(binary);
    EXPECT_TRUE(junk.loaded());
    for (int c = 0; c < ToneMap::kChannels; ++c) EXPECT_LE(junk.selector(c), ToneMap::kFamilyRhythm);
    for (int f = 0; f < ToneMap::kTables; ++f)
        for (uint8_t v : junk.table(f)) EXPECT_LT(v, ToneMap::kPrograms);

    // A file that cannot be read gives no lines but counts as loaded; a directory
    // is not read at all.
    for (const std::filesystem::path& p : {dir / "missing.def", dir.path()}) {
        ToneMap m;
        m.parse_line("@1 GS");
        m.load(p);
        EXPECT_TRUE(m.loaded()) << p;
        EXPECT_EQ(state_of(m), identity()) << p;
    }
}

TEST_F(ToneMapFile, LoadingStartsAfreshAndDecidesWhetherMappingIsActive) {
    ToneMap m = load("@1 GS\n2 1 17\n");
    m.activate(true);
    EXPECT_TRUE(m.active());
    m.activate(false);
    EXPECT_FALSE(m.active()) << "ToneMapping off";

    test::write_text(dir / "other.def", "1 1 2\n");
    m.load(dir / "other.def");
    MapState want = identity();
    want.tables[1][0] = 1;
    EXPECT_EQ(state_of(m), want) << "the first file's lines are gone";
    m.activate(true);
    EXPECT_TRUE(m.active());

    // An empty ToneMapFile: nothing loaded and mapping inactive, whatever the setting.
    m.load("");
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.active());
    m.activate(true);
    EXPECT_FALSE(m.active());
    EXPECT_EQ(state_of(m), identity());
}

}  // namespace
}  // namespace mivoda
