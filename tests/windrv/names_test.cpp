// Guest names: search patterns and paths from name records, the 18.3 and 8.3 rules,
// pattern matching, and Shift-JIS conversion both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "windrv/names.h"
#include "windrv/shift_jis.h"

namespace mivoda {
namespace {

// Builds a raw name record the way the guest lays it out. Short name1 and ext fields are padded
// with spaces and name2 with zero bytes; longer parts are cut at 8, 10 and 3 bytes. The path is
// copied without a limit, so it must fit its field.
NameRecord record(std::string_view path, std::string_view name1, std::string_view name2, std::string_view ext) {
    uint8_t bytes[NameRecord::kSize] = {};
    // The record separates directories with the byte 0x09, so tests can write ordinary
    // backslashes; the rest of the field stays zero.
    for (size_t i = 0; i < path.size(); ++i) bytes[NameRecord::kPath + i] = path[i] == '\\' ? 0x09 : uint8_t(path[i]);
    for (size_t i = 0; i < 8; ++i) bytes[NameRecord::kName1 + i] = i < name1.size() ? uint8_t(name1[i]) : ' ';
    for (size_t i = 0; i < 10; ++i) bytes[NameRecord::kName2 + i] = i < name2.size() ? uint8_t(name2[i]) : '\0';
    for (size_t i = 0; i < 3; ++i) bytes[NameRecord::kExt + i] = i < ext.size() ? uint8_t(ext[i]) : ' ';
    return NameRecord::from_bytes(bytes);
}

TEST(WinDrvNames, HostPatternsFromNameRecords) {
    const struct {
        const char* path;
        const char* name1;
        const char* name2;
        const char* ext;
        const char* pattern;
    } cases[] = {
        {"\\DIR\\", "????????", "??????????", "???", "C:\\DIR\\*.*"},
        {"\\", "AB??????", "", "", "C:\\AB??????"},
        {"\\", "FOO", "", "TXT", "C:\\FOO.TXT"},
        {"\\", "LONGFILE", "NAME01", "C", "C:\\LONGFILENAME01.C"},
        {"\\", "ABCDEFGH", "IJKLMN????", "T??", "C:\\ABCDEFGHIJKLMN*.T*"},
        {"\\", "ABC?????", "", "?XT", "C:\\ABC?????.?XT"},
        {"\\", "ABCDEFGH", "IJKLMNOP?Q", "", "C:\\ABCDEFGHIJKLMNOP?Q"},
        {"\\A\\B\\", "X", "", "Y", "C:\\A\\B\\X.Y"},
        {"\\A\\", "????????", "", "", "C:\\A\\*"},
        {"\\", "AB?", "CD", "?", "C:\\AB?CD.?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(host_pattern('C', record(c.path, c.name1, c.name2, c.ext)), c.pattern);
    }
}

TEST(WinDrvNames, DirectoryPathsAndDirectoryNames) {
    // Just the path field counts here. The closing separator is dropped, so the root is the bare
    // drive, "E:", and not "E:\".
    EXPECT_EQ(host_directory_path('E', record("\\", "", "", "")), "E:");
    EXPECT_EQ(host_directory_path('E', record("\\DIR\\", "", "", "")), "E:\\DIR");
    EXPECT_EQ(host_directory_path('E', record("\\A\\B\\", "", "", "")), "E:\\A\\B");
    EXPECT_TRUE(record("\\", "", "", "").root());
    EXPECT_FALSE(record("\\A\\", "", "", "").root());

    // The 13 letters are split as 8 in name1 and 5 in name2. With the flag false name2 is left
    // out, which cuts the base to LONGDIRE but keeps the extension.
    const auto longdir = record("\\", "LONGDIRE", "CTORY", "D");
    EXPECT_EQ(directory_name(longdir, true), "LONGDIRECTORY.D");
    EXPECT_EQ(directory_name(longdir, false), "LONGDIRE.D");
    EXPECT_EQ(directory_name(record("\\", "NEWDIR", "", ""), true), "NEWDIR");  // no trailing dot

    // The input is the raw path field, with tabs as separators. Empty pieces are dropped, so
    // leading, closing and doubled tabs add no component.
    EXPECT_EQ(path_components("\tA\tBC\t"), (std::vector<std::string>{"A", "BC"}));
    EXPECT_EQ(path_components("\t"), std::vector<std::string>{});
    EXPECT_EQ(path_components("\tA\t\tB"), (std::vector<std::string>{"A", "B"}));
}

TEST(WinDrvNames, NameRules) {
    // The rows sit on the limits: a base of 18 characters passes the long rule and 19 fails, 8
    // passes the short rule and 9 fails. An extension of four letters or a space fails both, and a
    // second dot is accepted by the long rule alone.
    const struct {
        const char* name;
        bool long_ok;   // 18.3
        bool short_ok;  // 8.3
    } cases[] = {
        {"FOO.TXT", true, true},
        {"FOOBARBA.TXT", true, true},
        {"FOOBARBAZ.TXT", true, false},
        {"LongFileName01.txt", true, false},
        {"ABCDEFGHIJKLMNOPQR", true, false},
        {"ABCDEFGHIJKLMNOPQRS", false, false},
        {"ABCDEFGHIJKLMNOPQR.TXT", true, false},
        {"ABCDEFGHIJKLMNOPQRS.TXT", false, false},
        {"A.TEXT", false, false},
        {"has space.txt", false, false},
        {"a.b.c", true, false},
        {"README", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_18_3(c.name), c.long_ok);
        EXPECT_EQ(valid_8_3(c.name), c.short_ok);
    }
    // An empty name passes this length rule, so it does not replace safe_host_name, which refuses
    // one.
    EXPECT_TRUE(valid_18_3(""));
}

// The two checks see different text: has_forbidden_char gets the guest's Shift-JIS bytes,
// safe_host_name the UTF-8 name used on the host.
TEST(WinDrvNames, ForbiddenCharactersAndHostSafety) {
    EXPECT_TRUE(has_forbidden_char("A+B.TXT"));
    EXPECT_TRUE(has_forbidden_char("A=B"));
    EXPECT_TRUE(has_forbidden_char("[X]"));
    EXPECT_FALSE(has_forbidden_char("ABC.TXT"));
    EXPECT_FALSE(has_forbidden_char("\x83\x5B\x83\x5D.TXT"));  // katakana whose second bytes are '[' and ']'

    // Names made of dots alone, either kind of slash, and the drive colon could lead away from the
    // intended entry; wildcards and control characters are refused as well. A leading dot by
    // itself is accepted below, although directory listings leave such files out.
    for (const char* bad :
         {"", ".", "..", "...", "a/b", "a\\b", "C:", "a*", "a?", "a\"b", "a<b", "a>b", "a|b", "tab\there", "del\x7F"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(safe_host_name(bad));
    }
    for (const char* good : {"a", "foo.txt", "表.txt", ".x"}) EXPECT_TRUE(safe_host_name(good)) << good;
}

TEST(WinDrvNames, PatternMatching) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", "..", true},
        {"AB??????", "AB", true},
        {"AB??????", "ABCDEFGH", true},
        {"AB??????", "ABCDEFGHI", false},
        {"AB??????", "ABC.TXT", false},
        {"FOO.TXT", "foo.txt", true},
        {"FOO.TXT", "foo.txx", false},
        {"*.C", "x.c", true},
        {"*.C", "x.cc", false},
        {"LONG*", "LONGFILENAME01", true},
        {"LONG*", "LONGFILENAME01.TXT", false},
        {"LONG*.*", "LONGFILENAME01.TXT", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"*", "", true},
        // clang-format off
        {"\x95\x5C*", "\x95\x5C" "abc", true},   // a two-byte character whose second byte is '\'
        {"\x83\x41", "\x83\x61", false},         // second bytes are not letters: no case folding
        {"?", "\x95\x5C", true},                 // '?' takes a whole two-byte character
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(name_matches(c.pattern, c.name), c.match);
    }
}

// The flag picks the dot that starts the extension: the last one when true, the first one when
// false. So a.b.c gives "a.b" and "c", or "a" and "b.c". The parent entry ".." must stay whole,
// with no extension split off.
TEST(WinDrvNames, SplitForTheFileControlBlock) {
    EXPECT_EQ(split_name("a.b.c", true).base, "a.b");
    EXPECT_EQ(split_name("a.b.c", true).ext, "c");
    EXPECT_EQ(split_name("a.b.c", false).base, "a");
    EXPECT_EQ(split_name("a.b.c", false).ext, "b.c");
    EXPECT_EQ(split_name("README", true).ext, "");
    EXPECT_EQ(split_name("..", true).base, "..");
}

TEST(WinDrvShiftJis, ConvertsCleanNamesBothWays) {
    ShiftJis sjis;
    const struct {
        const char* sjis;
        const char* utf8;
    } cases[] = {
        {"FOO.TXT", "FOO.TXT"},  {"\x95\x5C.TXT", "表.TXT"}, {"\x83\x74\x83\x40\x83\x43\x83\x8B", "ファイル"},
        {"\xB1\xB2\xB3", "ｱｲｳ"},  // half-width katakana: one byte each
        {"\x81\x60", "～"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out;
        // The same string receives both results in turn, so each conversion must replace what it
        // holds; appending would give FOO.TXTFOO.TXT in the second check.
        ASSERT_TRUE(sjis.to_utf8(c.sjis, out));
        EXPECT_EQ(out, c.utf8);
        ASSERT_TRUE(sjis.from_utf8(c.utf8, out));
        EXPECT_EQ(out, c.sjis);
    }
}

// A name is accepted only if converting it back gives the same bytes. Otherwise the guest could be
// shown a name that, when sent back, leads to a different file or to none.
TEST(WinDrvShiftJis, RefusesNamesThatDoNotSurviveTheRoundTrip) {
    ShiftJis sjis;
    std::string out;
    // A character with a second code: converting back would name another file.
    EXPECT_FALSE(sjis.to_utf8("\xED\x40", out));
    EXPECT_FALSE(sjis.to_utf8("A\x81", out));                   // a lead byte without its second byte
    EXPECT_FALSE(sjis.to_utf8("\x85\x40", out));                // an unassigned code
    EXPECT_FALSE(sjis.from_utf8("\xFF.txt", out));              // not UTF-8
    EXPECT_FALSE(sjis.from_utf8("\xF0\x9F\x98\x80.txt", out));  // not in the guest's character set
    // Code 81 60 is paired with FULLWIDTH TILDE in the table above, so WAVE DASH has no way back
    // to itself.
    EXPECT_FALSE(sjis.from_utf8("\xE3\x80\x9C", out));          // WAVE DASH comes back as FULLWIDTH TILDE
}

}  // namespace
}  // namespace mivoda
