/*
 * Tests reading and writing the settings file and the key table, by comparison with literal text
 * and by round trips. A typical case writes files into a scratch folder, calls config_load or
 * config_save, and compares the Settings with the defaults plus a few changes, or the file byte
 * for byte with expected text. section_lines() is the reference for that text and also prints
 * differences. It fixes the key order, and one test indexes into it, so a new key has to be added
 * there, to the default list and to the unusual settings together.
 */
#include "machine/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "support/host_files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace mivoda {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A scratch directory of our own, removed (permissions restored first) at the end.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp fills in the X's inside the string's own buffer, so tmpl holds the final name
        // afterwards. A failure is recorded with ADD_FAILURE because the fatal ASSERT macros
        // return from the function and cannot be used in a constructor.
        std::string tmpl = (fs::temp_directory_path() / "mivoda-config-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        // Restores access to the top folder alone. A test that locks a folder inside it must
        // unlock that one itself, or remove_all may be unable to empty it. Errors go to ec, so
        // that a failed clean-up does not throw from the destructor.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // A copy would delete the folder when it goes out of scope, while the other object still uses
    // it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

    // Names of the entries, to catch stray temporary files.
    std::vector<std::string> entries() const {
        // Directory listings come in no particular order, so the names are sorted before they are
        // compared with a literal list. A folder that cannot be read gives an empty list, which
        // fails such a comparison.
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path_, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

void write_bytes(const fs::path& p, const std::string& bytes) {
    // Truncating lets a table of cases reuse one file name without remains of a longer earlier
    // text. The ASSERT below needs a void function and ends this helper, not the test that called
    // it.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

std::string read_bytes(const fs::path& p) {
    // A file that is missing or cannot be opened reads as an empty string, so the failure shows up
    // in the caller's comparison.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string join_lines(const std::vector<std::string>& lines, const std::string& eol = "\n") {
    std::string out;
    for (const auto& l : lines) out += l + eol;
    return out;
}

// The [Tobrane] section as it should be written for `s`: every key in file order,
// ints in decimal, bools as true/false, strings verbatim. Also serves to print a
// Settings readably when two of them differ.
std::vector<std::string> section_lines(const Settings& s) {
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    auto i = [](long long v) { return std::to_string(v); };
    std::vector<std::string> l = {
        "WinPosX=" + i(s.WinPosX),
        "WinPosY=" + i(s.WinPosY),
        "FrameRate=" + i(s.FrameRate),
        "StartDir=" + s.StartDir,
        "OPM_Volume=" + i(s.OPM_Volume),
        "PCM_Volume=" + i(s.PCM_Volume),
        "MCR_Volume=" + i(s.MCR_Volume),
        "SampleRate=" + i(s.SampleRate),
        "BufferSize=" + i(s.BufferSize),
        "MouseSpeed=" + i(s.MouseSpeed),
        "FDDStatWin=" + b(s.FDDStatWin),
        "FDDStatFullScr=" + b(s.FDDStatFullScr),
        "DSAlert=" + b(s.DSAlert),
        "MIDI_SW=" + b(s.MIDI_SW),
        "MIDI_Reset=" + b(s.MIDI_Reset),
        "MIDI_Type=" + i(s.MIDI_Type),
        "JoySwap=" + b(s.JoySwap),
        "JoyKey=" + b(s.JoyKey),
        "JoyKeyReverse=" + b(s.JoyKeyReverse),
        "JoyKeyJoy2=" + b(s.JoyKeyJoy2),
        "SRAMBootWarning=" + b(s.SRAMBootWarning),
        "WinDrvLFN=" + b(s.WinDrvLFN),
        "WinDrvFDD=" + b(s.WinDrvFDD),
        "WinStretch=" + i(s.WinStretch),
        "DSMixing=" + b(s.DSMixing),
        "XVIMode=" + i(s.XVIMode),
        "ToneMapping=" + b(s.ToneMapping),
        "ToneMapFile=" + s.ToneMapFile,
        "Joy1Button1=" + i(s.JoyButton[0][0]),
        "Joy1Button2=" + i(s.JoyButton[0][1]),
        "Joy1Button3=" + i(s.JoyButton[0][2]),
        "Joy1Button4=" + i(s.JoyButton[0][3]),
        "Joy2Button1=" + i(s.JoyButton[1][0]),
        "Joy2Button2=" + i(s.JoyButton[1][1]),
        "Joy2Button3=" + i(s.JoyButton[1][2]),
        "Joy2Button4=" + i(s.JoyButton[1][3]),
    };
    // The numbers in the names do not all start alike: hard disks and floppy drives count from 0,
    // WinDrvDir and the recent-file slots from 1. WinDrvDir26 is WinDrvDir[25], and FDD1Recent8 is
    // FDDRecent[1][7].
    for (int u = 0; u < 16; ++u) l.push_back("HDD" + std::to_string(u) + "=" + s.HDD[u]);
    for (int d = 1; d <= 26; ++d) l.push_back("WinDrvDir" + std::to_string(d) + "=" + s.WinDrvDir[d - 1]);
    for (int d = 0; d < 2; ++d)
        for (int n = 0; n < 8; ++n)
            l.push_back("FDD" + std::to_string(d) + "Recent" + std::to_string(n + 1) + "=" + s.FDDRecent[d][n]);
    l.push_back("WinScale=" + i(s.WinScale));
    l.push_back("WinAspect=" + i(s.WinAspect));
    l.push_back("ScreenshotDir=" + s.ScreenshotDir);
    l.push_back("MIDI_Port=" + s.MIDI_Port);
    l.push_back("KeyMode=" + i(s.KeyMode));
    // Names and order come from the same table the program has, so this loop alone could not
    // notice a renamed shortcut. kDefaultSection spells the names out and does.
    for (const HostShortcutKey& k : kHostShortcutKeys)
        l.push_back(std::string("Shortcut") + k.name + "=" + s.Shortcut[size_t(k.id)]);
    return l;
}

std::string describe(const Settings& s) { return join_lines(section_lines(s)); }

void expect_same(const Settings& actual, const Settings& expected) {
    // The text comparison gives a readable difference line by line. The operator below it then
    // catches a field that section_lines() does not print.
    EXPECT_EQ(describe(actual), describe(expected));
    EXPECT_TRUE(actual == expected);
}

// The defaults, written out independently of the code.
const std::vector<std::string> kDefaultSection = {
    // clang-format off
    "WinPosX=-2147483648", "WinPosY=-2147483648", "FrameRate=7", "StartDir=",
    "OPM_Volume=12", "PCM_Volume=12", "MCR_Volume=12", "SampleRate=22050",
    "BufferSize=50", "MouseSpeed=10", "FDDStatWin=true", "FDDStatFullScr=true",
    "DSAlert=true", "MIDI_SW=true", "MIDI_Reset=false", "MIDI_Type=1",
    "JoySwap=false", "JoyKey=false", "JoyKeyReverse=false", "JoyKeyJoy2=false",
    "SRAMBootWarning=true", "WinDrvLFN=true", "WinDrvFDD=true", "WinStretch=1",
    "DSMixing=false", "XVIMode=0", "ToneMapping=false", "ToneMapFile=",
    "Joy1Button1=0", "Joy1Button2=1", "Joy1Button3=2", "Joy1Button4=3",
    "Joy2Button1=0", "Joy2Button2=1", "Joy2Button3=2", "Joy2Button4=3",
    "HDD0=", "HDD1=", "HDD2=", "HDD3=", "HDD4=", "HDD5=", "HDD6=", "HDD7=",
    "HDD8=", "HDD9=", "HDD10=", "HDD11=", "HDD12=", "HDD13=", "HDD14=", "HDD15=",
    "WinDrvDir1=", "WinDrvDir2=", "WinDrvDir3=", "WinDrvDir4=", "WinDrvDir5=", "WinDrvDir6=",
    "WinDrvDir7=", "WinDrvDir8=", "WinDrvDir9=", "WinDrvDir10=", "WinDrvDir11=", "WinDrvDir12=",
    "WinDrvDir13=", "WinDrvDir14=", "WinDrvDir15=", "WinDrvDir16=", "WinDrvDir17=", "WinDrvDir18=",
    "WinDrvDir19=", "WinDrvDir20=", "WinDrvDir21=", "WinDrvDir22=", "WinDrvDir23=", "WinDrvDir24=",
    "WinDrvDir25=", "WinDrvDir26=",
    "FDD0Recent1=", "FDD0Recent2=", "FDD0Recent3=", "FDD0Recent4=",
    "FDD0Recent5=", "FDD0Recent6=", "FDD0Recent7=", "FDD0Recent8=",
    "FDD1Recent1=", "FDD1Recent2=", "FDD1Recent3=", "FDD1Recent4=",
    "FDD1Recent5=", "FDD1Recent6=", "FDD1Recent7=", "FDD1Recent8=",
    // clang-format on
    "WinScale=1",
    "WinAspect=0",
    "ScreenshotDir=",
    "MIDI_Port=",
    "KeyMode=0",
    "ShortcutFullScreen=Alt+Return; Alt+Enter", "ShortcutOpenMenu=F11", "ShortcutMouseMode=F12",
    "ShortcutLoadState1=Ctrl+Shift+F1", "ShortcutLoadState2=Ctrl+Shift+F2",
    "ShortcutLoadState3=Ctrl+Shift+F3", "ShortcutLoadState4=Ctrl+Shift+F4",
    "ShortcutSaveState1=Ctrl+Shift+F5", "ShortcutSaveState2=Ctrl+Shift+F6",
    "ShortcutSaveState3=Ctrl+Shift+F7", "ShortcutSaveState4=Ctrl+Shift+F8",
    "ShortcutReset=", "ShortcutNmiReset=", "ShortcutChooseFdd0=", "ShortcutChooseFdd1=",
    "ShortcutEjectFdd0=", "ShortcutEjectFdd1=", "ShortcutConfig=", "ShortcutQuit=",
    "ShortcutPause=Ctrl+Shift+F9", "ShortcutTurbo=Ctrl+Shift+F11", "ShortcutScreenshot=Ctrl+Shift+F10",
};

// A settings block with every field away from its default.
Settings unusual_settings() {
    Settings s;
    // INT32_MIN itself is the default position, so its neighbour is used. Together with INT32_MAX
    // below it exercises both ends of the number range.
    s.WinPosX = INT32_MIN + 1;
    s.WinPosY = INT32_MAX;
    // Loading keeps the low byte of FrameRate and turns 0 into 7, so a value outside 1 to 255
    // would not survive a round trip. XVIMode is reduced to its low byte as well.
    s.FrameRate = 3;
    s.StartDir = "/home/user/disks with spaces/フロッピー";
    s.OPM_Volume = 0;
    s.PCM_Volume = 16;
    s.MCR_Volume = -3;
    s.SampleRate = 48000;
    s.BufferSize = 200;
    s.MouseSpeed = 1;
    s.FDDStatWin = false;
    s.FDDStatFullScr = false;
    s.DSAlert = false;
    s.MIDI_SW = false;
    s.MIDI_Reset = true;
    s.MIDI_Type = 3;
    s.JoySwap = true;
    s.JoyKey = true;
    s.JoyKeyReverse = true;
    s.JoyKeyJoy2 = true;
    s.SRAMBootWarning = false;
    s.WinDrvLFN = false;
    s.WinDrvFDD = false;
    s.WinStretch = 2;
    s.DSMixing = true;
    s.XVIMode = 2;
    s.ToneMapping = true;
    // The equals sign inside the name checks that a line is split at its first one.
    s.ToneMapFile = "/maps/gm=gs.tcm";
    // Gives 32 down to 25, eight different numbers, so two buttons swapped while saving or loading
    // cannot go unnoticed.
    for (int n = 0; n < 2; ++n)
        for (int m = 0; m < 4; ++m) s.JoyButton[n][m] = 32 - n * 4 - m;
    for (int u = 0; u < 16; ++u) s.HDD[u] = "/hd/unit" + std::to_string(u) + ".hdf";
    for (int d = 0; d < 26; ++d) s.WinDrvDir[d] = "/srv/ホスト" + std::to_string(d + 1);
    for (int d = 0; d < 2; ++d)
        for (int n = 0; n < 8; ++n)
            s.FDDRecent[d][n] = "/fd/" + std::to_string(d) + "/disk " + std::to_string(n) + ".xdf";
    s.WinScale = 0;
    s.WinAspect = 1;
    s.ScreenshotDir = "/home/user/画像";
    s.MIDI_Port = "FLUID Synth (1234):Synth input port (1234:0) 128:0";
    s.KeyMode = kKeyModeCharacter;
    // Every third entry is empty, beginning with number 0; number 4 becomes Meta+Shift+F4. An
    // empty entry means no key and has to come back empty, not as the default.
    for (size_t i = 0; i < kHostShortcuts; ++i) s.Shortcut[i] = i % 3 == 0 ? "" : "Meta+Shift+F" + std::to_string(i);
    return s;
}

// Entry i is i * mul + add modulo 256, so pattern_table(3, 1) holds 301 - 256 = 45 at entry 100.
// The callers pass odd multipliers, which makes 256 neighbouring entries all different, so a
// shifted or partial copy is seen.
KeyMapTable pattern_table(int mul, int add) {
    KeyMapTable t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * mul + add);
    return t;
}

// ---- The value readers ----

TEST(ConfigParse, Bool) {
    // The cases fit a comparison without regard to case that stops at the end of the shorter text.
    // So \"T\", \"o\" and even the empty value are true, as are longer words such as \"onward\",
    // while \"truth\" differs from \"true\" at its fourth letter. Blanks are not skipped at this
    // level: \" 1\" is false.
    const struct {
        const char* value;
        bool expected;
    } cases[] = {
        {"true", true}, {"On", true},     {"T", true},          {"Enabled", true}, {"+1", true},
        {"", true},     {"1", true},      {"tRuE", true},       {"e", true},       {"o", true},
        {"+", true},    {"onward", true}, {"enablement", true}, {"1234", true},    {"false", false},
        {"0", false},   {"yes", false},   {"2", false},         {"off", false},    {"truth", false},
        {"-1", false},  {"no", false},    {" 1", false},        {"enablf", false}, {"tr ue", false},
    };
    for (const auto& c : cases) EXPECT_EQ(config_parse_bool(c.value), c.expected) << '"' << c.value << '"';
}

TEST(ConfigParse, Int) {
    // Leading blanks and one sign are taken, then digits up to the first other character; with no
    // digits the result is 0. \"0x10\" ends after its first 0. For -2147483649 the digits give
    // 0x80000001, which is -2147483647 as a signed value, and the sign turns that into INT32_MAX.
    const struct {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"abc", 0},
        {"12abc", 12},
        {"", 0},
        {"  42", 42},
        {"007", 7},
        {"-", 0},
        {"+-3", 0},
        {"0x10", 0},
        {"3.9", 3},
        {"2147483647", INT32_MAX},
        // Digits accumulate modulo 2^32, read back as a signed 32-bit value.
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967308", 12},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MAX},
        {"-4294967295", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(config_parse_int(c.value), c.expected) << '"' << c.value << '"';
}

TEST(ConfigParse, String) {
    // Blanks at the ends go first, then one pair of equal quotes, so blanks inside the quotes are
    // kept. A lone quote or two different ones stay as text. The s suffix on the case with a NUL
    // keeps the bytes after it in the input, so the value really has something to cut.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"abc", "abc"},
        {"  a b \t", "a b"},
        {"\"x y\"", "x y"},
        {"\" padded \"", " padded "},
        {"'q'", "q"},
        {"\"\"", ""},
        {"\"", "\""},
        {"\"half", "\"half"},
        {"\"mixed'", "\"mixed'"},
        {"a\"b\"", "a\"b\""},
        {"ab\0cd"s, "ab"},
        // Values keep their whole length, however long: a path cut short names
        // another file (its parent, say).
        {std::string(300, 'a'), std::string(300, 'a')},
        {std::string(259, 'b'), std::string(259, 'b')},
        {"\"" + std::string(259, 'c') + "\"", std::string(259, 'c')},
        {std::string(258, 'a') + "\xC3\xA9", std::string(258, 'a') + "\xC3\xA9"},
        {std::string(257, 'a') + "\xE3\x83\x95", std::string(257, 'a') + "\xE3\x83\x95"},
        {"/" + std::string(258, 'p') + "/child", "/" + std::string(258, 'p') + "/child"},
        {std::string(5000, 'l') + " ", std::string(5000, 'l')},
        {"\"" + std::string(70000, 'q') + "\"", std::string(70000, 'q')},
    };
    for (const auto& c : cases) EXPECT_EQ(config_parse_string(c.value), c.expected) << '"' << c.value << '"';
}

// ---- Loading ----

TEST(ConfigLoad, DefaultsAreTheMachineOnes) { EXPECT_EQ(describe(Settings{}), join_lines(kDefaultSection)); }

TEST(ConfigLoad, MissingOrEmptyFileGivesDefaults) {
    ScratchDir dir;
    write_bytes(dir / "empty.ini", "");
    write_bytes(dir / "blank.ini", "\n\r\n   \n");
    write_bytes(dir / "othersection.ini", "[Other]\nSampleRate=44100\nFrameRate=2\n");
    // A folder under the name of the file can be found but not read as one, and has to count the
    // same as no file.
    fs::create_directory(dir / "adir.ini");
    for (const char* name : {"missing.ini", "empty.ini", "blank.ini", "othersection.ini", "adir.ini"}) {
        Settings s = unusual_settings();  // every field must be overwritten
        // The table goes in and out: the caller fills it with its built-in keys, and config_load
        // changes it where keyconf.dat has bytes. There is no such file here, so the pattern must
        // come back untouched.
        KeyMapTable keys = pattern_table(3, 1);
        config_load(dir / name, dir / "nokeyconf.dat", s, keys);
        SCOPED_TRACE(name);
        expect_same(s, Settings{});
        EXPECT_EQ(keys, pattern_table(3, 1));
        // The start-up state the user sees: automatic frame skip, 22 kHz, MIDI and SRAM guard on.
        EXPECT_EQ(s.FrameRate, 7);
        EXPECT_EQ(s.SampleRate, 22050);
        EXPECT_TRUE(s.MIDI_SW);
        EXPECT_TRUE(s.SRAMBootWarning);
    }
}

TEST(ConfigLoad, ReadsKeysAsWindowsProfilesDo) {
    const std::string long_dir(300, 'd');
    // The expectation is written as changes to the defaults, so a key that is ignored and a key
    // that is set wrongly fail alike. For the values kept as one byte, 258 is 0x102 and leaves 2,
    // 256 leaves 0, and -1 leaves 255; a FrameRate of 0 then becomes 7.
    const struct {
        const char* name;
        std::string ini;
        std::function<void(Settings&)> expect;  // applied to the defaults
    } cases[] = {
        {"plain", "[Tobrane]\nSampleRate=44100\n", [](Settings& s) { s.SampleRate = 44100; }},
        {"case-insensitive keys and section", "[tObRaNe]\nsamplerate=11025\nmidi_sw=no\nWINPOSX=-40\n",
         [](Settings& s) {
             s.SampleRate = 11025;
             s.MIDI_SW = false;
             s.WinPosX = -40;
         }},
        {"crlf", "[Tobrane]\r\nFrameRate=3\r\nStartDir=C:\\disks\r\n",
         [](Settings& s) {
             s.FrameRate = 3;
             s.StartDir = "C:\\disks";
         }},
        {"no final newline", "[Tobrane]\nMouseSpeed=20", [](Settings& s) { s.MouseSpeed = 20; }},
        {"blanks around names and values", "  [ Tobrane ]  ; trailing\n\t OPM_Volume \t=   5  \nStartDir =  /a b  \n",
         [](Settings& s) {
             // Blanks around the value are dropped, the one inside it stays. The header is found
             // despite blanks within its brackets and the comment after it.
             s.OPM_Volume = 5;
             s.StartDir = "/a b";
         }},
        {"quoted values", "[Tobrane]\nStartDir=\" /q \"\nBufferSize=\"70\"\nMIDI_Reset='on'\nToneMapFile=\"\"\n",
         [](Settings& s) {
             // Quotes come off before a number or a bool is read too, so \"70\" gives 70 and 'on'
             // gives true.
             s.StartDir = " /q ";
             s.BufferSize = 70;
             s.MIDI_Reset = true;
         }},
        {"first occurrence wins", "[Tobrane]\nBufferSize=70\nbuffersize=80\n", [](Settings& s) { s.BufferSize = 70; }},
        {"other sections ignored",
         "[Other]\nSampleRate=1\n[Tobrane]\nMouseSpeed=3\n[Later]\nMouseSpeed=9\nPCM_Volume=1\n",
         [](Settings& s) { s.MouseSpeed = 3; }},
        {"keys before any section ignored", "SampleRate=1\n[Tobrane]\n", [](Settings&) {}},
        {"only the first Tobrane section", "[Tobrane]\nMIDI_Type=2\n[Tobrane]\nMIDI_Type=3\nWinStretch=2\n",
         [](Settings& s) { s.MIDI_Type = 2; }},
        {"Tobrane again after another section", "[Tobrane]\nMIDI_Type=2\n[Other]\n[Tobrane]\nWinStretch=2\n",
         [](Settings& s) { s.MIDI_Type = 2; }},
        {"comments are not keys", "[Tobrane]\n;SampleRate=1\n  ; FrameRate=2\n", [](Settings&) {}},
        {"value with equals sign", "[Tobrane]\nToneMapFile=/a=b\n", [](Settings& s) { s.ToneMapFile = "/a=b"; }},
        {"FrameRate 0 becomes 7", "[Tobrane]\nFrameRate=0\n", [](Settings&) {}},
        {"FrameRate keeps its low byte", "[Tobrane]\nFrameRate=258\n", [](Settings& s) { s.FrameRate = 2; }},
        {"FrameRate 256 is 0, so 7", "[Tobrane]\nFrameRate=256\n", [](Settings&) {}},
        {"FrameRate -1", "[Tobrane]\nFrameRate=-1\n", [](Settings& s) { s.FrameRate = 255; }},
        {"FrameRate garbage reads 0, so 7", "[Tobrane]\nFrameRate=fast\n", [](Settings&) {}},
        {"XVIMode keeps its low byte", "[Tobrane]\nXVIMode=258\n", [](Settings& s) { s.XVIMode = 2; }},
        {"XVIMode 3 is kept for the front end to judge", "[Tobrane]\nXVIMode=3\n", [](Settings& s) { s.XVIMode = 3; }},
        {"XVIMode -1", "[Tobrane]\nXVIMode=-1\n", [](Settings& s) { s.XVIMode = 255; }},
        {"empty bool is true", "[Tobrane]\nMIDI_SW=\nMIDI_Reset=\n", [](Settings& s) { s.MIDI_Reset = true; }},
        {"bool words", "[Tobrane]\nDSAlert=no\nDSMixing=Enabled\nJoyKey=+1\nJoySwap=T\nWinDrvLFN=0\nWinDrvFDD=false\n",
         [](Settings& s) {
             s.DSAlert = false;
             s.DSMixing = true;
             s.JoyKey = true;
             s.JoySwap = true;
             s.WinDrvLFN = false;
             s.WinDrvFDD = false;
         }},
        {"empty int reads 0", "[Tobrane]\nSampleRate=\nWinPosY=  \n",
         [](Settings& s) {
             // A key that is present but empty differs from a missing one: the sample rate becomes
             // 0, not the default 22050.
             s.SampleRate = 0;
             s.WinPosY = 0;
         }},
        {"malformed ints", "[Tobrane]\nOPM_Volume=abc\nPCM_Volume=9x\nMCR_Volume=-0\n",
         [](Settings& s) {
             s.OPM_Volume = 0;
             s.PCM_Volume = 9;
             s.MCR_Volume = 0;
         }},
        {"joystick buttons", "[Tobrane]\nJoy2Button4=32\njoy1button1=7\nJoy1Button5=9\nJoy3Button1=9\n",
         [](Settings& s) {
             // The input also names a fifth button and a third stick. Both lie outside the 2 by 4
             // table and must not spill into a neighbouring entry.
             s.JoyButton[1][3] = 32;
             s.JoyButton[0][0] = 7;
         }},
        {"hard disks", "[Tobrane]\nHDD0=/disk/a.hdf\nhdd15=z.hdf\nHDD16=nope\nHDD01=nope\n",
         [](Settings& s) {
             // HDD16 is past the last unit, and HDD01 is not the spelling of unit 1. Neither may
             // reach a slot, so the names have to match in full.
             s.HDD[0] = "/disk/a.hdf";
             s.HDD[15] = "z.hdf";
         }},
        {"long strings kept whole", "[Tobrane]\nStartDir=" + long_dir + "\nWinDrvDir1=" + long_dir + "/x\n",
         [long_dir](Settings& s) {
             s.StartDir = long_dir;
             s.WinDrvDir[0] = long_dir + "/x";
         }},
        {"byte-order mark", "\xEF\xBB\xBF[Tobrane]\nSampleRate=48000\n", [](Settings& s) { s.SampleRate = 48000; }},
        {"broken section headers", "[\n]\n=\n=5\n[Tobrane\nSampleRate=1\n[[Tobrane]\nSampleRate=2\n", [](Settings&) {}},
        {"garbage lines between keys", "[Tobrane]\n#\\\x01\x02\nnonsense\nSampleRate=11025\n=x\n",
         [](Settings& s) { s.SampleRate = 11025; }},
        {"NUL bytes", "\0\0\n[Tobrane]\nStartDir=ab\0cd\nMouseSpeed=4\n"s,
         [](Settings& s) {
             // The NUL ends the value but not the reading of the file: the rest of that line is
             // dropped and the next line still counts.
             s.StartDir = "ab";
             s.MouseSpeed = 4;
         }},
        {"host shortcuts: given, emptied (no key), the rest by default",
         "[Tobrane]\nShortcutReset=Ctrl+F9; Pause\nshortcutmousemode=\nKeyMode=1\n",
         [](Settings& s) {
             // The semicolon here separates two keys and does not begin a comment. The empty line
             // for MouseMode takes away its default F12, while shortcuts without a line keep
             // theirs.
             s.Shortcut[size_t(HostShortcut::Reset)] = "Ctrl+F9; Pause";
             s.Shortcut[size_t(HostShortcut::MouseMode)] = "";
             s.KeyMode = kKeyModePosition;
         }},
        {"extreme ints", "[Tobrane]\nWinPosX=2147483647\nWinPosY=4294967295\n",
         [](Settings& s) {
             s.WinPosX = INT32_MAX;
             s.WinPosY = -1;
         }},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, and no keyconf.dat is ever made here, so the
        // outcome depends on the ini text alone.
        write_bytes(dir / "tobrane.ini", c.ini);
        Settings s = unusual_settings();
        KeyMapTable keys{};
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
        Settings expected;
        c.expect(expected);
        expect_same(s, expected);
    }
}

TEST(ConfigLoad, BinaryAndOversizedFilesGiveDefaults) {
    ScratchDir dir;
    // With a fixed seed mt19937 yields the same sequence on each platform, so a failure can be
    // repeated.
    std::mt19937 rng(12345);
    std::string noise(1 << 16, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());
    // The section at the very start of a file over the size limit is not read.
    std::string oversized = "[Tobrane]\nSampleRate=44100\n";
    // One byte over the limit, padded with semicolons that form a comment line. If the limit cut
    // the file short instead of refusing it, the 44100 at the start would be read.
    oversized.resize(kMaxConfigFileSize + 1, ';');
    std::string no_newlines(1 << 20, 'x');

    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"noise", noise}, {"oversized", oversized}, {"one long line", no_newlines}}) {
        SCOPED_TRACE(name);
        write_bytes(dir / "tobrane.ini", bytes);
        Settings s = unusual_settings();
        KeyMapTable keys{};
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
        expect_same(s, Settings{});
    }
}

