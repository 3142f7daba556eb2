// The key router: keys by position pass as they are; keys that type a character
// send the JIS keys that type it, with SHIFT going down or up around them as the
// character needs, and back as the host's Shift keys say once released; every
// release undoes what its press sent; shortcut keys send nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/keyboard.h"
#include "frontend/common/key_router.h"

namespace mivoda {
namespace {

// Plays key events to a KeyRouter and compares the strokes it sends with the expected ones, order
// included. The main test is a table: a Script is a list of Steps, each naming one router call
// through its Op and the strokes that call must add. The steps of a script share one router, so
// what a press sends depends on the keys already held. The later tests call the router directly
// for shortcuts, the range of typeable characters and the limit on held keys.
enum class Op { Key, Char, Shortcut, Release, ReleaseAll };

// The scripts fill this by position, so a row writes {} or 0 for the fields its op does not use. A
// field added or moved here shifts the meaning of the rows.
struct Step {
    Op op;
    // Ties a release to its press; Op::ReleaseAll ignores it.
    uint32_t id = 0;
    HostKey key{};  // Op::Key
    char c = 0;     // Op::Char
    // The strokes of this call alone; an empty list means that it must send nothing.
    std::vector<KeyStroke> want;
};

constexpr HostKey kShift{Vk::SHIFT, false};
constexpr HostKey kRightShift{Vk::SHIFT, false};  // both Shift keys send the same key
constexpr HostKey kA{'A', false};
constexpr HostKey kUp{Vk::UP, true};
// The Shift ids match the XKB keycodes of those keys, 42 + 8 and 54 + 8. Ids keep apart keys that
// send the same stroke, which the script with both Shift keys depends on.
constexpr uint32_t kLeftShiftId = 50, kRightShiftId = 62, kKeyId = 11, kOtherId = 12;

KeyStroke down(uint8_t vk, bool extended = false) { return {vk, extended, true}; }
KeyStroke up(uint8_t vk, bool extended = false) { return {vk, extended, false}; }

// Strokes as text, so that a failed comparison prints something readable. down('A') followed by
// up('A') gives "+41 -41 ", and an extended key has an "e" after its number. No strokes give an
// empty string, which the tests use to check for silence.
std::string show(const std::vector<KeyStroke>& strokes) {
    std::string s;
    char text[16];
    for (const KeyStroke& k : strokes) {
        std::snprintf(text, sizeof text, "%s%02X%s ", k.down ? "+" : "-", k.vk, k.extended ? "e" : "");
        s += text;
    }
    return s;
}

struct Script {
    const char* name;
    std::vector<Step> steps;
};

// Each script starts with nothing held and must end that way, as the checks after its last step
// require. A new script therefore has to release all it presses.
TEST(KeyRouter, StrokesOfEachPressAndRelease) {
    // SHIFT changes before a character's key goes down and is put right after that key goes up.
    // With the host's Shift held, '@' sends SHIFT up, then OEM_3 down, because JIS types '@'
    // unshifted; its release sends OEM_3 up, then SHIFT down again, as the host still holds Shift.
    // Shift moving while a character is held sends nothing at once: in the '1' script SHIFT goes
    // down only with the release of '1'. A repeat sends the key of the first press again, even if
    // the character has changed.
    const Script scripts[] = {
        {"a key by position",
         {{Op::Key, kKeyId, kA, 0, {down('A')}}, {Op::Release, kKeyId, {}, 0, {up('A')}}}},
        {"host Shift with a key by position keeps SHIFT down",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Key, kKeyId, kUp, 0, {down(Vk::UP, true)}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::UP, true)}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"both Shift keys: SHIFT goes up with the last",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Key, kRightShiftId, kRightShift, 0, {}},
          {Op::Release, kLeftShiftId, {}, 0, {}},
          {Op::Release, kRightShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"'@' typed with Shift (US Shift+2): SHIFT up around the unshifted JIS key",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Char, kKeyId, {}, '@', {up(Vk::SHIFT), down(Vk::OEM_3)}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_3), down(Vk::SHIFT)}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"'+' typed with Shift (US Shift+=) is shifted on JIS too: nothing changes",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Char, kKeyId, {}, '+', {down(Vk::OEM_PLUS)}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_PLUS)}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"an apostrophe typed without Shift is Shift+7 on JIS",
         {{Op::Char, kKeyId, {}, '\'', {down(Vk::SHIFT), down('7')}},
          {Op::Release, kKeyId, {}, 0, {up('7'), up(Vk::SHIFT)}}}},
        {"a letter without Shift, and with it",
         {{Op::Char, kKeyId, {}, 'q', {down('Q')}},
          {Op::Release, kKeyId, {}, 0, {up('Q')}},
          {Op::Char, kKeyId, {}, 'Q', {down(Vk::SHIFT), down('Q')}},
          {Op::Release, kKeyId, {}, 0, {up('Q'), up(Vk::SHIFT)}}}},
        {"Shift pressed and released while a character is held changes nothing it sent",
         {{Op::Char, kKeyId, {}, '(', {down(Vk::SHIFT), down('8')}},
          {Op::Key, kLeftShiftId, kShift, 0, {}},
          {Op::Release, kLeftShiftId, {}, 0, {}},
          {Op::Release, kKeyId, {}, 0, {up('8'), up(Vk::SHIFT)}}}},
        {"Shift released while '@' is held: its release sends '@' up, SHIFT stays up",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Char, kKeyId, {}, '@', {up(Vk::SHIFT), down(Vk::OEM_3)}},
          {Op::Release, kLeftShiftId, {}, 0, {}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_3)}}}},
        {"Shift pressed while an unshifted character is held: SHIFT comes with its release",
         {{Op::Char, kKeyId, {}, '1', {down('1')}},
          {Op::Key, kLeftShiftId, kShift, 0, {}},
          {Op::Release, kKeyId, {}, 0, {up('1'), down(Vk::SHIFT)}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"the host's key repeat types the same character again",
         {{Op::Char, kKeyId, {}, '_', {down(Vk::SHIFT), down(Vk::OEM_102)}},
          {Op::Char, kKeyId, {}, '_', {down(Vk::OEM_102)}},
          {Op::Char, kKeyId, {}, '-', {down(Vk::OEM_102)}},  // whatever the text says now
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_102), up(Vk::SHIFT)}}}},
        {"a key by position after a character held goes with the host's Shift",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Char, kKeyId, {}, '@', {up(Vk::SHIFT), down(Vk::OEM_3)}},
          {Op::Key, kOtherId, kUp, 0, {down(Vk::SHIFT), down(Vk::UP, true)}},
          {Op::Release, kOtherId, {}, 0, {up(Vk::UP, true), up(Vk::SHIFT)}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_3), down(Vk::SHIFT)}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"a press whose release never came is released first",
         {{Op::Key, kKeyId, kA, 0, {down('A')}},
          {Op::Char, kKeyId, {}, '~', {up('A'), down(Vk::SHIFT), down(Vk::OEM_7)}},
          {Op::Release, kKeyId, {}, 0, {up(Vk::OEM_7), up(Vk::SHIFT)}}}},
        {"a shortcut's key sends nothing, before or after",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Shortcut, kKeyId, {}, 0, {}},
          {Op::Release, kKeyId, {}, 0, {}},
          {Op::Release, kLeftShiftId, {}, 0, {up(Vk::SHIFT)}}}},
        {"losing the keyboard releases everything held",
         {{Op::Key, kLeftShiftId, kShift, 0, {down(Vk::SHIFT)}},
          {Op::Char, kKeyId, {}, '@', {up(Vk::SHIFT), down(Vk::OEM_3)}},
          {Op::Key, kOtherId, kA, 0, {down(Vk::SHIFT), down('A')}},
          {Op::ReleaseAll, 0, {}, 0, {up(Vk::OEM_3), up('A'), up(Vk::SHIFT)}},
          {Op::Release, kKeyId, {}, 0, {}},
          {Op::Release, kLeftShiftId, {}, 0, {}}}},
        {"a release of a key never pressed", {{Op::Release, kKeyId, {}, 0, {}}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        KeyRouter r;
        for (size_t i = 0; i < script.steps.size(); ++i) {
            const Step& s = script.steps[i];
            // The router's calls append to the list they are given, so a new one for each step
            // keeps earlier strokes out of the comparison.
            std::vector<KeyStroke> got;
            switch (s.op) {
            case Op::Key: r.press_key(s.id, s.key, got); break;
            // True means that the character has a JIS key; it stays true for a repeat of a key
            // already held.
            case Op::Char: EXPECT_TRUE(r.press_character(s.id, s.c, got)); break;
            // Takes no stroke list: a shortcut press has nothing to send to the machine.
            case Op::Shortcut: r.press_shortcut(s.id, HostShortcut::Reset); break;
            case Op::Release: r.release(s.id, got); break;
            case Op::ReleaseAll: r.release_all(got); break;
            }
            EXPECT_EQ(show(got), show(s.want)) << "step " << i;
        }
        std::vector<KeyStroke> rest;
        // Sends an up stroke for whatever is still held, so an empty result proves that the
        // script's own releases undid its presses. machine_shift then confirms that SHIFT was not
        // left down.
        r.release_all(rest);
        EXPECT_EQ(show(rest), "") << "keys left held";
        EXPECT_FALSE(r.machine_shift());
    }
}

