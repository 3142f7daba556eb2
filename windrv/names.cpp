/*
 * Turns the fixed-width name fields of a guest record into ordinary strings, and decides which
 * names are acceptable and which match a pattern. from_bytes copies a raw record; name_pattern,
 * host_pattern and directory_name build text from that copy, while the checks and comparisons
 * further down work on plain strings. Comparisons step by Shift-JIS character, because the second
 * byte of a pair can have the value of an ASCII letter. Length limits are counted in bytes, not
 * characters.
 */
#include "windrv/names.h"

#include <cstring>

#include "windrv/shift_jis.h"

namespace mivoda {

namespace {

constexpr size_t kName1Size = NameRecord::kName1Size;
constexpr size_t kName2Size = NameRecord::kName2Size;
constexpr size_t kExtSize = NameRecord::kExtSize;
constexpr size_t kLongBase = kName1Size + kName2Size;

// Bytes in the character starting at s[i]: 2 for a complete two-byte character.
size_t char_length(std::string_view s, size_t i) {
    // A lead byte at the very end counts as one, so stepping by this length cannot pass the end of
    // the string.
    return ShiftJis::lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// `text` with its trailing run of '?' replaced by one '*'.
std::string collapse_trailing_queries(std::string text) {
    size_t keep = text.size();
    while (keep > 0 && text[keep - 1] == '?') --keep;
    text.resize(keep);
    return text + "*";
}

bool only_wildcards(std::string_view p) {
    for (char c : p)
        if (c != '?' && c != '*') return false;
    return true;
}

bool match_part(std::string_view p, std::string_view n) {
    size_t i = 0;
    while (i < p.size()) {
        if (p[i] == '*') {
            const std::string_view rest = p.substr(i + 1);
            // Tries the rest of the pattern at each character boundary, the empty tail included,
            // so '*' can also stand for nothing.
            for (size_t j = 0;; j += char_length(n, j)) {
                if (match_part(rest, n.substr(j))) return true;
                if (j >= n.size()) return false;
            }
        }
        if (n.empty()) return only_wildcards(p.substr(i));
        const size_t len = char_length(n, 0);
        if (p[i] == '?') {
            ++i;
            n.remove_prefix(len);
            continue;
        }
        const size_t plen = char_length(p, i);
        if (plen != len) return false;
        // Two-byte characters are compared exactly: folding case in a second byte between 'a' and
        // 'z' would make different characters equal.
        if (len == 2 ? (p[i] != n[0] || p[i + 1] != n[1]) : ascii_upper(p[i]) != ascii_upper(n[0])) return false;
        i += plen;
        n.remove_prefix(len);
    }
    return n.empty();
}

// Splits at the last '.'; a name of dots only has no extension.
std::pair<std::string_view, std::string_view> at_last_dot(std::string_view s) {
    const size_t dot = s.rfind('.');
    if (dot == std::string_view::npos || dots_only(s)) return {s, {}};
    return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

// Reads at fixed offsets without a length, so the caller must supply a complete record. The result
// is a copy and does not need the buffer afterwards.
NameRecord NameRecord::from_bytes(const uint8_t* record) {
    NameRecord r;
    r.drive = record[kDrive];
    std::memcpy(r.path.data(), record + kPath, r.path.size());
    std::memcpy(r.name1.data(), record + kName1, r.name1.size());
    std::memcpy(r.ext.data(), record + kExt, r.ext.size());
    std::memcpy(r.name2.data(), record + kName2, r.name2.size());
    return r;
}

// The view points into this record and must not outlive it. A path that fills the field needs no
// NUL.
std::string_view NameRecord::path_text() const {
    const char* p = reinterpret_cast<const char*>(path.data());
    size_t n = 0;
    while (n < path.size() && p[n] != '\0') ++n;
    return {p, n};
}

std::string field_text(const uint8_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != ' ' && field[n] != '\0') ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string host_directory_path(char drive, const NameRecord& record) {
    std::string out{drive, ':'};
    for (char c : record.path_text()) out += c == char(NameRecord::kSeparator) ? '\\' : c;
    if (out.size() > 2 && out.back() == '\\') out.pop_back();
    return out;
}

std::string name_pattern(const NameRecord& record) {
    std::string out;
    // A name1 made wholly of '?' stands for the whole base, so name2 is not looked at.
    if (std::memcmp(record.name1.data(), "????????", kName1Size) == 0) {
        out = "*";
    } else {
        out = field_text(record.name1.data(), kName1Size) + field_text(record.name2.data(), kName2Size);
        if (out.size() == kLongBase && out.back() == '?') out = collapse_trailing_queries(out);
    }
    std::string ext = field_text(record.ext.data(), kExtSize);
    if (ext.empty()) return out;
    if (ext.size() == kExtSize && ext.back() == '?') ext = collapse_trailing_queries(ext);
    return out + "." + ext;
}

// For drive C and a path of one separator the directory part is "C:", so the backslash added here
// is the only one before the pattern.
std::string host_pattern(char drive, const NameRecord& record) {
    return host_directory_path(drive, record) + "\\" + name_pattern(record);
}

std::string directory_name(const NameRecord& record, bool long_names) {
    std::string out = field_text(record.name1.data(), kName1Size);
    if (long_names) out += field_text(record.name2.data(), kName2Size);
    const std::string ext = field_text(record.ext.data(), kExtSize);
    // The host would ignore a trailing dot; here it would become part of the name.
    if (!ext.empty()) out += "." + ext;
    return out;
}

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(char(NameRecord::kSeparator), start);
        if (end == std::string_view::npos) end = path.size();
        // Empty pieces are dropped, so leading, trailing or doubled separators make no difference,
        // and a path of separators alone gives an empty list.
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool valid_18_3(std::string_view name) {
    if (name.empty()) return true;
    if (name.find(' ') != std::string_view::npos) return false;
    // The last dot divides: "a.b.c" has the base "a.b" and the extension "c". valid_8_3 refuses
    // that name for its second dot.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name.size() <= kLongBase;
    return dot <= kLongBase && name.size() - dot - 1 <= kExtSize;
}

bool valid_8_3(std::string_view name) {
    if (name.empty() || name.find(' ') != std::string_view::npos) return false;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return name.size() <= kName1Size;
    return name.find('.', dot + 1) == std::string_view::npos && dot <= kName1Size && name.size() - dot - 1 <= kExtSize;
}

bool has_forbidden_char(std::string_view sjis) {
    for (size_t i = 0; i < sjis.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (c & 0x80) {
            ++i;  // the second byte of a two-byte character
            continue;
        }
        if (c == '+' || c == '=' || c == '[' || c == ']') return true;
    }
    return false;
}

// A plain byte search is enough, since second bytes in Shift-JIS start at 0x40, above both '*' and
// '?'.
bool has_wildcard(std::string_view sjis) { return sjis.find_first_of("*?") != std::string_view::npos; }

bool dots_only(std::string_view name) { return !name.empty() && name.find_first_not_of('.') == std::string_view::npos; }

bool safe_host_name(std::string_view utf8) {
    if (utf8.empty() || dots_only(utf8)) return false;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) return false;
        // strchr would also find the terminating NUL, but the control character test has already
        // refused a zero byte.
        if (std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
    }
    return true;
}

// Base and extension are matched apart: "*.*" accepts "README", whose extension is empty, while
// "*" alone refuses "A.TXT".
bool name_matches(std::string_view pattern, std::string_view name) {
    const auto [pattern_base, pattern_ext] = at_last_dot(pattern);
    const auto [name_base, name_ext] = at_last_dot(name);
    return match_part(pattern_base, name_base) && match_part(pattern_ext, name_ext);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        // Measuring `a` alone is enough: the sizes are equal, so b[i + 1] exists whenever a[i + 1]
        // does.
        const size_t len = char_length(a, i);
        if (len == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
        i += len;
    }
    return true;
}

SplitName split_name(std::string_view name, bool long_names) {
    // "a.b.c" splits into "a.b" and "c" with long names, but into "a" and "b.c" without them.
    const size_t dot = long_names ? name.rfind('.') : name.find('.');
    if (dot == std::string_view::npos || dots_only(name)) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}  // namespace mivoda
