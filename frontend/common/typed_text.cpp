/*
 * Turns a text into a flat list of key strokes and plays it into the machine. parse_typed_text
 * builds the whole list beforehand, so a bad character is reported before anything is typed;
 * KeyTyper then walks the list with next_, which moves on only when a stroke is sent.
 */
#include "frontend/common/typed_text.h"

#include <cstdio>
#include <optional>

#include "machine/machine_control.h"
#include "devices/keyboard.h"
#include "frontend/common/host_keys.h"

namespace mivoda {

namespace {

// A shifted character makes four strokes and a plain one two, so one of each needs at least six
// frames at KeyTyper's pace.
void press(std::vector<KeyStroke>& strokes, uint8_t vk, bool shift) {
    if (shift) strokes.push_back({Vk::SHIFT, false, true});
    strokes.push_back({vk, false, true});
    strokes.push_back({vk, false, false});
    if (shift) strokes.push_back({Vk::SHIFT, false, false});
}

// Takes an unsigned char so that a byte above 0x7F prints as two hex digits instead of a
// sign-extended value.
std::string describe(unsigned char c) {
    char text[48];
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", c);
    return text;
}

}  // namespace

// On failure `strokes` keeps what was parsed before the error, so a caller must go by the result.
bool parse_typed_text(std::string_view text, std::vector<KeyStroke>& strokes, std::string& error) {
    strokes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            press(strokes, Vk::RETURN, false);
        } else if (c == '\t') {
            press(strokes, Vk::TAB, false);
        } else if (c == '\\') {
            if (i + 1 >= text.size()) {
                error = "a backslash ends the text (type \\\\ for a backslash)";
                return false;
            }
            // Steps over the escape's letter, which is why the message below uses i - 1 to point
            // at the backslash.
            const char e = text[++i];
            switch (e) {
            case 'n': press(strokes, Vk::RETURN, false); break;
            case 't': press(strokes, Vk::TAB, false); break;
            case 'e': press(strokes, Vk::ESCAPE, false); break;
            case '\\': {
                const std::optional<JisKey> k = jis_key_for_char('\\');
                press(strokes, k->vk, k->shift);
                break;
            }
            default:
                error = "unknown escape \\" + std::string(1, e) + " at offset " + std::to_string(i - 1) +
                        " (known: \\n \\t \\e \\\\)";
                return false;
            }
        } else {
            const std::optional<JisKey> k = jis_key_for_char(c);
            if (!k) {
                // Offsets count bytes: a multi-byte UTF-8 character is reported by its first byte.
                error = "the JIS keyboard cannot type " + describe(static_cast<unsigned char>(c)) + " at offset " +
                        std::to_string(i);
                return false;
            }
            press(strokes, k->vk, k->shift);
        }
    }
    return true;
}

void KeyTyper::before_frame(long frame, MachineControl& machine) {
    // A busy keyboard only delays the stroke: next_ stays put and the same stroke is tried before
    // the next frame.
    if (done() || frame < start_frame_ || !machine.keyboard_idle()) return;
    const KeyStroke& s = strokes_[next_++];
    if (s.down)
        machine.key_down(s.vk, s.extended);
    else
        machine.key_up(s.vk, s.extended);
}

}  // namespace mivoda
