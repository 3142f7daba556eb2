// Host keys by position: every key of the Japanese 106/109, the US 101/104 and the
// ISO 105 keyboards lands on the 106 keyboard's key at that place, and through the
// built-in table on the machine's key there.
#include <gtest/gtest.h>

#include <climits>

#include "devices/keyboard.h"
#include "frontend/common/host_keys.h"

namespace mivoda {
namespace {

// Checks the path from a host key to a machine key in two steps: host_key_for_xkb_keycode turns an
// XKB keycode into a HostKey, and that HostKey indexes the table from default_key_map. A
// PositionCase row holds the input and both expected results, so a failure shows which step moved.
// check_positions walks the rows with Num Lock on, and the keypad test does the same for the digit
// keys with it off. The remaining tests cover keycodes without a key, and jis_key_for_char, which
// starts from a character and gives the JIS key and SHIFT state that type it.
struct PositionCase {
    const char* key;  // the keyboard and the legend on the key
    // The tests add kXkbKeycodeOffset before the call, so Q's 16 goes in as keycode 24.
    uint32_t evdev;   // the kernel's key code (XKB keycode - 8)
    HostKey host;
    uint8_t x68k;  // the machine's key through the built-in table; 0 = none
};

constexpr HostKey plain(uint8_t vk) { return {vk, false}; }
// The extended flag tells apart keys that share a vk: the main Enter is plain(Vk::RETURN) and
// gives 0x1D, the keypad's is ext(Vk::RETURN) and gives 0x4E.
constexpr HostKey ext(uint8_t vk) { return {vk, true}; }

// The keypad's digits and point expect NUMPAD codes and DECIMAL, which holds only with Num Lock
// on. Both Shift keys expect the same plain SHIFT and so 0x70, while the Ctrl keys differ in the
// extended flag: the left gives 0x71, the right nothing. A 0 in the last column is checked like
// any other value, so giving F11 a machine key in the built-in table means changing its row here.
const PositionCase kJapanese[] = {
    {"Esc", 1, plain(Vk::ESCAPE), 0x01},
    {"F1", 59, plain(Vk::F1), 0x63},
    {"F5", 63, plain(Vk::F1 + 4), 0x67},
    {"F10", 68, plain(Vk::F10), 0x6C},
    {"F11", 87, plain(Vk::F11), 0},
    {"F12", 88, plain(Vk::F12), 0},
    {"Print Screen", 99, ext(Vk::SNAPSHOT), 0},
    {"Scroll Lock", 70, plain(Vk::SCROLL), 0},
    {"Pause", 119, plain(Vk::PAUSE), 0x61},
    {"半角/全角", 41, plain(Vk::OEM_AUTO), 0},
    {"1", 2, plain('1'), 0x02},
    {"5", 6, plain('5'), 0x06},
    {"9", 10, plain('9'), 0x0A},
    {"0", 11, plain('0'), 0x0B},
    {"-", 12, plain(Vk::OEM_MINUS), 0x0C},
    {"^", 13, plain(Vk::OEM_7), 0x0D},
    {"¥", 124, plain(Vk::OEM_5), 0x0E},
    {"Back Space", 14, plain(Vk::BACK), 0x0F},
    {"Tab", 15, plain(Vk::TAB), 0x10},
    {"Q", 16, plain('Q'), 0x11},
    {"W", 17, plain('W'), 0x12},
    {"E", 18, plain('E'), 0x13},
    {"R", 19, plain('R'), 0x14},
    {"T", 20, plain('T'), 0x15},
    {"Y", 21, plain('Y'), 0x16},
    {"U", 22, plain('U'), 0x17},
    {"I", 23, plain('I'), 0x18},
    {"O", 24, plain('O'), 0x19},
    {"P", 25, plain('P'), 0x1A},
    {"@", 26, plain(Vk::OEM_3), 0x1B},
    {"[", 27, plain(Vk::OEM_4), 0x1C},
    {"Enter", 28, plain(Vk::RETURN), 0x1D},
    {"英数 (Caps Lock)", 58, plain(Vk::CAPITAL), 0x5D},
    {"A", 30, plain('A'), 0x1E},
    {"S", 31, plain('S'), 0x1F},
    {"D", 32, plain('D'), 0x20},
    {"F", 33, plain('F'), 0x21},
    {"G", 34, plain('G'), 0x22},
    {"H", 35, plain('H'), 0x23},
    {"J", 36, plain('J'), 0x24},
    {"K", 37, plain('K'), 0x25},
    {"L", 38, plain('L'), 0x26},
    {";", 39, plain(Vk::OEM_PLUS), 0x27},
    {":", 40, plain(Vk::OEM_1), 0x28},
    {"]", 43, plain(Vk::OEM_6), 0x29},
    {"left Shift", 42, plain(Vk::SHIFT), 0x70},
    {"Z", 44, plain('Z'), 0x2A},
    {"X", 45, plain('X'), 0x2B},
    {"C", 46, plain('C'), 0x2C},
    {"V", 47, plain('V'), 0x2D},
    {"B", 48, plain('B'), 0x2E},
    {"N", 49, plain('N'), 0x2F},
    {"M", 50, plain('M'), 0x30},
    {",", 51, plain(Vk::OEM_COMMA), 0x31},
    {".", 52, plain(Vk::OEM_PERIOD), 0x32},
    {"/", 53, plain(Vk::OEM_2), 0x33},
    {"ろ (\\ _)", 89, plain(Vk::OEM_102), 0x34},
    {"right Shift", 54, plain(Vk::SHIFT), 0x70},
    {"left Ctrl", 29, plain(Vk::CONTROL), 0x71},
    {"left Windows", 125, ext(Vk::LWIN), 0},
    {"left Alt", 56, plain(Vk::MENU), 0x55},
    {"無変換", 94, plain(Vk::NONCONVERT), 0x56},
    {"Space", 57, plain(Vk::SPACE), 0x35},
    {"変換", 92, plain(Vk::CONVERT), 0},
    {"カタカナ/ひらがな", 93, plain(Vk::OEM_COPY), 0x73},
    {"right Alt", 100, ext(Vk::MENU), 0},
    {"right Windows", 126, ext(Vk::RWIN), 0},
    {"Menu", 127, ext(Vk::APPS), 0},
    {"right Ctrl", 97, ext(Vk::CONTROL), 0},
    {"Insert", 110, ext(Vk::INSERT), 0},
    {"Delete", 111, ext(Vk::DELETE), 0},
    {"Home", 102, ext(Vk::HOME), 0},
    {"End", 107, ext(Vk::END), 0},
    {"Page Up", 104, ext(Vk::PRIOR), 0},
    {"Page Down", 109, ext(Vk::NEXT), 0},
    {"cursor up", 103, ext(Vk::UP), 0x3C},
    {"cursor left", 105, ext(Vk::LEFT), 0x3B},
    {"cursor down", 108, ext(Vk::DOWN), 0x3E},
    {"cursor right", 106, ext(Vk::RIGHT), 0x3D},
    {"Num Lock", 69, ext(Vk::NUMLOCK), 0},
    {"keypad /", 98, ext(Vk::DIVIDE), 0},
    {"keypad *", 55, plain(Vk::MULTIPLY), 0x41},
    {"keypad -", 74, plain(Vk::SUBTRACT), 0x42},
    {"keypad +", 78, plain(Vk::ADD), 0x46},
    {"keypad Enter", 96, ext(Vk::RETURN), 0x4E},
    {"keypad 7", 71, plain(Vk::NUMPAD0 + 7), 0x43},
    {"keypad 8", 72, plain(Vk::NUMPAD0 + 8), 0x44},
    {"keypad 9", 73, plain(Vk::NUMPAD0 + 9), 0x45},
    {"keypad 4", 75, plain(Vk::NUMPAD0 + 4), 0x47},
    {"keypad 5", 76, plain(Vk::NUMPAD0 + 5), 0x48},
    {"keypad 6", 77, plain(Vk::NUMPAD0 + 6), 0x49},
    {"keypad 1", 79, plain(Vk::NUMPAD0 + 1), 0x4B},
    {"keypad 2", 80, plain(Vk::NUMPAD0 + 2), 0x4C},
    {"keypad 3", 81, plain(Vk::NUMPAD0 + 3), 0x4D},
    {"keypad 0", 82, plain(Vk::NUMPAD0), 0x4F},
    {"keypad .", 83, plain(Vk::DECIMAL), 0x51},
    // Other kernel codes some Japanese keyboards send for the same keys.
    {"半角/全角 (alternative code)", 85, plain(Vk::OEM_AUTO), 0},
    {"カタカナ (alternative code)", 90, plain(Vk::OEM_COPY), 0x73},
    {"ひらがな (alternative code)", 91, plain(Vk::OEM_COPY), 0x73},
};

// The US and ISO keys whose legends differ from the Japanese key at their place;
// the rest are the same keys as above.
const PositionCase kUsAndIso[] = {
    {"US ` ~", 41, plain(Vk::OEM_AUTO), 0},
    {"US = +", 13, plain(Vk::OEM_7), 0x0D},
    {"US [ {", 26, plain(Vk::OEM_3), 0x1B},
    {"US ] }", 27, plain(Vk::OEM_4), 0x1C},
    {"US \\ |", 43, plain(Vk::OEM_6), 0x29},
    {"US ; :", 39, plain(Vk::OEM_PLUS), 0x27},
    {"US ' \"", 40, plain(Vk::OEM_1), 0x28},
    {"US Caps Lock", 58, plain(Vk::CAPITAL), 0x5D},
    {"ISO # ~ (beside Enter)", 43, plain(Vk::OEM_6), 0x29},
    {"ISO < > (beside left Shift)", 86, plain(Vk::OEM_102), 0x34},
};

// Takes each row through both steps. For Q, 16 + 8 = 24 must give {'Q', false}; 'Q' is 0x51, and
// the table must hold 0x11 at that index.
void check_positions(const PositionCase* cases, size_t n) {
    const KeyMapTable table = default_key_map();
    for (size_t i = 0; i < n; ++i) {
        const PositionCase& c = cases[i];
        // Puts the key's legend into the failure message. The checks below do not end the loop, so
        // one run reports all the rows that are wrong.
        SCOPED_TRACE(c.key);
        const HostKey got = host_key_for_xkb_keycode(c.evdev + kXkbKeycodeOffset, true);
        EXPECT_EQ(got.vk, c.host.vk);
        EXPECT_EQ(got.extended, c.host.extended);
        // Extended keys have their own part of the table, kExtendedKeyOffset further on. The index
        // comes from the key returned, not from the one expected, so a wrong HostKey can make this
        // check fail too.
        EXPECT_EQ(table[got.vk + (got.extended ? kExtendedKeyOffset : 0)], c.x68k);
    }
}

TEST(HostKeys, EveryKeyOfA106Keyboard) { check_positions(kJapanese, std::size(kJapanese)); }

// The kernel's code decides the place, not the legend: US [ has code 26 and must land on the
// Japanese @ key, 0x1B. Code 43 stands in two rows because the US backslash key and the ISO # key
// share it.
TEST(HostKeys, UsAndIsoKeysLandOnTheNearestJapaneseKey) { check_positions(kUsAndIso, std::size(kUsAndIso)); }

// With Num Lock off the keypad gives plain keys where the separate cursor block gives extended
// ones, and the built-in table keeps the two apart. Keypad 7 becomes plain HOME and gives 0x36,
// while the Home key is ext(Vk::HOME) and gives 0. The arrows are the other way round: cursor up
// gives 0x3C, keypad 8 gives 0.
TEST(HostKeys, TheKeypadWithNumLockOffSendsItsCursorKeys) {
    const PositionCase cases[] = {
        {"keypad 7 / Home", 71, plain(Vk::HOME), 0x36},
        {"keypad 8 / up", 72, plain(Vk::UP), 0},
        {"keypad 9 / Page Up", 73, plain(Vk::PRIOR), 0x38},
        {"keypad 4 / left", 75, plain(Vk::LEFT), 0},
        {"keypad 5", 76, plain(Vk::CLEAR), 0},
        {"keypad 6 / right", 77, plain(Vk::RIGHT), 0},
        {"keypad 1 / End", 79, plain(Vk::END), 0x3A},
        {"keypad 2 / down", 80, plain(Vk::DOWN), 0},
        {"keypad 3 / Page Down", 81, plain(Vk::NEXT), 0x39},
        {"keypad 0 / Insert", 82, plain(Vk::INSERT), 0x5E},
        {"keypad . / Delete", 83, plain(Vk::DELETE), 0x37},
    };
    const KeyMapTable table = default_key_map();
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.key);
        // The predicate has to agree with the mapping: code 71 is NUMPAD0 + 7 with Num Lock on and
        // HOME with it off, so the answer for it must be true.
        EXPECT_TRUE(xkb_keycode_follows_num_lock(c.evdev + kXkbKeycodeOffset));
        const HostKey got = host_key_for_xkb_keycode(c.evdev + kXkbKeycodeOffset, false);
        EXPECT_EQ(got, c.host);
        EXPECT_EQ(table[got.vk + (got.extended ? kExtendedKeyOffset : 0)], c.x68k);
    }
    // Keys outside the keypad's digits ignore Num Lock.
    for (uint32_t evdev : {1u, 30u, 55u, 96u, 103u}) {
        // Codes 55 and 96 are the keypad's * and Enter. They sit on the keypad but mean the same
        // in both Num Lock states, so being on the keypad is not enough to make the predicate
        // true.
        EXPECT_FALSE(xkb_keycode_follows_num_lock(evdev + kXkbKeycodeOffset));
        EXPECT_EQ(host_key_for_xkb_keycode(evdev + kXkbKeycodeOffset, false),
                  host_key_for_xkb_keycode(evdev + kXkbKeycodeOffset, true));
    }
}

