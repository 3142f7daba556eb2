// One output sample: left then right, signed 16-bit, interleaved in every buffer.
#pragma once

#include <cstdint>

namespace mivoda {

struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
};
static_assert(sizeof(StereoFrame) == 4);

// The generators after the first add with saturation.
inline int16_t add_saturated(int16_t a, int32_t b) {
    int32_t v = int32_t(a) + b;
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace mivoda
