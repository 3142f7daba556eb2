// Messages the devices have for the user. A device reports while it runs, in the
// middle of a bus access; the report waits in the machine's log until the front end
// shows it, after the frame or after the command that caused it, so no device ever
// opens a window or waits for the user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"

namespace mivoda {

class Diagnostics {
public:
    virtual void report(std::string_view text) = 0;
    // The language the user reads the reports in.
    virtual Language language() const = 0;
    void report(const Text& text) { report(text.in(language())); }

protected:
    ~Diagnostics() = default;
};

// The machine's log: a fixed ring of the last few reports, each text copied into a
// fixed buffer, so reporting never allocates and never blocks. A report equal to
// the newest one still waiting is counted with it instead of queued again (a guest
// that repeats a mistake every line gets one message, not hundreds). When the ring
// is full, further reports are dropped and counted.
class DiagnosticsLog final : public Diagnostics {
public:
    static constexpr size_t kCapacity = 8;
    // Longer texts are cut at a UTF-8 character boundary.
    static constexpr size_t kTextMax = 255;

    struct Entry {
        std::array<char, kTextMax + 1> text{};
        uint16_t length = 0;
        uint32_t repeats = 0;  // reports of the same text after the first
        std::string_view view() const { return std::string_view(text.data(), length); }
    };

    using Diagnostics::report;
    void report(std::string_view text) override;
    Language language() const override { return language_; }
    void set_language(Language language) { language_ = language; }

    size_t waiting() const { return count_; }
    // Reports lost to a full ring since the last `clear`.
    uint32_t dropped() const { return dropped_; }
    // The waiting report `i` (0 = oldest).
    const Entry& entry(size_t i) const { return entries_[(head_ + i) % kCapacity]; }

    // Hands the waiting reports to `show`, oldest first, each taken out of the ring
    // before it is shown: `show` may run a dialog, and a report made meanwhile
    // waits for the next call.
    template <class Show>
    void drain(Show&& show) {
        for (size_t n = count_; n > 0 && count_ > 0; --n) {
            const Entry taken = entries_[head_];
            head_ = (head_ + 1) % kCapacity;
            --count_;
            show(taken.view());
        }
    }
    // The waiting texts, oldest first, taken out of the ring (this allocates:
    // between frames only).
    std::vector<std::string> take();
    void clear();

private:
    std::array<Entry, kCapacity> entries_{};
    size_t head_ = 0;
    size_t count_ = 0;
    uint32_t dropped_ = 0;
    Language language_ = Language::English;
};

}  // namespace mivoda
