// Qt key events to host keys: by the key's position (the native scan code, an XKB
// keycode on X11 and Wayland) where the platform gives one, by Qt::Key otherwise.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <string>

#include "frontend/common/host_keys.h"

class QKeyEvent;

namespace mivoda {

// True on the platforms whose native scan codes are XKB keycodes (X11, Wayland, and
// the offscreen platform the tests drive).
bool platform_has_xkb_scan_codes();

// The host key of `event`. With `xkb_scan_codes` and a non-zero scan code the
// position decides; the Qt key only tells whether Num Lock is on for the keypad.
HostKey translate_key_event(const QKeyEvent& event, bool xkb_scan_codes);

// The fallback: the key that produces `key` on a 106/109 keyboard. A symbol reached
// with Shift gives its unshifted key (the host's Shift key is sent on its own).
HostKey host_key_for_qt_key(int key, Qt::KeyboardModifiers modifiers);

// The physical key of `event`, the same for its press and its release: its scan
// code, or (on platforms without one) its Qt key.
uint32_t physical_key_id(const QKeyEvent& event);

// What a key press means in character mode.
struct TypedKey {
    enum Kind : uint8_t {
        Position,   // no character (or Ctrl, Alt, Super, the keypad): the key by position
        Character,  // types `c`
        Nothing,    // types what the machine has no key for, or starts a dead key
    };
    Kind kind = Position;
    char c = 0;
};
// The space bar, Return, Tab, Backspace and Escape count as positional keys: they
// are at the same place on every layout. The yen sign and the overline of a
// Japanese layout are the JIS keyboard's backslash and tilde keys.
TypedKey typed_key(const QKeyEvent& event);

// The host's keyboard layout as far as it can be found (host_layout.h says from
// where), and which source told it; an empty layout when none did.
struct HostLayout {
    std::string layout;
    QString source;  // "X server", "XKB_DEFAULT_LAYOUT", "/etc/default/keyboard", "locale"
    bool japanese = false;
};
// Looked up once and remembered.
const HostLayout& host_layout();

// Whether keys go by character with the KeyMode setting `key_mode`.
bool character_mode(int32_t key_mode);

}  // namespace mivoda