TEST(HostKeys, CodesNoKeyboardHasSendNothing) {
    // 0, 1 and 7 lie below the offset of 8, where an unsigned subtraction would wrap round to a
    // huge number. 8 is kernel code 0, and the sums are codes such as 84 and 113 that no row above
    // uses. The last three lie far beyond the codes in the tables.
    for (uint32_t keycode : {0u, 1u, 7u, 8u, 8u + 84u, 8u + 113u, 8u + 128u, 8u + 240u, 1000u, 65536u, UINT_MAX}) {
        // A HostKey tests false when there is no key, which is how a caller tells that nothing is
        // to be sent.
        EXPECT_FALSE(host_key_for_xkb_keycode(keycode, true)) << keycode;
        EXPECT_FALSE(host_key_for_xkb_keycode(keycode, false)) << keycode;
        EXPECT_FALSE(xkb_keycode_follows_num_lock(keycode)) << keycode;
    }
}

TEST(HostKeys, TheJisLayoutTypesEveryPrintableCharacter) {
    struct CharCase {
        char c;
        uint8_t vk;
        // SHIFT as the JIS layout needs it, whatever the host's own layout would take: '=' is
        // SHIFT with the minus key here, though a US keyboard types it without Shift.
        bool shift;
    };
    // Mostly characters whose JIS place differs from the US one, with a few letters and digits.
    // The backslash is expected on OEM_5, which kJapanese lists as the yen key, and the underscore
    // on OEM_102 with SHIFT.
    const CharCase cases[] = {
        // clang-format off
        {' ', Vk::SPACE, false},      {'a', 'A', false},          {'A', 'A', true},
        {'z', 'Z', false},            {'Z', 'Z', true},           {'0', '0', false},
        {'!', '1', true},             {'"', '2', true},           {'\'', '7', true},
        {')', '9', true},             {'-', Vk::OEM_MINUS, false}, {'=', Vk::OEM_MINUS, true},
        {'^', Vk::OEM_7, false},      {'~', Vk::OEM_7, true},     {'\\', Vk::OEM_5, false},
        {'|', Vk::OEM_5, true},       {'@', Vk::OEM_3, false},    {'`', Vk::OEM_3, true},
        {'[', Vk::OEM_4, false},      {'{', Vk::OEM_4, true},     {']', Vk::OEM_6, false},
        {'}', Vk::OEM_6, true},       {';', Vk::OEM_PLUS, false}, {'+', Vk::OEM_PLUS, true},
        {':', Vk::OEM_1, false},      {'*', Vk::OEM_1, true},     {'<', Vk::OEM_COMMA, true},
        {'>', Vk::OEM_PERIOD, true},  {'?', Vk::OEM_2, true},     {'_', Vk::OEM_102, true},
        // clang-format on
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.c);
        const auto k = jis_key_for_char(c.c);
        // ASSERT, because the next lines dereference k, which must not happen when it is empty.
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->vk, c.vk);
        EXPECT_EQ(k->shift, c.shift);
    }
    // Every printable character has a key the built-in table knows.
    const KeyMapTable table = default_key_map();
    for (int c = 0x20; c < 0x7F; ++c) {
        const auto k = jis_key_for_char(char(c));
        ASSERT_TRUE(k.has_value()) << c;
        // Looked up without kExtendedKeyOffset, so the 95 characters from 0x20 to 0x7E must all
        // lie on plain keys. SHIFT plays no part in the lookup: '1' and '!' check the same entry.
        EXPECT_NE(table[k->vk], 0) << c;
    }
    // Control codes, Tab and Enter among them, are refused here; those keys go by position. 0x80,
    // 0xA5 and 0xFF become negative where char is signed, so a lookup must refuse values below its
    // range as well as above it.
    for (int c : {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x7F, 0x80, 0xA5, 0xFF})
        EXPECT_FALSE(jis_key_for_char(char(c)).has_value()) << c;
}

}  // namespace
}  // namespace mivoda
