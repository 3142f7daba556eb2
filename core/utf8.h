// UTF-8 text cut to fit a fixed buffer without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace mivoda {

// The longest prefix of `text` of at most `max` bytes that does not end inside a
// UTF-8 character.
inline size_t utf8_cut(std::string_view text, size_t max) {
    if (text.size() <= max) return text.size();
    size_t n = max;
    // Continuation bytes are 10xxxxxx: step back to the first byte of the
    // character that would be split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace mivoda