TEST(ConfigLoad, SectionAfterNoiseAndNearTheSizeLimitIsRead) {
    ScratchDir dir;
    std::mt19937 rng(777);
    std::string bytes(4096, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    // The newline in front ends whatever line the noise left open, so that the header begins a
    // line of its own.
    bytes += "\n[Tobrane]\nSampleRate=44100\n";
    bytes.resize(kMaxConfigFileSize, '\n');  // exactly at the limit: still read
    write_bytes(dir / "tobrane.ini", bytes);
    Settings s;
    KeyMapTable keys{};
    config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
    EXPECT_EQ(s.SampleRate, 44100);
}

TEST(ConfigLoad, KeyconfOverlaysOnlyTheBytesItHas) {
    ScratchDir dir;
    const KeyMapTable builtin = pattern_table(7, 3);
    // The sizes cover the edges: no bytes, one, a part, one short, exactly the table, and 600, of
    // which the last 88 bytes must be ignored.
    for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{511}, size_t{512}, size_t{600}}) {
        SCOPED_TRACE(size);
        std::string file(size, '\0');
        // Runs from 250 down to 10 and repeats after 241 bytes, so it holds no 0 and does not keep
        // step with the built-in pattern. With a file of 100 bytes, entry 99 is 151 from the file
        // and entry 100 is 703 modulo 256 = 191 from the table.
        for (size_t i = 0; i < size; ++i) file[i] = static_cast<char>(250 - i % 241);
        write_bytes(dir / "keyconf.dat", file);
        Settings s;
        KeyMapTable keys = builtin;
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
        for (size_t i = 0; i < kKeyMapSize; ++i) {
            const uint8_t want = i < size ? static_cast<uint8_t>(250 - i % 241) : builtin[i];
            ASSERT_EQ(keys[i], want) << "entry " << i;
        }
    }
}

