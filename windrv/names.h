// The guest's names: name records as Human68k hands them over, the search patterns
// and paths built from them, and the rules for which host names a guest may see.
// Everything here works on Shift-JIS bytes and touches no host file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivoda {

// The guest's name record: drive, path (0x09 separates directories, a leading 0x09
// is the root), and the name in three space-padded parts.
struct NameRecord {
    static constexpr uint32_t kSize = 88;
    static constexpr uint32_t kDrive = 1;
    static constexpr uint32_t kPath = 2;
    static constexpr uint32_t kPathSize = 65;
    static constexpr uint32_t kName1 = 67;
    static constexpr uint32_t kExt = 75;
    static constexpr uint32_t kName2 = 78;
    static constexpr uint8_t kSeparator = 0x09;
    static constexpr size_t kName1Size = 8;
    static constexpr size_t kExtSize = 3;
    static constexpr size_t kName2Size = 10;

    bool operator==(const NameRecord&) const = default;

    uint8_t drive = 0;
    std::array<uint8_t, kPathSize> path{};
    std::array<uint8_t, kName1Size> name1{};
    std::array<uint8_t, kExtSize> ext{};
    std::array<uint8_t, kName2Size> name2{};

    static NameRecord from_bytes(const uint8_t* record);
    // The path bytes up to their NUL (at most 65).
    std::string_view path_text() const;
    bool root() const { return path[1] == 0; }
};

// A fixed-size name field up to its first space or NUL.
std::string field_text(const uint8_t* field, size_t size);

// "C:" followed by the path with '\' for 0x09, no trailing '\': "C:" for the root.
std::string host_directory_path(char drive, const NameRecord& record);
// The name part of a search pattern: "*.*", "AB??????", "FOO.TXT", "LONG*.C" ...
std::string name_pattern(const NameRecord& record);
// The directory path, '\' and the name pattern: "C:\DIR\*.*".
std::string host_pattern(char drive, const NameRecord& record);
// The name a directory is made or removed by: first part, with long names the
// second, then '.' and the extension when there is one.
std::string directory_name(const NameRecord& record, bool long_names);

// The guest's directories of a path, in order (empty pieces between separators
// are dropped, as a doubled '\' is).
std::vector<std::string> path_components(std::string_view path);

// 18.3: empty, or no space and either no '.' and at most 18 bytes, or the last '.'
// at index 18 or less with at most 3 bytes after it.
bool valid_18_3(std::string_view name);
// 8.3: no space, at most one '.', at most 8 bytes before it and 3 after it.
bool valid_8_3(std::string_view name);
// '+', '=', '[' or ']' outside a two-byte character: such names are never listed.
bool has_forbidden_char(std::string_view sjis);
bool has_wildcard(std::string_view sjis);
// "." or ".." or any name of dots only.
bool dots_only(std::string_view name);
// A host name (UTF-8) that may become a guest name or a guest name that may become
// a host name: no separator, drive colon, wildcard, quote, redirection or control
// byte, and not made of dots only.
bool safe_host_name(std::string_view utf8);

// Whether a name (Shift-JIS) matches a search pattern: the pattern and the name are
// each split at their last '.', and the two halves matched separately, '*' standing
// for any run of characters, '?' for one character (or none at the end of a half);
// letters match without regard to case, two-byte characters byte for byte.
bool name_matches(std::string_view pattern, std::string_view name);
// Equal without regard to the case of single-byte letters.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The base and extension a host name is shown by: with long names split at the last
// '.', otherwise at the first.
struct SplitName {
    std::string base;
    std::string ext;
};
SplitName split_name(std::string_view name, bool long_names);

}  // namespace mivoda
