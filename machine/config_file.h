// The settings file, "tobrane.ini" (section [Tobrane]), and the raw key assignment
// file "keyconf.dat": reading them into the settings record (core/settings.h) and
// writing it back.
//
// The file is read as INI files have always been read on the system it comes from,
// so that a file written by hand (or by older tools) means the same thing here:
//  * lines end in LF or CRLF; a UTF-8 byte-order mark at the start is skipped;
//  * "[name]" opens a section (name trimmed, compared without regard to ASCII case);
//    only the first [Tobrane] section counts;
//  * "key = value": key and value trimmed of blanks, keys compared without regard to
//    ASCII case, the first occurrence of a key wins; lines starting with ';' are
//    comments;
//  * a value wrapped in a matching pair of double (or single) quotes loses them;
//  * a value stops at an embedded NUL and is otherwise kept whole, whatever its
//    length (the file size limit below bounds it).
// A file that cannot be read, is not a regular file, or is larger than
// kMaxConfigFileSize reads as empty: every key takes its default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "core/settings.h"

namespace mivoda {

// A settings file bigger than this is not ours to parse; real ones are a few KB.
inline constexpr std::uintmax_t kMaxConfigFileSize = 4u << 20;

// Value readers, applied to a value as it stands after the '=' of its line.
//
// Integer: blanks, an optional sign, then the leading decimal digits; no digits
// reads 0. Digits accumulate modulo 2^32 and the result is taken as a two's
// complement 32-bit value, so "4294967295" reads -1 and "2147483648" reads INT32_MIN,
// as the Windows integer conversion does.
int32_t config_parse_int(std::string_view value);

// Boolean: true when the value, ASCII-uppercased, agrees with one of "TRUE", "ON",
// "+", "1", "ENABLE" as far as the shorter of the two goes. Hence an empty value,
// "t", "On", "Enabled" and "+1" are true; "false", "0", "yes" and "2" are false.
bool config_parse_bool(std::string_view value);

// String: trimmed, unquoted, cut at a NUL; otherwise whole, however long.
std::string config_parse_string(std::string_view value);

// Reads every key (defaults for the missing ones) into `settings`, then lays up to
// kKeyMapSize bytes of `keyconf_file` over `keymap`; bytes the file does not
// provide keep their values. Never fails: unreadable files just read as absent.
void config_load(const std::filesystem::path& ini_file, const std::filesystem::path& keyconf_file, Settings& settings,
                 KeyMapTable& keymap) noexcept;

// What config_save could not write, and why; true when both files were written.
struct ConfigSaveStatus {
    FileStatus settings;  // `ini_file`
    FileStatus keymap;    // `keyconf_file`
    bool ok() const { return settings.ok() && keymap.ok(); }
    explicit operator bool() const { return ok(); }
};

// Writes every key into the [Tobrane] section of `ini_file`, leaving every other
// line of the file as it was, then writes the whole key map to `keyconf_file`.
// Each file is replaced atomically (write_file_atomic: through a link to its
// target, keeping its permissions), so a failure leaves the old file intact; a
// file that already holds what would be written is left alone. A
// settings file that exists but cannot be read, or is bigger than
// kMaxConfigFileSize, is not rewritten. Either file may fail; the other is still
// attempted.
ConfigSaveStatus config_save(const std::filesystem::path& ini_file, const std::filesystem::path& keyconf_file,
                             const Settings& settings, const KeyMapTable& keymap) noexcept;

}  // namespace mivoda
