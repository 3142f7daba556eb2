// Host key presses and releases turned into the machine's key strokes, by position
// or by character, and the keys the desktop keeps for its own shortcuts.
//
// By position a key sends its JIS key (host_keys.h) down and up. By character a key
// that types a character sends the JIS keys that type it (jis_key_for_char, as
// --type does): SHIFT goes down or up first as the character needs, whatever the
// host's Shift says, and comes back to what the host's Shift keys say once the key
// is released. So Shift+2 on a US keyboard ('@') sends SHIFT up, '@' down; its
// release sends '@' up and SHIFT down again while the host's Shift is still held.
//
// Each physical key is known by an id (its scan code); its release undoes exactly
// what its press sent, whatever happened in between. Toolkit-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/host_shortcuts.h"
#include "frontend/common/host_keys.h"
#include "frontend/common/typed_text.h"

namespace mivoda {

class KeyRouter {
public:
    // Keys held at once that the router follows; a press beyond them sends nothing.
    static constexpr size_t kMaxHeld = 32;

    // A key press by position. A repeated press (the host's key repeat) of a key
    // already held sends its key down again.
    void press_key(uint32_t id, HostKey key, std::vector<KeyStroke>& out);
    // A key press that types `c`. False, with nothing sent, when the JIS keyboard
    // cannot type it.
    bool press_character(uint32_t id, char c, std::vector<KeyStroke>& out);
    // A key press the desktop keeps for `shortcut`: the machine sees neither it
    // nor its release.
    void press_shortcut(uint32_t id, HostShortcut shortcut);
    // The key went up: what its press sent is released. The shortcut whose key it
    // was, if it was one.
    std::optional<HostShortcut> release(uint32_t id, std::vector<KeyStroke>& out);
    // Everything held goes up (the window lost the keyboard); the shortcuts whose
    // keys were held are added to `shortcuts`.
    void release_all(std::vector<KeyStroke>& out, std::vector<HostShortcut>* shortcuts = nullptr);

    bool held(uint32_t id) const { return find(id) != nullptr; }
    // The shortcut a held key was kept for, if it is one.
    std::optional<HostShortcut> held_shortcut(uint32_t id) const;
    // Whether the machine's SHIFT is down now.
    bool machine_shift() const { return machine_shift_; }

private:
    enum class Kind : uint8_t { Free, Key, Character, Shortcut };
    struct Held {
        Kind kind = Kind::Free;
        uint32_t id = 0;
        HostKey key{};         // the key sent (Key, Character)
        bool shift = false;    // Character: the SHIFT state its character needs
        uint32_t order = 0;    // when it went down
        HostShortcut shortcut{};
    };

    Held* find(uint32_t id);
    const Held* find(uint32_t id) const;
    Held* take_slot(uint32_t id);
    static bool is_shift(HostKey key);
    // SHIFT as the newest held character needs it, or as the host's Shift keys are.
    bool wanted_shift() const;
    void sync_shift(std::vector<KeyStroke>& out);
    void release_slot(Held& h, std::vector<KeyStroke>& out);

    std::array<Held, kMaxHeld> held_{};
    int host_shift_ = 0;  // the host's Shift keys held
    bool machine_shift_ = false;
    uint32_t order_ = 0;
};

}  // namespace mivoda
