// Host keys as the key assignment table knows them: the virtual-key code and the
// extended flag a Japanese 106/109 keyboard sends. The desktop program finds them by
// the key's physical position (its scan code), so the machine's key under the user's
// finger is the one at the same place whatever the host layout; scripted typing finds
// them by the character the JIS layout prints on the key.
#pragma once

#include <cstdint>
#include <optional>

namespace mivoda {

struct HostKey {
    uint8_t vk = 0;  // 0: no key
    bool extended = false;

    explicit operator bool() const { return vk != 0; }
    bool operator==(const HostKey&) const = default;
};

// XKB keycodes, as X11 and Wayland report them, are the kernel's evdev key codes + 8.
inline constexpr uint32_t kXkbKeycodeOffset = 8;

// The key a 106/109 keyboard sends at the position of XKB keycode `keycode`. US
// 101/104 and ISO 105 keyboards share the scan codes of the keys they have in
// common with it, so each of their keys lands on the nearest Japanese one; the ISO
// key beside the left Shift counts as the 'ろ' key. The numeric keypad's digits and
// point send their Num Lock off keys (Home, Up ...) when `num_lock` is false, as on
// the 106 keyboard. No key ({}) for codes the keyboard does not have.
HostKey host_key_for_xkb_keycode(uint32_t keycode, bool num_lock);

// True for the keypad keys whose meaning depends on Num Lock.
bool xkb_keycode_follows_num_lock(uint32_t keycode);

// The key of the JIS layout that types the printable ASCII character `c`, and
// whether Shift must be held for it. nullopt for characters it cannot type.
struct JisKey {
    uint8_t vk = 0;
    bool shift = false;
};
std::optional<JisKey> jis_key_for_char(char c);

}  // namespace mivoda
