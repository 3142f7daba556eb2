// Qt key events to host keys: by the key's position (the native scan code, an XKB
// keycode on X11 and Wayland) where the platform gives one, by Qt::Key otherwise.
#pragma once

#include <Qt>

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

}  // namespace mivoda
