#include "frontend/common/host_key_names.h"

#include <iterator>

namespace mivoda {

namespace {

struct Named {
    uint8_t vk;
    bool extended;
    const char* name;
};

// Keys other than digits, letters, F1-F24 and the keypad digits, which are named
// from their codes below.
constexpr Named kNames[] = {
    {0x08, false, "BackSpace"},
    {0x09, false, "Tab"},
    {0x0C, false, "Clear"},
    {0x0D, false, "Enter"},
    {0x0D, true, "テンキー Enter"},
    {0x10, false, "Shift"},
    {0x10, true, "右Shift"},
    {0x11, false, "Ctrl"},
    {0x11, true, "右Ctrl"},
    {0x12, false, "Alt"},
    {0x12, true, "右Alt"},
    {0x13, false, "Pause"},
    {0x14, false, "CapsLock"},
    {0x15, false, "カタカナ"},
    {0x19, false, "漢字"},
    {0x1B, false, "Esc"},
    {0x1C, false, "変換"},
    {0x1D, false, "無変換"},
    {0x20, false, "Space"},
    {0x21, false, "テンキー 9 (PageUp)"},
    {0x21, true, "PageUp"},
    {0x22, false, "テンキー 3 (PageDown)"},
    {0x22, true, "PageDown"},
    {0x23, false, "テンキー 1 (End)"},
    {0x23, true, "End"},
    {0x24, false, "テンキー 7 (Home)"},
    {0x24, true, "Home"},
    {0x25, false, "テンキー 4 (←)"},
    {0x25, true, "←"},
    {0x26, false, "テンキー 8 (↑)"},
    {0x26, true, "↑"},
    {0x27, false, "テンキー 6 (→)"},
    {0x27, true, "→"},
    {0x28, false, "テンキー 2 (↓)"},
    {0x28, true, "↓"},
    {0x2C, false, "PrintScreen"},
    {0x2C, true, "PrintScreen"},
    {0x2D, false, "テンキー 0 (Insert)"},
    {0x2D, true, "Insert"},
    {0x2E, false, "テンキー . (Delete)"},
    {0x2E, true, "Delete"},
    {0x5B, true, "左Windows"},
    {0x5C, true, "右Windows"},
    {0x5D, true, "アプリケーション"},
    {0x6A, false, "テンキー *"},
    {0x6B, false, "テンキー +"},
    {0x6C, false, "テンキー ,"},
    {0x6D, false, "テンキー -"},
    {0x6E, false, "テンキー ."},
    {0x6F, true, "テンキー /"},
    {0x6F, false, "テンキー /"},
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
    {0xF0, false, "英数"},
    {0xF2, false, "カタカナ/ひらがな"},
    {0xF3, false, "半角/全角"},
    {0xF4, false, "半角/全角"},
};

constexpr uint8_t kDigit0 = 0x30, kDigit9 = 0x39;
constexpr uint8_t kLetterA = 0x41, kLetterZ = 0x5A;
constexpr uint8_t kNumpad0 = 0x60, kNumpad9 = 0x69;
constexpr uint8_t kF1 = 0x70, kF24 = 0x87;

}  // namespace

std::string host_key_name(uint8_t vk, bool extended) {
    if (!extended && vk >= kDigit0 && vk <= kDigit9) return std::string(1, char(vk));
    if (!extended && vk >= kLetterA && vk <= kLetterZ) return std::string(1, char(vk));
    if (!extended && vk >= kNumpad0 && vk <= kNumpad9) return "テンキー " + std::to_string(vk - kNumpad0);
    if (vk >= kF1 && vk <= kF24) return "F" + std::to_string(vk - kF1 + 1);
    for (const Named& n : kNames)
        if (n.vk == vk && n.extended == extended) return n.name;
    return {};
}

}  // namespace mivoda
