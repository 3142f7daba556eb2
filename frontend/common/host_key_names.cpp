/*
 * Finds a label for a virtual-key code in two ways. Digits, letters, keypad digits and function
 * keys form unbroken runs of codes, so their names are computed; the other keys are looked up in a
 * table by code and extended flag together. A code that neither way covers gives an empty string.
 */
#include "frontend/common/host_key_names.h"

#include <iterator>

namespace mivoda {

namespace {

// One row of the table. A row without `japanese` shows `name` in both languages, as "Tab" does.
struct Named {
    uint8_t vk;
    bool extended;
    const char* name;
    const char* japanese = nullptr;  // when it differs
};

// Keys other than digits, letters, F1-F24 and the keypad digits, which are named
// from their codes below.
constexpr Named kNames[] = {
    {0x08, false, "BackSpace"},
    {0x09, false, "Tab"},
    {0x0C, false, "Clear"},
    {0x0D, false, "Enter"},
    {0x0D, true, "Keypad Enter", "テンキー Enter"},
    {0x10, false, "Shift"},
    {0x10, true, "Right Shift", "右Shift"},
    {0x11, false, "Ctrl"},
    {0x11, true, "Right Ctrl", "右Ctrl"},
    {0x12, false, "Alt"},
    {0x12, true, "Right Alt", "右Alt"},
    {0x13, false, "Pause"},
    {0x14, false, "CapsLock"},
    {0x15, false, "Katakana", "カタカナ"},
    {0x19, false, "Kanji", "漢字"},
    {0x1B, false, "Esc"},
    {0x1C, false, "Henkan", "変換"},
    {0x1D, false, "Muhenkan", "無変換"},
    {0x20, false, "Space"},
    {0x21, false, "Keypad 9 (PageUp)", "テンキー 9 (PageUp)"},
    {0x21, true, "PageUp"},
    {0x22, false, "Keypad 3 (PageDown)", "テンキー 3 (PageDown)"},
    {0x22, true, "PageDown"},
    {0x23, false, "Keypad 1 (End)", "テンキー 1 (End)"},
    {0x23, true, "End"},
    {0x24, false, "Keypad 7 (Home)", "テンキー 7 (Home)"},
    {0x24, true, "Home"},
    {0x25, false, "Keypad 4 (←)", "テンキー 4 (←)"},
    {0x25, true, "←"},
    {0x26, false, "Keypad 8 (↑)", "テンキー 8 (↑)"},
    {0x26, true, "↑"},
    {0x27, false, "Keypad 6 (→)", "テンキー 6 (→)"},
    {0x27, true, "→"},
    {0x28, false, "Keypad 2 (↓)", "テンキー 2 (↓)"},
    {0x28, true, "↓"},
    {0x2C, false, "PrintScreen"},
    {0x2C, true, "PrintScreen"},
    {0x2D, false, "Keypad 0 (Insert)", "テンキー 0 (Insert)"},
    {0x2D, true, "Insert"},
    {0x2E, false, "Keypad . (Delete)", "テンキー . (Delete)"},
    {0x2E, true, "Delete"},
    {0x5B, true, "Left Super", "左Super"},
    {0x5C, true, "Right Super", "右Super"},
    {0x5D, true, "Menu", "アプリケーション"},
    {0x6A, false, "Keypad *", "テンキー *"},
    {0x6B, false, "Keypad +", "テンキー +"},
    {0x6C, false, "Keypad ,", "テンキー ,"},
    {0x6D, false, "Keypad -", "テンキー -"},
    {0x6E, false, "Keypad .", "テンキー ."},
    {0x6F, true, "Keypad /", "テンキー /"},
    {0x6F, false, "Keypad /", "テンキー /"},
    {0x90, false, "NumLock"},
    {0x90, true, "NumLock"},
    {0x91, false, "ScrollLock"},
    {0xBA, false, ":"},
    {0xBB, false, ";"},
    {0xBC, false, ","},
    {0xBD, false, "-"},
    {0xBE, false, "."},
    {0xBF, false, "/"},
    {0xC0, false, "@"},
    {0xDB, false, "["},
    {0xDC, false, "\\"},
    {0xDD, false, "]"},
    {0xDE, false, "^"},
    {0xE2, false, "_"},
    {0xF0, false, "Eisu", "英数"},
    {0xF2, false, "Katakana/Hiragana", "カタカナ/ひらがな"},
    {0xF3, false, "Hankaku/Zenkaku", "半角/全角"},
    {0xF4, false, "Hankaku/Zenkaku", "半角/全角"},
};

// Both ends of each run are inclusive. Digit and letter codes equal their ASCII characters, so the
// code itself serves as the name.
constexpr uint8_t kDigit0 = 0x30, kDigit9 = 0x39;
constexpr uint8_t kLetterA = 0x41, kLetterZ = 0x5A;
constexpr uint8_t kNumpad0 = 0x60, kNumpad9 = 0x69;
constexpr uint8_t kF1 = 0x70, kF24 = 0x87;

}  // namespace

std::string host_key_name(uint8_t vk, bool extended, Language language) {
    // Any language other than Japanese gets the English names.
    const bool japanese = language == Language::Japanese;
    if (!extended && vk >= kDigit0 && vk <= kDigit9) return std::string(1, char(vk));
    if (!extended && vk >= kLetterA && vk <= kLetterZ) return std::string(1, char(vk));
    // For example 0x67 - 0x60 = 7 gives "Keypad 7".
    if (!extended && vk >= kNumpad0 && vk <= kNumpad9)
        return (japanese ? "テンキー " : "Keypad ") + std::to_string(vk - kNumpad0);
    // The extended flag is not looked at here, unlike in the other runs. 0x74 - 0x70 + 1 = 5 gives
    // "F5".
    if (vk >= kF1 && vk <= kF24) return "F" + std::to_string(vk - kF1 + 1);
    // The flag must match exactly: 0x24 is "Home" when extended and the keypad's 7 when not. A key
    // that may arrive with either flag therefore needs two rows, as NumLock has.
    for (const Named& n : kNames)
        if (n.vk == vk && n.extended == extended) return japanese && n.japanese ? n.japanese : n.name;
    // Extended digit and letter codes also end here, since the table has no rows for them.
    return {};
}

}  // namespace mivoda
