// The desktop's rate control: the pace follows the ring's fill level within half a
// percent, and a machine paced by it against a card whose clock runs apart from the
// host's keeps the ring near its level for twenty minutes, never running it dry or
// full.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/audio_ring.h"
#include "machine/audio_pacing.h"
#include "sound/mixer.h"

namespace mivoda {
namespace {

TEST(AudioPacing, ThePaceFollowsTheFillWithinHalfAPercent) {
    struct Case {
        uint32_t fill;
        double factor;
    };
    const Case cases[] = {{1000, 1.0},   {0, 0.995},     {500, 0.9975},  {1500, 1.0025},
                          {2000, 1.005}, {50000, 1.005}, {999, 0.999995}};
    for (const Case& c : cases) {
        AudioPacing pacing(1000);
        EXPECT_NEAR(pacing.pace_factor(c.fill), c.factor, 1e-9) << c.fill;
    }
    AudioPacing off(0);
    EXPECT_EQ(off.pace_factor(12345), 1.0) << "no target, no control";
    // A 16.27 ms frame at a ring at its level, and at an empty one.
    AudioPacing pacing(1000);
    EXPECT_EQ(pacing.frame_period_us(162700, 1000), 16270u);
    pacing.reset();
    EXPECT_EQ(pacing.frame_period_us(162700, 0), 16189u);
}

TEST(AudioPacing, OneReadingMovesTheSmoothedLevelAnEighthOfTheWay) {
    AudioPacing pacing(1000);
    pacing.pace_factor(1000);
    // A card that just took a block of 800: the level read is 200, the pace moves
    // by an eighth of what that reading alone would say.
    EXPECT_NEAR(pacing.pace_factor(200), 1.0 - 0.005 * 0.8 / 8, 1e-12);
    pacing.reset();
    EXPECT_NEAR(pacing.pace_factor(200), 1.0 - 0.005 * 0.8, 1e-12) << "afresh after a reset";
}

TEST(AudioPacing, RoomForAFrameIsTheSpaceForItsSound) {
    EXPECT_TRUE(AudioPacing::room_for_frame(800, 800));
    EXPECT_FALSE(AudioPacing::room_for_frame(799, 800));
}

// The desktop in simulated time: the machine runs a frame (16.27 ms of emulated
// time, its sound into the ring) whenever its paced period has passed on the host's
// clock; the card takes blocks of 1024 frames at its own clock, `drift` apart from
// the host's.
struct PacedRun {
    uint64_t underruns = 0, overruns = 0, waits = 0;
    uint32_t lowest = 0, highest = 0;  // the fill after the first ten seconds
};

PacedRun simulate(double drift, bool paced) {
    constexpr uint32_t kRate = 44100, kBlock = 1024;
    constexpr uint64_t kFrameLength = 162700;  // 100 ns units
    const uint32_t latency = Mixer::latency_frames_for(kRate, 50);
    AudioRing ring;
    EXPECT_TRUE(ring.allocate(AudioRing::capacity_for(kRate, latency), latency));
    AudioPacing pacing(paced ? latency : 0);
    std::vector<int16_t> block(size_t(kBlock) * 2), sound(size_t(kRate) * 2);
    const double card_period = double(kBlock) / (kRate * (1 + drift));  // seconds
    double machine_at = 0, card_at = 0;
    uint64_t emulated = 0, made = 0;
    PacedRun run;
    run.lowest = UINT32_MAX;
    constexpr double kMinutes = 20;
    while (machine_at < kMinutes * 60) {
        if (card_at <= machine_at) {
            ring.play(block.data(), kBlock);
            card_at += card_period;
            continue;
        }
        const uint64_t owed = Mixer::frames_at(emulated + kFrameLength, kRate) - made;
        if (!AudioPacing::room_for_frame(ring.space(), uint32_t(owed))) {
            ++run.waits;
            machine_at = card_at;  // the frame waits for the card to make room
            continue;
        }
        ring.push(sound.data(), uint32_t(owed));
        made += owed;
        emulated += kFrameLength;
        machine_at += double(pacing.frame_period_us(kFrameLength, ring.fill())) / 1e6;
        if (machine_at > 10) {
            run.lowest = std::min(run.lowest, ring.fill());
            run.highest = std::max(run.highest, ring.fill());
        }
    }
    run.underruns = ring.underruns();
    run.overruns = ring.overruns();
    return run;
}

TEST(AudioPacing, APacedMachineKeepsTheRingNearItsLevelWhateverTheCardsClock) {
    const uint32_t latency = Mixer::latency_frames_for(44100, 50);
    for (double drift : {-0.003, -0.001, 0.0, 0.001, 0.003}) {
        SCOPED_TRACE(drift);
        const PacedRun run = simulate(drift, true);
        EXPECT_EQ(run.underruns, 0u);
        EXPECT_EQ(run.overruns, 0u);
        EXPECT_EQ(run.waits, 0u);
        EXPECT_GE(run.lowest, latency / 4);
        EXPECT_LE(run.highest, latency * 7 / 4 + 1024);
    }
    // Unpaced, the same card runs the ring dry, or fills it until the machine must
    // wait for room.
    EXPECT_GT(simulate(0.003, false).underruns, 0u);
    EXPECT_GT(simulate(-0.003, false).waits, 0u);
}

}  // namespace
}  // namespace mivoda