TEST(KeyRouter, ShortcutKeysAreKeptAndGiveTheirShortcutBack) {
    KeyRouter r;
    std::vector<KeyStroke> got;
    r.press_shortcut(kKeyId, HostShortcut::MouseMode);
    r.press_shortcut(kOtherId, HostShortcut::SaveState2);
    // Asking for the shortcut does not use it up: the release that follows still returns it.
    EXPECT_EQ(r.held_shortcut(kKeyId), HostShortcut::MouseMode);
    EXPECT_EQ(r.release(kKeyId, got), HostShortcut::MouseMode);
    EXPECT_FALSE(r.held(kKeyId));
    EXPECT_EQ(r.release(kKeyId, got), std::nullopt) << "released once";
    // A key already held for the machine does not turn into a shortcut.
    r.press_key(kKeyId, kA, got);
    // kKeyId is down as 'A' at this point. If the shortcut replaced that press, the machine would
    // never get the up stroke for 'A'.
    r.press_shortcut(kKeyId, HostShortcut::Quit);
    EXPECT_EQ(r.held_shortcut(kKeyId), std::nullopt);
    // Drops the down stroke of 'A', so that only what release_all adds is compared.
    got.clear();
    std::vector<HostShortcut> shortcuts;
    // Strokes and shortcuts come back in separate lists. Only SaveState2 is expected, since
    // MouseMode was given back by its release and Quit was never taken on.
    r.release_all(got, &shortcuts);
    EXPECT_EQ(shortcuts, std::vector<HostShortcut>{HostShortcut::SaveState2});
    EXPECT_EQ(show(got), show({up('A')}));
}