TEST(ConfigLoad, UnreadableKeyconfKeepsTheTable) {
    ScratchDir dir;
    // Here the name exists but belongs to a folder, so opening or reading it fails after a mere
    // existence check would have passed.
    fs::create_directory(dir / "keyconf.dat");
    Settings s;
    KeyMapTable keys = pattern_table(5, 9);
    config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
    EXPECT_EQ(keys, pattern_table(5, 9));
}

// ---- Saving ----

TEST(ConfigSave, FreshFileHoldsEveryKeyInOrder) {
    ScratchDir dir;
    // This save creates both files, and the result is compared with the hand-written list. The
    // second save meets an existing section and takes the path that replaces lines; both must
    // leave the same order of keys.
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", Settings{}, KeyMapTable{}));
    EXPECT_EQ(read_bytes(dir / "tobrane.ini"), "[Tobrane]\n" + join_lines(kDefaultSection));

    const Settings s = unusual_settings();
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
    EXPECT_EQ(read_bytes(dir / "tobrane.ini"), "[Tobrane]\n" + describe(s));
    // Exactly two names: a temporary file left behind by either save would appear here.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keyconf.dat", "tobrane.ini"}));
}

TEST(ConfigSave, RoundTripsEveryField) {
    ScratchDir dir;
    const Settings saved = unusual_settings();
    const KeyMapTable keys = pattern_table(11, 5);
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", saved, keys));
    // Starts from the defaults and a zeroed table, both unlike what was saved, so a value lost on
    // the way is visible.
    Settings loaded;
    KeyMapTable loaded_keys{};
    config_load(dir / "tobrane.ini", dir / "keyconf.dat", loaded, loaded_keys);
    expect_same(loaded, saved);
    EXPECT_EQ(loaded_keys, keys);
}

