/*
 * Queues reports in a ring; repeats are matched before the full check, so they count even then.
 */
#include "core/diagnostics.h"

#include <cstring>

#include "core/utf8.h"

namespace mivoda {

void DiagnosticsLog::report(std::string_view text) {
    const size_t length = utf8_cut(text, kTextMax);
    if (count_ > 0) {
        Entry& newest = entries_[(head_ + count_ - 1) % kCapacity];
        // Compared after the cut: texts differing only beyond it are repeats.
        if (newest.view() == text.substr(0, length)) {
            if (newest.repeats < UINT32_MAX) ++newest.repeats;
            return;
        }
    }
    if (count_ == kCapacity) {
        if (dropped_ < UINT32_MAX) ++dropped_;
        return;
    }
    // With head_ 6 and count_ 3, slot (6 + 3) % 8 = 1.
    Entry& e = entries_[(head_ + count_) % kCapacity];
    // An empty view may carry a null pointer, which memcpy must not get.
    if (length > 0) std::memcpy(e.text.data(), text.data(), length);
    e.text[length] = '\0';
    e.length = uint16_t(length);
    e.repeats = 0;
    ++count_;
}

std::vector<std::string> DiagnosticsLog::take() {
    std::vector<std::string> out;
    out.reserve(count_);
    drain([&](std::string_view text) { out.emplace_back(text); });
    return out;
}

// Old texts stay in their slots until report overwrites them.
void DiagnosticsLog::clear() {
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
}

}  // namespace mivoda