TEST(KeyRouter, EveryPrintableCharacterIsTypeable) {
    for (int c = 0x21; c < 0x7F; ++c) {
        // A new router for each character, so SHIFT left down by one, such as '!', cannot change
        // what the next one sends.
        KeyRouter r;
        std::vector<KeyStroke> got;
        EXPECT_TRUE(r.press_character(kKeyId, char(c), got)) << char(c);
        // ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(got.empty()) << char(c);
        EXPECT_TRUE(got.back().down) << char(c);
        // SHIFT, where needed, comes before the key: 'Q' sends SHIFT down and then 'Q' down, so
        // the last stroke is the key itself.
        EXPECT_NE(got.back().vk, Vk::SHIFT) << char(c);
    }
    KeyRouter r;
    std::vector<KeyStroke> got;
    // 0x7F comes just after '~', the last printable character, and 0xE9 lies outside ASCII. Both
    // must be refused without adding a stroke.
    EXPECT_FALSE(r.press_character(kKeyId, '\x7F', got));
    EXPECT_FALSE(r.press_character(kKeyId, '\xE9', got));
    EXPECT_TRUE(got.empty());
}

TEST(KeyRouter, KeysBeyondWhatItFollowsSendNothing) {
    KeyRouter r;
    std::vector<KeyStroke> got;
    // Fills the router with different ids that share one vk. Each press still sends its own down
    // stroke, unlike a second Shift key, so the count of strokes equals the count of keys held.
    for (uint32_t id = 1; id <= KeyRouter::kMaxHeld; ++id) r.press_key(id, kA, got);
    EXPECT_EQ(got.size(), KeyRouter::kMaxHeld);
    got.clear();
    // Id 1000 must not be among those just pressed, so this test needs kMaxHeld to stay below
    // 1000. The press is dropped, and its release must be silent too, or the machine would see a
    // key go up that never went down.
    r.press_key(1000, kUp, got);
    r.release(1000, got);
    EXPECT_TRUE(got.empty());
    // The keys held before the limit was reached still work: releasing id 1 sends 'A' up, even
    // though other ids hold the same vk.
    r.release(1, got);
    EXPECT_EQ(show(got), show({up('A')}));
}

}  // namespace
}  // namespace mivoda
