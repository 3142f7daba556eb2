// Scripted typing: a text turned into host key presses and releases on the JIS
// layout (Shift held around the shifted characters), fed to the keyboard as slowly as
// a guest that reads its keyboard once per frame needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivoda {

class MachineControl;

struct KeyStroke {
    uint8_t vk = 0;
    bool extended = false;
    bool down = false;

    bool operator==(const KeyStroke&) const = default;
};

// The strokes that type `text`: printable ASCII, a newline or "\n" for Return, a tab
// or "\t" for Tab, "\e" for Escape and "\\" for a backslash. False, with the reason
// in `error`, for anything else (another escape, a control or non-ASCII character).
bool parse_typed_text(std::string_view text, std::vector<KeyStroke>& strokes, std::string& error);

// Feeds strokes to a keyboard from a given frame on: one stroke per frame, and only
// once the keyboard has nothing queued and the guest has taken the last byte. So
// every key stays down across at least one whole frame (a guest polling the key
// state once per frame sees it), and nothing ever waits in the queue long enough to
// be lost, however long the text.
class KeyTyper {
public:
    KeyTyper() = default;
    KeyTyper(std::vector<KeyStroke> strokes, long start_frame)
        : strokes_(std::move(strokes)), start_frame_(start_frame) {}

    // Called before frame `frame` runs.
    void before_frame(long frame, MachineControl& machine);
    bool done() const { return next_ >= strokes_.size(); }
    size_t strokes_left() const { return strokes_.size() - next_; }

private:
    std::vector<KeyStroke> strokes_;
    long start_frame_ = 0;
    size_t next_ = 0;
};

}  // namespace mivoda