// A folder of 265 bytes whose first 259 end at its parent: read and written back
// whole, never as the parent.
TEST(ConfigSave, LongPathsGoBackWhole) {
    ScratchDir dir;
    const std::string parent = "/" + std::string(258, 'p');
    const std::string folder = parent + "/child";
    ASSERT_EQ(folder.size(), 265u);
    write_bytes(dir / "tobrane.ini", "[Tobrane]\nWinDrvDir1=" + folder + "\nHDD0=" + folder + ".hdf\n");
    Settings s;
    KeyMapTable keys{};
    config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
    EXPECT_EQ(s.WinDrvDir[0], folder);
    EXPECT_EQ(s.HDD[0], folder + ".hdf");
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, keys));
    const std::string written = read_bytes(dir / "tobrane.ini");
    EXPECT_NE(written.find("WinDrvDir1=" + folder + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("HDD0=" + folder + ".hdf\n"), std::string::npos) << written;
    // The newline in the pattern matters. Without it the complete path would match as well, since
    // it begins with its parent.
    EXPECT_EQ(written.find("WinDrvDir1=" + parent + "\n"), std::string::npos) << written;
}

TEST(ConfigSave, KeepsTheRestOfTheFileAndUpdatesKeysInPlace) {
    const Settings s = unusual_settings();
    const std::vector<std::string> want = section_lines(s);
    // want[k] is the line for key k in file order; the keys the file already has:
    const size_t kSampleRate = 7, kMidiSw = 13, kHdd3 = 39, kFrameRate = 2;
    // Gives the lines that config_save has to append: the keys the file did not have, in file
    // order and with the file's own line ending.
    auto rest_without = [&](std::vector<size_t> present, const std::string& eol) {
        std::string out;
        for (size_t k = 0; k < want.size(); ++k)
            if (std::find(present.begin(), present.end(), k) == present.end()) out += want[k] + eol;
        return out;
    };

    // In the first case the second SampleRate line stays as it is, because loading takes the
    // first. The new keys go right after the hdd3 line, ahead of the blank line and comment that
    // lead into [After]. A replaced line gets the standard spelling: \"  samplerate = 11025  \"
    // becomes \"SampleRate=48000\".
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"keys updated in place, others appended after the last key line",
         "; top comment\n"
         "[Before]\nSampleRate=1\n\n"
         "[Tobrane]\n"
         "; about the machine\n"
         "  samplerate = 11025  \n"
         "UnknownKey=keep me\n"
         "MIDI_SW=off\n"
         "SampleRate=99\n"
         "hdd3=\"/old.hdf\"\n"
         "\n"
         "; belongs to the next section\n"
         "[After]\nFrameRate=1\nweird line\n",
         "; top comment\n"
         "[Before]\nSampleRate=1\n\n"
         "[Tobrane]\n"
         "; about the machine\n" +
             want[kSampleRate] + "\n" + "UnknownKey=keep me\n" + want[kMidiSw] + "\n" + "SampleRate=99\n" +
             want[kHdd3] + "\n" + rest_without({kSampleRate, kMidiSw, kHdd3}, "\n") +
             "\n"
             "; belongs to the next section\n"
             "[After]\nFrameRate=1\nweird line\n"},
        {"crlf file stays crlf", "[Other]\r\nx=1\r\n[Tobrane]\r\nFrameRate=1\r\n[Z]\r\n",
         "[Other]\r\nx=1\r\n[Tobrane]\r\n" + want[kFrameRate] + "\r\n" + rest_without({kFrameRate}, "\r\n") +
             "[Z]\r\n"},
        {"section created when absent, after an unterminated last line", "[Other]\na=1",
         "[Other]\na=1\n[Tobrane]\n" + rest_without({}, "\n")},
        {"stray carriage return at the very end is part of the line", "[Tobrane]\nFrameRate=5\r",
         "[Tobrane]\n" + want[kFrameRate] + "\n" + rest_without({kFrameRate}, "\n")},
        {"empty section at the end without newline", "[Tobrane]", "[Tobrane]\n" + rest_without({}, "\n")},
        {"later Tobrane section left alone", "[tobrane]\nFrameRate=5\n[Tobrane]\nFrameRate=6\n",
         "[tobrane]\n" + want[kFrameRate] + "\n" + rest_without({kFrameRate}, "\n") + "[Tobrane]\nFrameRate=6\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[Tobrane]\nFrameRate=5\n",
         "\xEF\xBB\xBF[Tobrane]\n" + want[kFrameRate] + "\n" + rest_without({kFrameRate}, "\n")},
        {"binary noise outside the section kept byte for byte", "\x01\x00\xff\n[Tobrane]\n"s,
         "\x01\x00\xff\n[Tobrane]\n"s + rest_without({}, "\n")},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / "tobrane.ini", c.before);
        ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
        EXPECT_EQ(read_bytes(dir / "tobrane.ini"), c.after);
        // Saving again changes nothing, and what was saved reads back.
        ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
        EXPECT_EQ(read_bytes(dir / "tobrane.ini"), c.after);
        // Loading into fresh defaults checks that the keys left in the file, such as the duplicate
        // or those of a later section, do not override the saved ones.
        Settings loaded;
        KeyMapTable keys{};
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", loaded, keys);
        expect_same(loaded, s);
    }
}

