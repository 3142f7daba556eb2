// The settings block and its file, "tobrane.ini" (section [Tobrane]), plus the raw
// key assignment file "keyconf.dat".
//
// The file is read the way the Windows profile calls read it, so that a file written
// by hand (or by older tools) means the same thing here:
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

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_io.h"

namespace mivoda {

// Longest path the front ends put into the settings: the longest the host's file
// calls take (PATH_MAX less its terminating NUL). The file keeps longer values as
// they are; nothing is ever cut.
inline constexpr size_t kSettingStringMax = PATH_MAX - 1;

// A settings file bigger than this is not ours to parse; real ones are a few KB.
inline constexpr std::uintmax_t kMaxConfigFileSize = 4u << 20;

inline constexpr size_t kKeyMapSize = 512;
using KeyMapTable = std::array<uint8_t, kKeyMapSize>;

inline constexpr int kJoysticks = 2;
inline constexpr int kJoyButtons = 4;
inline constexpr int kHddUnits = 16;
inline constexpr int kWinDrvDirs = 26;
inline constexpr int kFloppyMenuDrives = 2;
inline constexpr int kRecentImages = 8;

// FrameRate: 1-6 and 8 draw one frame in n; this value picks the frame skip
// from the measured speed.
inline constexpr uint8_t kFrameRateAuto = 7;

// Every configuration key, named as in the file, in file order. The members'
// initialisers are the defaults a missing key gives.
struct Settings {
    int32_t WinPosX = INT32_MIN;  // INT32_MIN: never placed yet
    int32_t WinPosY = INT32_MIN;
    uint8_t FrameRate = kFrameRateAuto;  // 1-6, 8: draw one frame in n
    std::string StartDir;
    int32_t OPM_Volume = 12;
    int32_t PCM_Volume = 12;
    int32_t MCR_Volume = 12;
    int32_t SampleRate = 22050;
    int32_t BufferSize = 50;
    int32_t MouseSpeed = 10;
    bool FDDStatWin = true;
    bool FDDStatFullScr = true;
    bool DSAlert = true;
    bool MIDI_SW = true;
    bool MIDI_Reset = false;
    int32_t MIDI_Type = 1;  // 0 LA, 1 GM, 2 GS, 3 XG
    bool JoySwap = false;
    bool JoyKey = false;
    bool JoyKeyReverse = false;
    bool JoyKeyJoy2 = false;
    bool SRAMBootWarning = true;
    bool WinDrvLFN = true;
    bool WinDrvFDD = true;
    int32_t WinStretch = 1;
    bool DSMixing = false;
    uint8_t XVIMode = 0;  // 0 10 MHz, 1 16 MHz, 2 24 MHz
    bool ToneMapping = false;
    std::string ToneMapFile;
    // "Joy%dButton%d": JoyButton[n - 1][m - 1] is the host button feeding button m
    // of joystick n; 32 = none.
    int32_t JoyButton[kJoysticks][kJoyButtons] = {{0, 1, 2, 3}, {0, 1, 2, 3}};
    // "HDD%d": image file of SASI unit 0-15.
    std::string HDD[kHddUnits];
    // "WinDrvDir%d" for 1..26: host directories served as guest drives, in order;
    // the first missing or empty key ends the list.
    std::string WinDrvDir[kWinDrvDirs];
    // The desktop program's own keys, after the machine's.
    // "FDD%dRecent%d": the images last inserted in floppy drive d (0-1), newest as 1,
    // up to eight; an empty value ends the list.
    std::string FDDRecent[kFloppyMenuDrives][kRecentImages];
    // Where "Save Screenshot" writes its pictures; empty until the user picks a folder.
    std::string ScreenshotDir;
    // The host MIDI output port by name; empty: the first one there is.
    std::string MIDI_Port;

    bool operator==(const Settings&) const = default;
};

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
void config_load(const std::filesystem::path& ini_file,
                 const std::filesystem::path& keyconf_file,
                 Settings& settings, KeyMapTable& keymap) noexcept;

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
// target, keeping its permissions), so a failure leaves the old file intact. A
// settings file that exists but cannot be read, or is bigger than
// kMaxConfigFileSize, is not rewritten. Either file may fail; the other is still
// attempted.
ConfigSaveStatus config_save(const std::filesystem::path& ini_file,
                             const std::filesystem::path& keyconf_file,
                             const Settings& settings, const KeyMapTable& keymap) noexcept;

}  // namespace mivoda
