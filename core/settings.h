// The settings record every part of the machine and the front ends read: one field
// per key of the configuration file, named as in the file (machine/config_file.h
// reads and writes it), and the key assignment table.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/host_shortcuts.h"

namespace mivoda {

// Longest path the front ends put into the settings: the longest the host's file
// calls take (PATH_MAX less its terminating NUL). The file keeps longer values as
// they are; nothing is ever cut.
inline constexpr size_t kSettingStringMax = PATH_MAX - 1;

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

// KeyMode: how the desktop turns host keys into the machine's. By position: the
// key at the same place on a JIS keyboard. By character: the keys that type a
// character type the same one on the machine (the host layout decides which).
// Automatic: by character unless the host keyboard layout is Japanese.
inline constexpr int32_t kKeyModeAuto = 0;
inline constexpr int32_t kKeyModePosition = 1;
inline constexpr int32_t kKeyModeCharacter = 2;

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
    // The picture in the window: WinScale 1-4 times the size the stretch mode gives,
    // or 0, fitted to the window; WinAspect 1 shapes it as the machine's monitor
    // shows the screen mode, 0 keeps its pixels square.
    int32_t WinScale = 1;
    int32_t WinAspect = 0;
    // Where "Save Screenshot" writes its pictures; empty until the user picks a folder.
    std::string ScreenshotDir;
    // The host MIDI output port by name; empty: the first one there is.
    std::string MIDI_Port;
    // How host keys reach the machine: kKeyModeAuto, kKeyModePosition or kKeyModeCharacter.
    int32_t KeyMode = kKeyModeAuto;
    // "Shortcut<name>": the keys of each host shortcut (core/host_shortcuts.h).
    HostShortcutTable Shortcut = default_host_shortcuts();

    bool operator==(const Settings&) const = default;
};

}  // namespace mivoda
