// Which keyboard layout the host uses, from what the desktop tells: the XKB
// layout names of the X server (the _XKB_RULES_NAMES property of its root window:
// rules, model, layouts, variants and options, each ended by a NUL), of the
// compositor's environment (XKB_DEFAULT_LAYOUT) or of the system's keyboard
// settings (XKBLAYOUT= in /etc/default/keyboard). The first layout named is the one
// the keyboard starts in. Toolkit-free.
#pragma once

#include <string>
#include <string_view>

namespace mivoda {

// The first layout of a comma-separated list ("us,jp" gives "us"), trimmed; empty
// when there is none.
std::string first_layout(std::string_view layouts);

// The layouts field of an _XKB_RULES_NAMES value; empty when it has none.
std::string layouts_from_xkb_rules_names(std::string_view value);

// The XKBLAYOUT value of a keyboard settings file (shell syntax: XKBLAYOUT="us");
// empty when it sets none.
std::string layouts_from_keyboard_settings(std::string_view text);

// Whether a layout name is a Japanese one ("jp", also with a variant as "jp(kana)").
bool is_japanese_layout(std::string_view layout);

}  // namespace mivoda
