// Reading back the headless runner's WAV files and measuring what they hold: the
// format, each channel's samples, where the sound is and its level (the pitch:
// support/spectrum.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "support/test_support.h"

namespace mivoda::test {

struct Wav {
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t riff_size = 0;  // as the header says
    uint32_t data_size = 0;  // as the header says
    size_t file_size = 0;
    std::vector<int16_t> left, right;
};

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The canonical 44-byte header and 16-bit stereo data; nullopt when it is not one.
inline std::optional<Wav> read_wav(const std::filesystem::path& path) {
    const std::vector<uint8_t> b = read_file(path);
    if (b.size() < 44) return std::nullopt;
    auto tag = [&](size_t at, const char* t) { return std::equal(t, t + 4, b.begin() + long(at)); };
    if (!tag(0, "RIFF") || !tag(8, "WAVE") || !tag(12, "fmt ") || !tag(36, "data")) return std::nullopt;
    Wav w;
    w.riff_size = le32(b, 4);
    w.channels = le16(b, 22);
    w.sample_rate = le32(b, 24);
    w.bits = le16(b, 34);
    w.data_size = le32(b, 40);
    w.file_size = b.size();
    if (w.channels != 2 || w.bits != 16 || le16(b, 20) != 1) return std::nullopt;
    for (size_t at = 44; at + 4 <= b.size(); at += 4) {
        w.left.push_back(int16_t(le16(b, at)));
        w.right.push_back(int16_t(le16(b, at + 2)));
    }
    return w;
}

// The stretch from the first sample that differs from the one before it to the
// last one that does, both included: where something plays. Empty when the
// channel never moves.
struct Span {
    size_t begin = 0, end = 0;
    size_t size() const { return end - begin; }
};
inline Span moving_span(const std::vector<int16_t>& s) {
    Span span;
    bool any = false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == s[i - 1]) continue;
        if (!any) span.begin = i;
        span.end = i + 1;
        any = true;
    }
    return any ? span : Span{};
}

// The stretch from the first sample that steps by at least `step` from the one
// before it to the last one that does: where a generator plays, without the slow
// settling of the board's coupling around it.
inline Span stepping_span(const std::vector<int16_t>& s, int step) {
    Span span;
    bool any = false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (std::abs(int(s[i]) - int(s[i - 1])) < step) continue;
        if (!any) span.begin = i;
        span.end = i + 1;
        any = true;
    }
    return any ? span : Span{};
}

inline double mean(const std::vector<int16_t>& s, Span span) {
    double sum = 0;
    for (size_t i = span.begin; i < span.end; ++i) sum += s[i];
    return span.size() ? sum / double(span.size()) : 0.0;
}

// Root mean square around the mean: the level of what plays.
inline double ac_rms(const std::vector<int16_t>& s, Span span) {
    const double m = mean(s, span);
    double sum = 0;
    for (size_t i = span.begin; i < span.end; ++i) sum += (s[i] - m) * (s[i] - m);
    return span.size() ? std::sqrt(sum / double(span.size())) : 0.0;
}

}  // namespace mivoda::test
