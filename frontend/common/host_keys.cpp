/*
 * Maps two kinds of input to Japanese keyboard keys: a physical position, given as an XKB keycode,
 * and a character to be typed. Positions are answered from an array indexed by kernel key code,
 * which is built at compile time from the digit, letter and function key rows, a list of single
 * keys and the keypad list. The keypad list is consulted again at lookup when Num Lock is off.
 * Characters take a separate path that computes digits and letters and searches a symbol list for
 * the rest. Nothing here changes at run time, so the results depend on the arguments alone.
 */
#include "frontend/common/host_keys.h"

#include <array>

#include "devices/keyboard.h"

namespace mivoda {

namespace {

// Kernel key codes (linux/input-event-codes.h) of the keys a PC keyboard may have.
enum Evdev : uint16_t {
    // clang-format off
    KEY_ESC = 1, KEY_1 = 2, KEY_0 = 11, KEY_MINUS = 12, KEY_EQUAL = 13, KEY_BACKSPACE = 14, KEY_TAB = 15,
    // Names without a value count up from the one before, so their order matters: KEY_P comes out
    // as 25, KEY_L as 38 and KEY_M as 50. The table builder relies on these runs being unbroken.
    KEY_Q = 16, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_LEFTBRACE = 26, KEY_RIGHTBRACE = 27, KEY_ENTER = 28, KEY_LEFTCTRL = 29,
    KEY_A = 30, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_SEMICOLON = 39, KEY_APOSTROPHE = 40, KEY_GRAVE = 41, KEY_LEFTSHIFT = 42, KEY_BACKSLASH = 43,
    KEY_Z = 44, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M,
    KEY_COMMA = 51, KEY_DOT = 52, KEY_SLASH = 53, KEY_RIGHTSHIFT = 54, KEY_KPASTERISK = 55,
    KEY_LEFTALT = 56, KEY_SPACE = 57, KEY_CAPSLOCK = 58, KEY_F1 = 59, KEY_F10 = 68,
    KEY_NUMLOCK = 69, KEY_SCROLLLOCK = 70, KEY_KP7 = 71, KEY_KP8 = 72, KEY_KP9 = 73, KEY_KPMINUS = 74,
    KEY_KP4 = 75, KEY_KP5 = 76, KEY_KP6 = 77, KEY_KPPLUS = 78, KEY_KP1 = 79, KEY_KP2 = 80, KEY_KP3 = 81,
    KEY_KP0 = 82, KEY_KPDOT = 83, KEY_ZENKAKUHANKAKU = 85, KEY_102ND = 86, KEY_F11 = 87, KEY_F12 = 88,
    KEY_RO = 89, KEY_KATAKANA = 90, KEY_HIRAGANA = 91, KEY_HENKAN = 92, KEY_KATAKANAHIRAGANA = 93,
    KEY_MUHENKAN = 94, KEY_KPENTER = 96, KEY_RIGHTCTRL = 97, KEY_KPSLASH = 98, KEY_SYSRQ = 99,
    KEY_RIGHTALT = 100, KEY_HOME = 102, KEY_UP = 103, KEY_PAGEUP = 104, KEY_LEFT = 105, KEY_RIGHT = 106,
    KEY_END = 107, KEY_DOWN = 108, KEY_PAGEDOWN = 109, KEY_INSERT = 110, KEY_DELETE = 111, KEY_PAUSE = 119,
    KEY_YEN = 124, KEY_LEFTMETA = 125, KEY_RIGHTMETA = 126, KEY_COMPOSE = 127,
    // clang-format on
    kEvdevKeys = 128,
};

// `evdev` is used directly as an array index, so it must stay below kEvdevKeys.
struct Position {
    uint16_t evdev;
    HostKey key;
};

// The extended flag tells apart keys that share a code: the main Enter is plain, the keypad's is
// extended.
constexpr HostKey plain(uint8_t vk) { return HostKey{vk, false}; }
constexpr HostKey extended(uint8_t vk) { return HostKey{vk, true}; }

// Every key other than the digits, letters and F1-F10, which follow their rows.
constexpr Position kPositions[] = {
    {KEY_ESC, plain(Vk::ESCAPE)},
    {KEY_MINUS, plain(Vk::OEM_MINUS)},
    {KEY_EQUAL, plain(Vk::OEM_7)},  // ^
    {KEY_BACKSPACE, plain(Vk::BACK)},
    {KEY_TAB, plain(Vk::TAB)},
    {KEY_LEFTBRACE, plain(Vk::OEM_3)},   // @
    {KEY_RIGHTBRACE, plain(Vk::OEM_4)},  // [
    {KEY_ENTER, plain(Vk::RETURN)},
    {KEY_LEFTCTRL, plain(Vk::CONTROL)},
    {KEY_SEMICOLON, plain(Vk::OEM_PLUS)},  // ;
    {KEY_APOSTROPHE, plain(Vk::OEM_1)},    // :
    {KEY_GRAVE, plain(Vk::OEM_AUTO)},      // 半角/全角
    {KEY_LEFTSHIFT, plain(Vk::SHIFT)},
    {KEY_BACKSLASH, plain(Vk::OEM_6)},  // ]
    {KEY_COMMA, plain(Vk::OEM_COMMA)},
    {KEY_DOT, plain(Vk::OEM_PERIOD)},
    {KEY_SLASH, plain(Vk::OEM_2)},
    {KEY_RIGHTSHIFT, plain(Vk::SHIFT)},
    {KEY_KPASTERISK, plain(Vk::MULTIPLY)},
    {KEY_LEFTALT, plain(Vk::MENU)},
    {KEY_SPACE, plain(Vk::SPACE)},
    {KEY_CAPSLOCK, plain(Vk::CAPITAL)},  // 英数
    {KEY_NUMLOCK, extended(Vk::NUMLOCK)},
    {KEY_SCROLLLOCK, plain(Vk::SCROLL)},
    {KEY_KPMINUS, plain(Vk::SUBTRACT)},
    {KEY_KPPLUS, plain(Vk::ADD)},
    {KEY_ZENKAKUHANKAKU, plain(Vk::OEM_AUTO)},
    {KEY_102ND, plain(Vk::OEM_102)},
    {KEY_F11, plain(Vk::F11)},
    {KEY_F12, plain(Vk::F12)},
    {KEY_RO, plain(Vk::OEM_102)},  // ろ
    {KEY_KATAKANA, plain(Vk::OEM_COPY)},
    {KEY_HIRAGANA, plain(Vk::OEM_COPY)},
    {KEY_HENKAN, plain(Vk::CONVERT)},
    {KEY_KATAKANAHIRAGANA, plain(Vk::OEM_COPY)},
    {KEY_MUHENKAN, plain(Vk::NONCONVERT)},
    {KEY_KPENTER, extended(Vk::RETURN)},
    {KEY_RIGHTCTRL, extended(Vk::CONTROL)},
    {KEY_KPSLASH, extended(Vk::DIVIDE)},
    {KEY_SYSRQ, extended(Vk::SNAPSHOT)},
    {KEY_RIGHTALT, extended(Vk::MENU)},
    {KEY_HOME, extended(Vk::HOME)},
    {KEY_UP, extended(Vk::UP)},
    {KEY_PAGEUP, extended(Vk::PRIOR)},
    {KEY_LEFT, extended(Vk::LEFT)},
    {KEY_RIGHT, extended(Vk::RIGHT)},
    {KEY_END, extended(Vk::END)},
    {KEY_DOWN, extended(Vk::DOWN)},
    {KEY_PAGEDOWN, extended(Vk::NEXT)},
    {KEY_INSERT, extended(Vk::INSERT)},
    {KEY_DELETE, extended(Vk::DELETE)},
    {KEY_PAUSE, plain(Vk::PAUSE)},
    {KEY_YEN, plain(Vk::OEM_5)},  // ¥
    {KEY_LEFTMETA, extended(Vk::LWIN)},
    {KEY_RIGHTMETA, extended(Vk::RWIN)},
    {KEY_COMPOSE, extended(Vk::APPS)},
};

// The keypad's digits and point: with Num Lock on, without it.
struct KeypadKey {
    uint16_t evdev;
    uint8_t num_lock_on, num_lock_off;
};
// With Num Lock off the codes are those of the navigation keys but without the extended flag, so
// keypad 7 gives a plain HOME while the separate Home key gives an extended one.
constexpr KeypadKey kKeypad[] = {
    {KEY_KP7, Vk::NUMPAD0 + 7, Vk::HOME},  {KEY_KP8, Vk::NUMPAD0 + 8, Vk::UP},
    {KEY_KP9, Vk::NUMPAD0 + 9, Vk::PRIOR}, {KEY_KP4, Vk::NUMPAD0 + 4, Vk::LEFT},
    {KEY_KP5, Vk::NUMPAD0 + 5, Vk::CLEAR}, {KEY_KP6, Vk::NUMPAD0 + 6, Vk::RIGHT},
    {KEY_KP1, Vk::NUMPAD0 + 1, Vk::END},   {KEY_KP2, Vk::NUMPAD0 + 2, Vk::DOWN},
    {KEY_KP3, Vk::NUMPAD0 + 3, Vk::NEXT},  {KEY_KP0, Vk::NUMPAD0 + 0, Vk::INSERT},
    {KEY_KPDOT, Vk::DECIMAL, Vk::DELETE},
};

// The letter rows in scan-code order.
constexpr char kLetterRows[] =
    "QWERTYUIOP"
    "ASDFGHJKL"
    "ZXCVBNM";
// Start and length of each row, in the order of the string above. The lengths must add up to its
// 26 letters, because one index runs through all three rows.
constexpr uint16_t kLetterRowStart[] = {KEY_Q, KEY_A, KEY_Z};
constexpr int kLetterRowLength[] = {10, 9, 7};

// Both arrays are indexed by kernel key code. Entries that nobody fills keep vk 0, which means no
// key, and do not follow Num Lock.
struct PositionTable {
    std::array<HostKey, kEvdevKeys> key{};
    std::array<bool, kEvdevKeys> follows_num_lock{};
};

constexpr PositionTable make_positions() {
    PositionTable t{};
    // The 0 key sits after 9 in kernel order, so it is set apart: d = 1 fills code 2, d = 9 fills
    // code 10, and 0 has code 11.
    for (int d = 1; d <= 9; ++d) t.key[KEY_1 + d - 1] = plain(uint8_t(Vk::DIGIT_0 + d));
    t.key[KEY_0] = plain(Vk::DIGIT_0);
    int letter = 0;
    // `letter` is not reset between rows: the second row starts at index 10, which puts 'A' at
    // code 30.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kLetterRowLength[row]; ++i)
            t.key[kLetterRowStart[row] + i] = plain(uint8_t(kLetterRows[letter++]));
    // Covers F1 to F10 only, codes 59 to 68. F11 and F12 have codes 87 and 88, away from this run,
    // and come from kPositions.
    for (int f = 0; f < 10; ++f) t.key[KEY_F1 + f] = plain(uint8_t(Vk::F1 + f));
    // A later assignment to the same code replaces an earlier one.
    for (const Position& p : kPositions) t.key[p.evdev] = p.key;
    for (const KeypadKey& k : kKeypad) {
        // The array holds the Num Lock on key; the flag tells the lookup that another key applies
        // when it is off.
        t.key[k.evdev] = plain(k.num_lock_on);
        t.follows_num_lock[k.evdev] = true;
    }
    return t;
}

// Evaluated by the compiler, so a key code outside the arrays fails the build instead of writing
// out of bounds.
constexpr PositionTable kPositionTable = make_positions();

// Printable ASCII 0x20-0x7E on the JIS layout: the key, and whether it is the
// shifted character of that key.
struct CharKey {
    char c;
    // Given as a character literal for the digit keys, whose codes equal their ASCII digits.
    uint8_t vk;
    bool shift;
};
// Digits and letters are left out because jis_key_for_char computes them.
constexpr CharKey kJisSymbols[] = {
    // clang-format off
    {' ', Vk::SPACE, false},      {'!', '1', true},           {'"', '2', true},
    {'#', '3', true},             {'$', '4', true},           {'%', '5', true},
    {'&', '6', true},             {'\'', '7', true},          {'(', '8', true},
    {')', '9', true},             {'-', Vk::OEM_MINUS, false}, {'=', Vk::OEM_MINUS, true},
    {'^', Vk::OEM_7, false},      {'~', Vk::OEM_7, true},     {'\\', Vk::OEM_5, false},
    {'|', Vk::OEM_5, true},       {'@', Vk::OEM_3, false},    {'`', Vk::OEM_3, true},
    {'[', Vk::OEM_4, false},      {'{', Vk::OEM_4, true},     {';', Vk::OEM_PLUS, false},
    {'+', Vk::OEM_PLUS, true},    {':', Vk::OEM_1, false},    {'*', Vk::OEM_1, true},
    {']', Vk::OEM_6, false},      {'}', Vk::OEM_6, true},     {',', Vk::OEM_COMMA, false},
    {'<', Vk::OEM_COMMA, true},   {'.', Vk::OEM_PERIOD, false}, {'>', Vk::OEM_PERIOD, true},
    {'/', Vk::OEM_2, false},      {'?', Vk::OEM_2, true},     {'_', Vk::OEM_102, true},
    // clang-format on
};

}  // namespace

HostKey host_key_for_xkb_keycode(uint32_t keycode, bool num_lock) {
    // The lower bound is tested first because the unsigned subtraction would wrap for keycodes
    // below 8.
    if (keycode < kXkbKeycodeOffset || keycode - kXkbKeycodeOffset >= kEvdevKeys) return {};
    const uint32_t evdev = keycode - kXkbKeycodeOffset;
    // Keycode 79 becomes kernel code 71, keypad 7: with Num Lock on it gives NUMPAD0 + 7 from the
    // array, without it a plain HOME from the list.
    if (!num_lock && kPositionTable.follows_num_lock[evdev]) {
        for (const KeypadKey& k : kKeypad)
            if (k.evdev == evdev) return plain(k.num_lock_off);
    }
    return kPositionTable.key[evdev];
}

bool xkb_keycode_follows_num_lock(uint32_t keycode) {
    // Same range test as in the lookup above; a keycode outside it is simply false and never
    // reaches the array.
    return keycode >= kXkbKeycodeOffset && keycode - kXkbKeycodeOffset < kEvdevKeys &&
           kPositionTable.follows_num_lock[keycode - kXkbKeycodeOffset];
}

std::optional<JisKey> jis_key_for_char(char c) {
    if (c >= '0' && c <= '9') return JisKey{uint8_t(c), false};
    // Key codes are those of the capitals, so 'a' and 'A' give the same key and differ only in
    // Shift.
    if (c >= 'a' && c <= 'z') return JisKey{uint8_t(c - 'a' + 'A'), false};
    if (c >= 'A' && c <= 'Z') return JisKey{uint8_t(c), true};
    for (const CharKey& k : kJisSymbols)
        if (k.c == c) return JisKey{k.vk, k.shift};
    // Control characters such as tab and newline, and anything beyond ASCII, end here.
    return std::nullopt;
}

}  // namespace mivoda
