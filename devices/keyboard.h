// The keyboard: host keys translated through the key assignment table into the
// machine's key codes, queued, and handed to the MFP's serial receiver one byte at a
// time. It also follows the arrow keys and X/Z as a joystick (JoyKey) for the PPI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/settings.h"

namespace mivoda {

class Mfp;

// Host key codes: the virtual-key codes a Japanese 106/109 keyboard sends. With the
// extended flag (the second copy of a key, such as the right-hand Ctrl or the cursor
// block) they index the second half of KeyMapTable. Digit and letter keys send their
// ASCII character ('0'-'9', 'A'-'Z').
struct Vk {
    enum : uint8_t {
        BACK = 0x08,
        TAB = 0x09,
        CLEAR = 0x0C,
        RETURN = 0x0D,
        SHIFT = 0x10,
        CONTROL = 0x11,
        MENU = 0x12,  // Alt
        PAUSE = 0x13,
        CAPITAL = 0x14,
        KANJI = 0x19,
        ESCAPE = 0x1B,
        CONVERT = 0x1C,     // 変換
        NONCONVERT = 0x1D,  // 無変換
        SPACE = 0x20,
        PRIOR = 0x21,
        NEXT = 0x22,
        END = 0x23,
        HOME = 0x24,
        LEFT = 0x25,
        UP = 0x26,
        RIGHT = 0x27,
        DOWN = 0x28,
        SNAPSHOT = 0x2C,
        INSERT = 0x2D,
        DELETE = 0x2E,
        DIGIT_0 = 0x30,
        LETTER_A = 0x41,
        LWIN = 0x5B,
        RWIN = 0x5C,
        APPS = 0x5D,
        NUMPAD0 = 0x60,
        MULTIPLY = 0x6A,
        ADD = 0x6B,
        SEPARATOR = 0x6C,
        SUBTRACT = 0x6D,
        DECIMAL = 0x6E,
        DIVIDE = 0x6F,
        F1 = 0x70,
        F10 = 0x79,
        F11 = 0x7A,
        F12 = 0x7B,
        NUMLOCK = 0x90,
        SCROLL = 0x91,
        OEM_1 = 0xBA,     // ':' on the JIS layout
        OEM_PLUS = 0xBB,  // ';'
        OEM_COMMA = 0xBC,
        OEM_MINUS = 0xBD,
        OEM_PERIOD = 0xBE,
        OEM_2 = 0xBF,    // '/'
        OEM_3 = 0xC0,    // '@'
        OEM_4 = 0xDB,    // '['
        OEM_5 = 0xDC,    // '¥' (backslash)
        OEM_6 = 0xDD,    // ']'
        OEM_7 = 0xDE,    // '^'
        OEM_102 = 0xE2,  // 'ろ' ('_')
        PROCESSKEY = 0xE5,
        OEM_COPY = 0xF2,  // カタカナ/ひらがな
        OEM_AUTO = 0xF3,  // 半角/全角
    };
};

// Offset of the extended keys in KeyMapTable.
inline constexpr size_t kExtendedKeyOffset = 256;

// The table a missing or short "keyconf.dat" leaves in place.
KeyMapTable default_key_map();

// The machine's key names (for the key assignment page), by key code: ten bytes of
// Shift-JIS each, the name padded with spaces to nine bytes and a NUL. Codes without
// a key (and the space bar) are nine spaces.
using KeyName = std::array<char, 10>;
extern const std::array<KeyName, 128> kKeyNames;

// The ring of key bytes waiting for the serial line: 128 slots, 7-bit indices, so
// at most 127 bytes. Nothing empties it but delivery.
class KeyQueue {
public:
    static constexpr size_t kSlots = 128;

    bool empty() const { return read_ == write_; }
    bool full() const { return next(write_) == read_; }
    size_t size() const { return (write_ - read_) & kIndexMask; }
    // Appends `code`; false (and nothing stored) when the queue is full.
    bool push(uint8_t code);
    // Takes the oldest byte; 0 when the queue is empty.
    uint8_t pop();

    template <class S>
    void serialize(S& s) {
        s.io(bytes_);
        s.io(read_, kIndexMask);
        s.io(write_, kIndexMask);
    }

private:
    static constexpr uint8_t kIndexMask = kSlots - 1;
    static uint8_t next(uint8_t i) { return uint8_t((i + 1) & kIndexMask); }

    std::array<uint8_t, kSlots> bytes_{};
    uint8_t read_ = 0;
    uint8_t write_ = 0;
};

class Keyboard {
public:
    // A key's release sends its code with this bit set.
    static constexpr uint8_t kReleaseBit = 0x80;

    // joy_key_state bits, active high.
    static constexpr uint8_t kJoyUp = 0x01;
    static constexpr uint8_t kJoyDown = 0x02;
    static constexpr uint8_t kJoyLeft = 0x04;
    static constexpr uint8_t kJoyRight = 0x08;
    static constexpr uint8_t kJoyTriggerA = 0x20;
    static constexpr uint8_t kJoyTriggerB = 0x40;

    // `mfp`'s serial receive side gets the bytes; `key_map` (the live table, edited by
    // the settings) turns host keys into key codes; `settings` gives JoyKeyReverse.
    Keyboard(Mfp& mfp, const Settings& settings, const KeyMapTable& key_map);

    // A host key went down or up: its code (or code | kReleaseBit) is queued when the
    // table maps it and the queue has room; the JoyKey image follows the arrows and
    // X/Z whatever the JoyKey setting. Host key repeat calls key_down again.
    void key_down(uint8_t vk, bool extended);
    void key_up(uint8_t vk, bool extended);

    // Hands the oldest queued byte to the MFP once the guest has read the previous
    // one, and requests its receive-buffer-full interrupt. Called every
    // (VTotal / 4) + 1 scanlines.
    void key_deliver();

    // Nothing queued and nothing handed over unread: a new key press is seen next.
    bool idle() const;

    const KeyQueue& queue() const { return queue_; }

    // The arrows and X/Z as a joystick: bits kJoy*, active high.
    uint8_t joy_key_state = 0;

    // Save state: the bytes queued for the serial line. The JoyKey image follows
    // the host keys held now, so it is not part of the machine's state.
    template <class S>
    void serialize(S& s) {
        s.io(queue_);
    }

private:
    void enqueue(uint8_t code);

    Mfp& mfp_;
    const Settings& settings_;
    const KeyMapTable& key_map_;
    KeyQueue queue_;
};

}  // namespace mivoda
