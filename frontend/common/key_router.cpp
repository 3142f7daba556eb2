/*
 * Tracks each held key in a slot of held_, which remembers what its press sent so that the release
 * can undo it even if the host's Shift has changed since. The press and release methods append
 * strokes to the caller's `out`. SHIFT strokes come from sync_shift alone, which compares what
 * wanted_shift asks for with machine_shift_ and sends only a change.
 */
#include "frontend/common/key_router.h"

#include "devices/keyboard.h"

namespace mivoda {

namespace {

constexpr HostKey kShift{Vk::SHIFT, false};

void stroke(std::vector<KeyStroke>& out, HostKey key, bool down) { out.push_back({key.vk, key.extended, down}); }

}  // namespace

// Looks at the code alone, so an extended Shift counts as well; either way the machine gets
// kShift.
bool KeyRouter::is_shift(HostKey key) { return key.vk == Vk::SHIFT; }

// Free slots are skipped by kind, because they carry id 0, which a real key may have too.
KeyRouter::Held* KeyRouter::find(uint32_t id) {
    for (Held& h : held_)
        if (h.kind != Kind::Free && h.id == id) return &h;
    return nullptr;
}

const KeyRouter::Held* KeyRouter::find(uint32_t id) const { return const_cast<KeyRouter*>(this)->find(id); }

KeyRouter::Held* KeyRouter::take_slot(uint32_t id) {
    for (Held& h : held_) {
        if (h.kind == Kind::Free) {
            h = Held{};
            h.id = id;
            // A later press gets a higher number, which is how wanted_shift finds the newest key
            // whatever slot it landed in.
            h.order = ++order_;
            return &h;
        }
    }
    return nullptr;
}

// With the host's Shift held and '@' down, SHIFT is up for the '@'. A position key pressed next is
// newer, so SHIFT follows the host and goes down again; once that key is released, '@' is the
// newest and SHIFT goes up once more.
bool KeyRouter::wanted_shift() const {
    const Held* newest = nullptr;
    for (const Held& h : held_) {
        if (h.kind == Kind::Character || (h.kind == Kind::Key && !is_shift(h.key)))
            if (!newest || h.order > newest->order) newest = &h;
    }
    if (newest && newest->kind == Kind::Character) return newest->shift;
    return host_shift_ > 0;
}

void KeyRouter::sync_shift(std::vector<KeyStroke>& out) {
    const bool want = wanted_shift();
    if (want == machine_shift_) return;
    stroke(out, kShift, want);
    machine_shift_ = want;
}

void KeyRouter::press_key(uint32_t id, HostKey key, std::vector<KeyStroke>& out) {
    if (Held* h = find(id)) {
        if (h->kind == Kind::Key && h->key == key) {
            // The host's key repeat: the key again (a Shift key repeats nothing).
            if (!is_shift(key)) stroke(out, key, true);
            return;
        }
        release_slot(*h, out);  // its release never came
    }
    Held* h = take_slot(id);
    if (!h) return;
    h->kind = Kind::Key;
    h->key = key;
    if (is_shift(key)) {
        // Counted rather than flagged: with two Shift keys held, releasing one leaves 1 and SHIFT
        // stays down.
        ++host_shift_;
        sync_shift(out);
        return;
    }
    // A key by position goes with the host's Shift as it is.
    sync_shift(out);
    stroke(out, key, true);
}

bool KeyRouter::press_character(uint32_t id, char c, std::vector<KeyStroke>& out) {
    const std::optional<JisKey> jis = jis_key_for_char(c);
    // Tested before the slot lookup, so a character that cannot be typed leaves a key already held
    // under this id untouched.
    if (!jis) return false;
    if (Held* h = find(id)) {
        if (h->kind == Kind::Character) {
            // The host's key repeat types the character its press typed.
            sync_shift(out);
            stroke(out, h->key, true);
            return true;
        }
        release_slot(*h, out);
    }
    Held* h = take_slot(id);
    // With no free slot the character is not sent, yet the result is true, as false means that the
    // JIS keyboard lacks it.
    if (!h) return true;
    h->kind = Kind::Character;
    h->key = HostKey{jis->vk, false};
    h->shift = jis->shift;
    sync_shift(out);
    stroke(out, h->key, true);
    return true;
}

void KeyRouter::press_shortcut(uint32_t id, HostShortcut shortcut) {
    Held* h = find(id);
    if (h && h->kind != Kind::Shortcut) {
        // A key held for the machine does not become a shortcut half way.
        return;
    }
    if (!h) h = take_slot(id);
    if (!h) return;
    h->kind = Kind::Shortcut;
    h->shortcut = shortcut;
}

void KeyRouter::release_slot(Held& h, std::vector<KeyStroke>& out) {
    // The slot is emptied before sync_shift runs, or the key going up would still have its say in
    // wanted_shift. Its own up stroke goes out first, so SHIFT changes only after the key is
    // released.
    const Held was = h;
    h = Held{};
    if (was.kind == Kind::Key && is_shift(was.key)) {
        if (host_shift_ > 0) --host_shift_;
    } else if (was.kind == Kind::Key || was.kind == Kind::Character) {
        stroke(out, was.key, false);
    }
    sync_shift(out);
}

std::optional<HostShortcut> KeyRouter::release(uint32_t id, std::vector<KeyStroke>& out) {
    Held* h = find(id);
    if (!h) return std::nullopt;
    if (h->kind == Kind::Shortcut) {
        const HostShortcut s = h->shortcut;
        *h = Held{};
        return s;
    }
    release_slot(*h, out);
    return std::nullopt;
}

std::optional<HostShortcut> KeyRouter::held_shortcut(uint32_t id) const {
    const Held* h = find(id);
    if (!h || h->kind != Kind::Shortcut) return std::nullopt;
    return h->shortcut;
}

void KeyRouter::release_all(std::vector<KeyStroke>& out, std::vector<HostShortcut>* shortcuts) {
    for (Held& h : held_) {
        if (h.kind == Kind::Shortcut) {
            if (shortcuts) shortcuts->push_back(h.shortcut);
        } else if (h.kind == Kind::Character || (h.kind == Kind::Key && !is_shift(h.key))) {
            stroke(out, h.key, false);
        }
        h = Held{};
    }
    host_shift_ = 0;
    sync_shift(out);
}

}  // namespace mivoda
