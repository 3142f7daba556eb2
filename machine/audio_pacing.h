// Dynamic rate control for the desktop: the machine runs its frames by the host's
// clock while the card plays by its own, and the two differ by a fraction of a
// percent, so the sound ring would slowly fill up or run dry. The pacing stretches
// or shortens the time between frames by at most half a percent from how full the
// ring is against the level the user chose (BufferSize), so the fill stays around
// that level; no block of sound is ever dropped or played twice.
//
// The front end calls `pace_factor` once per frame with the ring's fill and
// multiplies the time it waits until the next frame (the frame's emulated length)
// by the factor; `frame_period_us` does both. A ring without room for the next
// frame's sound means the machine is ahead of the card (`room_for_frame`); the
// desktop does not hold a frame back for it, since a card that stopped taking
// frames would stall the machine: the full ring refuses them and counts.
#pragma once

#include <cstdint>

namespace mivoda {

class AudioPacing {
public:
    // The largest change to the pace, either way.
    static constexpr double kMaxAdjustment = 0.005;
    // The weight of each new reading of the fill level in the smoothed one: the
    // level moves in blocks as the card takes them, so one reading says little.
    static constexpr double kSmoothing = 1.0 / 8;

    explicit AudioPacing(uint32_t target_frames = 0) : target_(target_frames) {}

    // The fill level to hold (the mixer's latency in frames); 0 turns the control
    // off. Starts the smoothing afresh.
    void set_target(uint32_t target_frames) {
        target_ = target_frames;
        reset();
    }
    uint32_t target() const { return target_; }
    // After the machine stood still (a menu, a dialog): the next reading starts the
    // smoothing afresh.
    void reset() { primed_ = false; }

    // The factor for the time until the next frame: above 1 (the machine slows
    // down) while the ring is fuller than the target, below 1 while it is emptier,
    // in proportion, reaching the limit at an empty ring or twice the target.
    double pace_factor(uint32_t fill_frames);
    // The host time until the next frame, in microseconds: the frame's emulated
    // length (100 ns units) times the pace factor for `fill_frames`.
    uint64_t frame_period_us(uint64_t emulated_length, uint32_t fill_frames) {
        return stretched_us(emulated_length, pace_factor(fill_frames));
    }
    // An emulated length (100 ns units) times `factor`, in microseconds, rounded to
    // the nearest.
    static uint64_t stretched_us(uint64_t emulated_length, double factor);

    // Whether the ring's free space takes the sound of the next frame.
    static bool room_for_frame(uint32_t space_frames, uint32_t frames_per_frame) {
        return space_frames >= frames_per_frame;
    }

private:
    uint32_t target_;
    bool primed_ = false;
    double smoothed_ = 0;
};

}  // namespace mivoda
