// Reference colours for the video tests, worked out from the GRBI colour word
// itself: green in bits 15-11, red in 10-6, blue in 5-1, the intensity bit in 0.
#pragma once

#include <cstdint>

namespace mivoda::test {

// The four fields of a GRBI word.
struct Grbi {
    uint32_t g, r, b, i;
};

constexpr Grbi grbi_fields(uint32_t c) { return Grbi{(c >> 11) & 31, (c >> 6) & 31, (c >> 1) & 31, c & 1}; }
constexpr uint32_t grbi_word(const Grbi& c) { return c.g << 11 | c.r << 6 | c.b << 1 | c.i; }

// The GRBI word of a colour given as red, green, blue (0-31) and intensity.
constexpr uint32_t grbi(uint32_t r, uint32_t g, uint32_t b, uint32_t i = 0) { return grbi_word(Grbi{g, r, b, i}); }

// The host pixel of a GRBI word in RGB565, the host format of both front ends and
// of the recording host: each component in the top five bits of its field, the
// intensity bit in the spare bit 5 below green's five.
constexpr uint16_t rgb565(uint32_t c) {
    const Grbi f = grbi_fields(c);
    return uint16_t(f.r << 11 | f.g << 6 | f.b | f.i << 5);
}

// Half-tone of a special colour over the colour behind it, per component: each
// halved (rounding down) and summed; the intensity of the colour behind survives.
constexpr uint32_t half_tone(uint32_t special, uint32_t behind) {
    const Grbi s = grbi_fields(special), p = grbi_fields(behind);
    return grbi_word(Grbi{s.g / 2 + p.g / 2, s.r / 2 + p.r / 2, s.b / 2 + p.b / 2, p.i});
}

// A special colour on its own at half brightness: each component halved, the
// intensity dropped.
constexpr uint32_t half_bright(uint32_t c) {
    const Grbi s = grbi_fields(c);
    return grbi_word(Grbi{s.g / 2, s.r / 2, s.b / 2, 0});
}

}  // namespace mivoda::test