// Whatever surrounds it, the section written is the one read back, and a second
// save finds nothing left to change.
TEST(ConfigSave, GarbageAroundTheSectionNeverConfusesIt) {
    // clang-format off
    const char* tokens[] = {"[", "]", "Tobrane", "tobrane", "Other", "=", "\n", "\r\n", "\r", ";", " ",
                            "\t", "\"", "SampleRate", "framerate", "HDD1", "HDD10", "Joy1Button1", "12",
                            "x", "\xEF\xBB\xBF", "\xff", "[Tobrane]", "\n[tobrane ]\n", "\n[Other]\n",
                            "\nSampleRate=5\n", "\n framerate = 0\r\n", "\nHDD1=\"x\"\n", "\nunknown=1\n"};
    // clang-format on
    const Settings s = unusual_settings();
    ScratchDir dir;
    // The seed is the sole source of variation and is printed on failure, so a failing text can be
    // made again from its number.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::string text;
        const int count = static_cast<int>(rng() % 200);
        // The tokens are pieces of headers, keys and line ends, which can join into half headers,
        // repeated sections or keys with stray blanks. A count of 0 leaves the file empty or with
        // a single NUL.
        for (int k = 0; k < count; ++k) text += tokens[rng() % std::size(tokens)];
        // The s suffix makes this a string of one NUL. As a plain literal it would append nothing.
        if (rng() % 4 == 0) text += "\0"s;
        write_bytes(dir / "tobrane.ini", text);
        ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
        // Kept from the first save, because the second one overwrites the file it has to be
        // compared with.
        const std::string first = read_bytes(dir / "tobrane.ini");
        Settings loaded;
        KeyMapTable keys{};
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", loaded, keys);
        expect_same(loaded, s);
        ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
        ASSERT_EQ(read_bytes(dir / "tobrane.ini"), first);
    }
}

