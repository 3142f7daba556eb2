/*
 * Turns the ring's fill level into a pace factor near 1 and applies it to frame lengths.
 */
#include "machine/audio_pacing.h"

#include <algorithm>
#include <cmath>

namespace mivoda {

double AudioPacing::pace_factor(uint32_t fill_frames) {
    if (target_ == 0) return 1.0;
    const double fill = double(fill_frames);
    smoothed_ = primed_ ? smoothed_ + kSmoothing * (fill - smoothed_) : fill;
    primed_ = true;
    // With a target of 800, a smoothed fill of 1000 gives 0.25 and a factor of 1.00125.
    const double error = std::clamp((smoothed_ - double(target_)) / double(target_), -1.0, 1.0);
    return 1.0 + kMaxAdjustment * error;
}

uint64_t AudioPacing::stretched_us(uint64_t emulated_length, double factor) {
    constexpr double kUnitsPerUs = 10.0;  // 100 ns units
    return uint64_t(std::llround(double(emulated_length) / kUnitsPerUs * factor));
}

}  // namespace mivoda
