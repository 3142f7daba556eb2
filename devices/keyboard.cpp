/*
 * Turns host key events into key code bytes and a joystick image. key_down and key_up look the key
 * up in the live assignment table and queue a nonzero code, while a separate switch on the
 * untranslated host key updates joy_key_state. key_deliver, called periodically, moves one byte at
 * a time from the ring to the MFP, paced by byte_waiting, which is set here and never cleared
 * here. The MFP also holds a copy of the queue's empty state, so code that pushes or pops must
 * refresh key_queue_empty afterwards. The default assignments and the padded key names are built
 * from the tables at the top.
 */
#include "devices/keyboard.h"

#include "devices/mfp.h"

namespace mivoda {

namespace {

// One default assignment. The index needs 16 bits because extended keys start at 256: extended
// RETURN is 256 + 0x0D = 0x10D.
struct KeyEntry {
    uint16_t index;  // host key, + kExtendedKeyOffset for an extended one
    uint8_t code;
};

// Keys that are neither digits, letters, F1-F10 nor on the numeric keypad.
constexpr KeyEntry kOtherKeys[] = {
    // clang-format off
    {Vk::BACK, 0x0F},       {Vk::TAB, 0x10},        {Vk::RETURN, 0x1D},
    {kExtendedKeyOffset + Vk::RETURN, 0x4E},        {Vk::SHIFT, 0x70},
    {Vk::CONTROL, 0x71},    {Vk::MENU, 0x55},       {Vk::PAUSE, 0x61},
    {Vk::CAPITAL, 0x5D},    {Vk::ESCAPE, 0x01},     {Vk::NONCONVERT, 0x56},
    {Vk::SPACE, 0x35},      {Vk::PRIOR, 0x38},      {Vk::NEXT, 0x39},
    {Vk::END, 0x3A},        {Vk::HOME, 0x36},       {Vk::INSERT, 0x5E},
    {Vk::DELETE, 0x37},     {Vk::OEM_1, 0x28},      {Vk::OEM_PLUS, 0x27},
    {Vk::OEM_COMMA, 0x31},  {Vk::OEM_MINUS, 0x0C},  {Vk::OEM_PERIOD, 0x32},
    {Vk::OEM_2, 0x33},      {Vk::OEM_3, 0x1B},      {Vk::OEM_4, 0x1C},
    {Vk::OEM_5, 0x0E},      {Vk::OEM_6, 0x29},      {Vk::OEM_7, 0x0D},
    {Vk::OEM_102, 0x34},    {Vk::PROCESSKEY, 0x72}, {Vk::OEM_COPY, 0x73},
    {kExtendedKeyOffset + Vk::LEFT, 0x3B},          {kExtendedKeyOffset + Vk::UP, 0x3C},
    {kExtendedKeyOffset + Vk::RIGHT, 0x3D},         {kExtendedKeyOffset + Vk::DOWN, 0x3E},
    // clang-format on
};

// Letters A-Z in alphabetical order.
constexpr uint8_t kLetterCodes[26] = {0x1E, 0x2E, 0x2C, 0x20, 0x13, 0x21, 0x22, 0x23, 0x18, 0x24, 0x25, 0x26, 0x30,
                                      0x2F, 0x19, 0x1A, 0x11, 0x14, 0x1F, 0x15, 0x17, 0x2D, 0x12, 0x2B, 0x16, 0x2A};

// NUMPAD0-NUMPAD9.
constexpr uint8_t kNumpadCodes[10] = {0x4F, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x43, 0x44, 0x45};

// Names in Shift-JIS; each multi-byte character is written as its own escapes.
constexpr const char* kNames[128] = {
    // clang-format off
    /* 00 */ "", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "^", "\\", "BS",
    /* 10 */ "TAB", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "@", "[", "ENTER", "A", "S",
    /* 20 */ "D", "F", "G", "H", "J", "K", "L", ";", ":", "]", "Z", "X", "C", "V", "B", "N",
    /* 30 */ "M", ",", ".", "/", "_", "", "HOME", "DEL", "ROLL UP", "ROLL DOWN", "UNDO",
    /* 3B */ "\x81\xA9", "\x81\xAA", "\x81\xA8", "\x81\xAB", "CLR",
    /* 40 */ "/(10\x83\x4C\x81\x5B)", "*(10\x83\x4C\x81\x5B)", "-(10\x83\x4C\x81\x5B)",
    /* 43 */ "7(10\x83\x4C\x81\x5B)", "8(10\x83\x4C\x81\x5B)", "9(10\x83\x4C\x81\x5B)",
    /* 46 */ "+(10\x83\x4C\x81\x5B)", "4(10\x83\x4C\x81\x5B)", "5(10\x83\x4C\x81\x5B)",
    /* 49 */ "6(10\x83\x4C\x81\x5B)", "=(10\x83\x4C\x81\x5B)", "1(10\x83\x4C\x81\x5B)",
    /* 4C */ "2(10\x83\x4C\x81\x5B)", "3(10\x83\x4C\x81\x5B)", "ENTER(10)",
    /* 4F */ "0(10\x83\x4C\x81\x5B)", ",(10\x83\x4C\x81\x5B)", ".(10\x83\x4C\x81\x5B)",
    // clang-format on
    /* 52 */ "\x8B\x4C\x8D\x86\x93\xFC\x97\xCD",  // 記号入力
    /* 53 */ "\x93\x6F\x98\x5E",                  // 登録
    /* 54 */ "HELP", "XF1", "XF2", "XF3", "XF4", "XF5",
    /* 5A */ "\x82\xA9\x82\xC8",                  // かな
    /* 5B */ "\x83\x8D\x81\x5B\x83\x7D\x8E\x9A",  // ローマ字
    /* 5C */ "\x83\x4A\x83\x69\x93\xFC\x97\xCD",  // カナ入力
    /* 5D */ "CAPS", "INS",
    /* 5F */ "\x82\xD0\x82\xE7\x82\xAA\x82\xC8",  // ひらがな
    /* 60 */ "\x91\x53\x8A\x70",                  // 全角
    // clang-format off
    /* 61 */ "BREAK", "COPY", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    /* 6D */ "", "", "",
    /* 70 */ "SHIFT", "CTRL", "OPT.1", "OPT.2", "", "", "", "", "", "", "", "", "", "", "", "",
    // clang-format on
};

// Expands kNames into fixed ten-byte fields. A missing name would leave a null pointer in kNames,
// and reading through it is not allowed in a constant expression.
constexpr std::array<KeyName, 128> make_key_names() {
    std::array<KeyName, 128> names{};
    for (size_t code = 0; code < names.size(); ++code) {
        KeyName& slot = names[code];
        for (size_t i = 0; i + 1 < slot.size(); ++i) slot[i] = ' ';
        slot[slot.size() - 1] = '\0';
        const char* name = kNames[code];
        // Stops before the source's NUL so the padding survives, and at nine bytes so the field's
        // own NUL does. "ROLL DOWN" fills all nine; the empty name of 0x35 leaves nine spaces.
        for (size_t i = 0; name[i] != '\0' && i + 1 < slot.size(); ++i) slot[i] = name[i];
    }
    return names;
}

}  // namespace

// Built at compile time, so a missing or extra name fails the build.
constexpr std::array<KeyName, 128> kKeyNames = make_key_names();

// Entries not assigned below stay 0, which key_down and key_up take as "no key code".
KeyMapTable default_key_map() {
    KeyMapTable table{};
    // Codes run in keyboard order, so '1' gives 0x02, '9' gives 0x0A, and '0' follows '9' with
    // 0x0B.
    for (int digit = 1; digit <= 9; ++digit) table[Vk::DIGIT_0 + digit] = uint8_t(0x01 + digit);
    table[Vk::DIGIT_0] = 0x0B;
    for (int letter = 0; letter < 26; ++letter) table[Vk::LETTER_A + letter] = kLetterCodes[letter];
    for (int f = 0; f < 10; ++f) table[Vk::F1 + f] = uint8_t(0x63 + f);
    for (int n = 0; n < 10; ++n) table[Vk::NUMPAD0 + n] = kNumpadCodes[n];
    table[Vk::MULTIPLY] = 0x41;
    table[Vk::ADD] = 0x46;
    table[Vk::SUBTRACT] = 0x42;
    table[Vk::DECIMAL] = 0x51;
    table[Vk::DIVIDE] = 0x40;
    // The arrows get codes only in the extended half, so their non-extended twins queue nothing by
    // default.
    for (const KeyEntry& e : kOtherKeys) table[e.index] = e.code;
    return table;
}

// ---- KeyQueue ----

bool KeyQueue::push(uint8_t code) {
    // One slot always stays unused; otherwise a full ring would have equal indices and look empty.
    if (full()) return false;
    bytes_[write_] = code;
    write_ = next(write_);
    return true;
}

uint8_t KeyQueue::pop() {
    if (empty()) return 0;
    const uint8_t code = bytes_[read_];
    read_ = next(read_);
    return code;
}

// ---- Keyboard ----

Keyboard::Keyboard(Mfp& mfp, const Settings& settings, const KeyMapTable& key_map)
    : mfp_(mfp), settings_(settings), key_map_(key_map) {
    mfp_.key_queue_empty = queue_.empty();
}

// Both callers pass nonzero bytes only: key_down skips code 0 and key_up sets the release bit.
void Keyboard::enqueue(uint8_t code) {
    queue_.push(code);  // a full queue drops the byte
    mfp_.key_queue_empty = queue_.empty();
}

void Keyboard::key_down(uint8_t vk, bool extended) {
    const uint8_t code = key_map_[vk + (extended ? kExtendedKeyOffset : 0)];
    if (code != 0) enqueue(code);

    // Opposite directions exclude each other: the one held first wins.
    const bool reverse = settings_.JoyKeyReverse;
    // Runs even when the key has no code or the queue is full, and ignores `extended`, so both
    // copies of an arrow key move the stick. With LEFT held, pressing RIGHT leaves 0x04; after
    // LEFT is released, RIGHT takes effect only at its next key_down, such as a host repeat.
    switch (vk) {
    // clang-format off
    case Vk::UP: if (!(joy_key_state & kJoyDown)) joy_key_state |= kJoyUp; break;
    case Vk::DOWN: if (!(joy_key_state & kJoyUp)) joy_key_state |= kJoyDown; break;
    case Vk::LEFT: if (!(joy_key_state & kJoyRight)) joy_key_state |= kJoyLeft; break;
    case Vk::RIGHT: if (!(joy_key_state & kJoyLeft)) joy_key_state |= kJoyRight; break;
    // clang-format on
    case 'X': joy_key_state |= reverse ? kJoyTriggerB : kJoyTriggerA; break;
    case 'Z': joy_key_state |= reverse ? kJoyTriggerA : kJoyTriggerB; break;
    default: break;
    }
}

void Keyboard::key_up(uint8_t vk, bool extended) {
    const uint8_t code = key_map_[vk + (extended ? kExtendedKeyOffset : 0)];
    // With the default table, releasing 'A' queues 0x1E | 0x80 = 0x9E.
    if (code != 0) enqueue(uint8_t(code | kReleaseBit));

    const bool reverse = settings_.JoyKeyReverse;
    switch (vk) {
    // Clearing needs no check of the opposite direction: a press that was ignored set no bit, and
    // the other direction's bit is untouched.
    case Vk::UP: joy_key_state &= uint8_t(~kJoyUp); break;
    case Vk::DOWN: joy_key_state &= uint8_t(~kJoyDown); break;
    case Vk::LEFT: joy_key_state &= uint8_t(~kJoyLeft); break;
    case Vk::RIGHT: joy_key_state &= uint8_t(~kJoyRight); break;
    case 'X': joy_key_state &= uint8_t(~(reverse ? kJoyTriggerB : kJoyTriggerA)); break;
    case 'Z': joy_key_state &= uint8_t(~(reverse ? kJoyTriggerA : kJoyTriggerB)); break;
    default: break;
    }
}

void Keyboard::key_deliver() {
    if (!queue_.empty()) {
        if (mfp_.byte_waiting) return;  // the guest has not read the previous byte yet
        // The flag, the byte and the queue state are all updated before the interrupt is
        // requested.
        mfp_.byte_waiting = true;
        mfp_.receive_byte = queue_.pop();
        mfp_.key_queue_empty = queue_.empty();
        mfp_.request(Mfp::kChannelReceiveFull);
    } else if (!mfp_.byte_waiting) {
        mfp_.receive_byte = 0;  // a polling guest reads 0 when nothing came
    }
}

// Both tests are needed: the last byte leaves the queue at delivery, before the guest has read it.
bool Keyboard::idle() const { return queue_.empty() && !mfp_.byte_waiting; }

}  // namespace mivoda