TEST(ConfigSave, ConstrainedValuesAfterARun) {
    // The value in use is what gets written, not the text that was found: 263 is 0x107 and leaves
    // 7, and -254 + 256 leaves 2. A plain load and save therefore tidies such entries.
    const struct {
        const char* ini;
        const char* saved_line;
    } cases[] = {
        {"[Tobrane]\nFrameRate=0\n", "FrameRate=7"},   {"[Tobrane]\nFrameRate=263\n", "FrameRate=7"},
        {"[Tobrane]\nXVIMode=257\n", "XVIMode=1"},     {"[Tobrane]\nXVIMode=-254\n", "XVIMode=2"},
        {"[Tobrane]\nMIDI_SW=\n", "MIDI_SW=true"},     {"[Tobrane]\nMIDI_SW=yes\n", "MIDI_SW=false"},
        {"[Tobrane]\nDSMixing=ON\n", "DSMixing=true"}, {"[Tobrane]\nStartDir=  \"\"  \n", "StartDir="},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        write_bytes(dir / "tobrane.ini", c.ini);
        Settings s;
        KeyMapTable keys{};
        config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
        ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, keys));
        const std::string text = read_bytes(dir / "tobrane.ini");
        // The newlines on both sides make this a match of a whole line. \"XVIMode=1\" alone would
        // also be found in \"XVIMode=10\".
        EXPECT_NE(text.find(std::string("\n") + c.saved_line + "\n"), std::string::npos) << text;
    }
}

TEST(ConfigSave, LineBreaksInAStringCannotPlantKeys) {
    ScratchDir dir;
    Settings s;
    // Written as it stands, this would open a section [Evil] in the middle of the file, and the
    // keys after StartDir would be lost to the next load. The expected value ends at the first
    // line break.
    s.StartDir = "/a\n[Evil]\nSampleRate=1";
    s.ToneMapFile = "/m\r\nFrameRate=2\0x"s;
    // The s suffix keeps the bytes after the NUL in the string. Without it the value would be just
    // \"/h\" and test nothing.
    s.HDD[2] = "/h\0\nJoyKey=1"s;
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, KeyMapTable{}));
    Settings expected;
    expected.StartDir = "/a";
    expected.ToneMapFile = "/m";
    expected.HDD[2] = "/h";
    // Comparing the whole file also shows that no second SampleRate, FrameRate or JoyKey line has
    // slipped in.
    EXPECT_EQ(read_bytes(dir / "tobrane.ini"), "[Tobrane]\n" + describe(expected));
}

TEST(ConfigSave, KeyconfHasAll512Bytes) {
    ScratchDir dir;
    // A short file from an older run: it is read over the first 100 entries and
    // written back whole.
    const KeyMapTable builtin = pattern_table(13, 1);
    // Entries 0 to 99 become 0x5A, while entry 100 keeps 13 * 100 + 1 = 1301, which is 21 modulo
    // 256. Writing back just the bytes that were read would leave the file at 100.
    write_bytes(dir / "keyconf.dat", std::string(100, '\x5a'));
    Settings s;
    KeyMapTable keys = builtin;
    config_load(dir / "tobrane.ini", dir / "keyconf.dat", s, keys);
    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", s, keys));
    const std::string written = read_bytes(dir / "keyconf.dat");
    ASSERT_EQ(written.size(), kKeyMapSize);
    for (size_t i = 0; i < kKeyMapSize; ++i)
        ASSERT_EQ(static_cast<uint8_t>(written[i]), i < 100 ? 0x5a : builtin[i]) << "entry " << i;
}

TEST(ConfigSave, KeepsPermissionsAndFollowsLinks) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    write_bytes(dir / "real" / "tobrane.ini", "[Keep]\nk=v\n");
    // Set outright, since the mode of a new file depends on the umask. 0640 differs from the
    // common 0644 and 0600, so a mode that is not carried over is likely to be noticed.
    ASSERT_EQ(::chmod((dir / "real" / "tobrane.ini").c_str(), 0640), 0);
    // The target is relative and is resolved from the folder that holds the link. Renaming a new
    // file over the link would replace the link itself and leave the real file with its old text.
    fs::create_symlink("real/tobrane.ini", dir / "tobrane.ini");

    ASSERT_TRUE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", Settings{}, KeyMapTable{}));
    EXPECT_TRUE(fs::is_symlink(dir / "tobrane.ini"));
    EXPECT_EQ(read_bytes(dir / "real" / "tobrane.ini"), "[Keep]\nk=v\n[Tobrane]\n" + join_lines(kDefaultSection));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real" / "tobrane.ini").c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keyconf.dat", "real", "tobrane.ini"}));
}

TEST(ConfigSave, FailuresReturnFalseAndLeaveNoDebris) {
    ScratchDir dir;
    write_bytes(dir / "plainfile", "x");
    fs::create_directory(dir / "adir");
    std::string huge = "[Tobrane]\n";
    huge.resize(kMaxConfigFileSize + 1, ';');
    write_bytes(dir / "huge.ini", huge);
    // A user may point keyconf.dat at a FIFO or /dev/null; that is not replaced.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", dir / "fifolink");

    const struct {
        const char* name;
        fs::path ini, keyconf;
        // What has to hold after the save. ini_exists asks for a regular file at that path,
        // whoever wrote it, so it is true for the oversized file that is left alone.
        // keyconf_written shows that a failed ini does not hold up the key table.
        bool ini_exists, keyconf_written;
    } cases[] = {
        {"no such directory", dir / "nodir" / "tobrane.ini", dir / "nodir" / "keyconf.dat", false, false},
        {"parent is a file", dir / "plainfile" / "tobrane.ini", dir / "plainfile" / "keyconf.dat", false, false},
        {"ini is a directory, keyconf still written", dir / "adir", dir / "keyconf.dat", false, true},
        {"keyconf is a directory, ini still written", dir / "tobrane.ini", dir / "adir", true, false},
        {"oversized ini is left alone", dir / "huge.ini", dir / "keyconf2.dat", true, true},
        {"keyconf links to a fifo", dir / "tobrane.ini", dir / "fifolink", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Cleared before each case, so that a file saved by an earlier one cannot pass for the
        // result of this one.
        fs::remove(dir / "tobrane.ini", ec);
        fs::remove(dir / "keyconf.dat", ec);
        fs::remove(dir / "keyconf2.dat", ec);
        // One failed file is enough for false, even when the other has been written.
        EXPECT_FALSE(config_save(c.ini, c.keyconf, Settings{}, KeyMapTable{}));
        EXPECT_EQ(fs::is_regular_file(c.ini), c.ini_exists);
        // is_regular_file follows links, so a link to a FIFO counts as not written.
        EXPECT_EQ(fs::is_regular_file(c.keyconf), c.keyconf_written);
        if (c.keyconf_written) {
            EXPECT_EQ(fs::file_size(c.keyconf), kKeyMapSize);
        }
        // The targets themselves must come through each attempt: the folder still empty, the big
        // file unchanged, the FIFO and the link in place.
        EXPECT_TRUE(fs::is_directory(dir / "adir"));
        EXPECT_TRUE(fs::is_empty(dir / "adir"));
        EXPECT_EQ(read_bytes(dir / "huge.ini"), huge);
        EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
        EXPECT_TRUE(fs::is_symlink(dir / "fifolink"));
        for (const auto& e : dir.entries()) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
    }
}

TEST(ConfigSave, UnwritableDirectoryKeepsTheOldFiles) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
    ScratchDir dir;
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    write_bytes(locked / "tobrane.ini", "[Tobrane]\nSampleRate=11025\n");
    write_bytes(locked / "keyconf.dat", "old");
    // Files in the folder can still be read, and the old ones even written, but none can be
    // created or removed. A save that wrote straight into the old files could succeed here, and
    // the expected failure rules that out.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    EXPECT_FALSE(config_save(locked / "tobrane.ini", locked / "keyconf.dat", unusual_settings(), KeyMapTable{}));
    EXPECT_EQ(read_bytes(locked / "tobrane.ini"), "[Tobrane]\nSampleRate=11025\n");
    EXPECT_EQ(read_bytes(locked / "keyconf.dat"), "old");
    // Has to be undone here, because ScratchDir restores just its own folder and could not empty
    // this one.
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);

    // A file we may not read is not rewritten either: its contents would be lost.
    write_bytes(dir / "tobrane.ini", "[Other]\nsecret=1\n");
    // The folder stays writable, so a new file could still be put in its place. The refusal must
    // come from the failed read.
    ASSERT_EQ(::chmod((dir / "tobrane.ini").c_str(), 0), 0);
    EXPECT_FALSE(config_save(dir / "tobrane.ini", dir / "keyconf.dat", Settings{}, KeyMapTable{}));
    ASSERT_EQ(::chmod((dir / "tobrane.ini").c_str(), 0644), 0);
    EXPECT_EQ(read_bytes(dir / "tobrane.ini"), "[Other]\nsecret=1\n");
    // The key table is a separate file and is written in full although the settings failed.
    EXPECT_EQ(fs::file_size(dir / "keyconf.dat"), kKeyMapSize);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"keyconf.dat", "locked", "tobrane.ini"}));
}

TEST(ConfigSave, EachFileThatFailsSaysWhy) {
    ScratchDir dir;
    fs::create_directory(dir / "adir");
    fs::create_directory(dir / "locked");
    std::string huge = "[Tobrane]\n";
    huge.resize(kMaxConfigFileSize + 1, ';');
    write_bytes(dir / "huge.ini", huge);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    test::ReadOnlyDir read_only(dir / "locked");
    // In a folder that stayed writable the first case would succeed, so the test is skipped rather
    // than failed.
    if (!read_only.active()) GTEST_SKIP() << "no way to make a read-only folder here";
    // The expected error is asked for instead of spelled out, because missing permission and a
    // read-only file system give different errno values. The check below makes sure that the first
    // case does not end up expecting 0.
    const FileStatus locked = directory_writable(dir / "locked");
    ASSERT_FALSE(locked.ok());
    const struct {
        const char* what;
        fs::path ini, keyconf;
        // 0 means that this file must have been saved. In the last three cases one file fails
        // while the other still succeeds.
        int settings_error, keymap_error;
    } cases[] = {
        {"a read-only folder", dir / "locked" / "tobrane.ini", dir / "locked" / "keyconf.dat", locked.error,
         locked.error},
        {"a folder as the settings", dir / "adir", dir / "keyconf.dat", kNotRegularFile, 0},
        {"a FIFO as the key table", dir / "tobrane.ini", dir / "fifo", 0, kNotRegularFile},
        {"a settings file too big to be ours", dir / "huge.ini", dir / "keyconf.dat", EFBIG, 0},
    };
    // Files from earlier cases stay in place, since the reported errors are what counts here and
    // not which files exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfigSaveStatus status = config_save(c.ini, c.keyconf, Settings{}, KeyMapTable{});
        EXPECT_EQ(status.settings.error, c.settings_error) << status.settings.reason();
        EXPECT_EQ(status.keymap.error, c.keymap_error) << status.keymap.reason();
        // The combined status may be ok just when neither file has an error, so a caller that
        // looks at it alone misses no failure.
        EXPECT_EQ(status.ok(), c.settings_error == 0 && c.keymap_error == 0);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(read_bytes(dir / "huge.ini"), huge);
}

}  // namespace
}  // namespace mivoda
