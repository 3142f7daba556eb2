// The sound stream's ring on one thread: what goes in comes out in order across
// the wrap, a full ring refuses instead of overwriting, and the player waits for
// its start level, fills a shortfall with silence and counts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/audio_ring.h"

namespace mivoda {
namespace {

// Frames whose left sample is their number (wrapping at 16 bits) and whose right
// one is its negation, from `first` on.
std::vector<int16_t> numbered(uint32_t first, uint32_t n) {
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < n; ++i) {
        s.push_back(int16_t(first + i));
        s.push_back(int16_t(-int16_t(first + i)));
    }
    return s;
}

TEST(AudioRing, TheCapacityIsAPowerOfTwoAtLeastTheFramesAsked) {
    struct Case {
        uint32_t asked, capacity;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const Case& c : cases) {
        AudioRing ring;
        ASSERT_TRUE(ring.allocate(c.asked));
        EXPECT_EQ(ring.capacity(), c.capacity) << c.asked;
        EXPECT_EQ(ring.space(), c.capacity);
    }
    AudioRing ring;
    EXPECT_FALSE(ring.allocate(0));
    EXPECT_FALSE(ring.allocate(AudioRing::kMaxCapacity + 1));
    EXPECT_EQ(ring.capacity(), 0u);
    // A closed ring takes nothing and gives nothing.
    const std::vector<int16_t> in = numbered(0, 4);
    EXPECT_EQ(ring.push(in.data(), 4), 0u);
    int16_t out[8];
    EXPECT_EQ(ring.pop(out, 4), 0u);
}

TEST(AudioRing, FramesComeOutInOrderAcrossTheWrap) {
    AudioRing ring;
    ASSERT_TRUE(ring.allocate(16));
    uint32_t pushed = 0, popped = 0;
    // Pushes and pops of sizes that put the indices at every offset of the store.
    for (uint32_t round = 0; round < 40; ++round) {
        const uint32_t n = 1 + round % 11;
        const std::vector<int16_t> in = numbered(pushed, n);
        ASSERT_EQ(ring.push(in.data(), n), n);
        pushed += n;
        std::vector<int16_t> out(size_t(n) * 2);
        ASSERT_EQ(ring.pop(out.data(), n), n);
        ASSERT_EQ(out, numbered(popped, n)) << "round " << round;
        popped += n;
    }
    EXPECT_EQ(ring.fill(), 0u);
}

TEST(AudioRing, AFullRingRefusesWhatDoesNotFitAndCountsIt) {
    AudioRing ring;
    ASSERT_TRUE(ring.allocate(8));
    const std::vector<int16_t> first = numbered(0, 6), second = numbered(6, 5);
    EXPECT_EQ(ring.push(first.data(), 6), 6u);
    EXPECT_EQ(ring.overruns(), 0u);
    EXPECT_EQ(ring.push(second.data(), 5), 2u);  // room for two
    EXPECT_EQ(ring.overruns(), 1u);
    EXPECT_EQ(ring.frames_refused(), 3u);
    EXPECT_EQ(ring.push(second.data(), 1), 0u);
    EXPECT_EQ(ring.overruns(), 2u);
    // What was waiting is whole: the first six frames, then the two that fitted.
    std::vector<int16_t> out(16);
    ASSERT_EQ(ring.pop(out.data(), 8), 8u);
    EXPECT_EQ(out, numbered(0, 8));
}

// The player: silence until the start level is reached, then the ring's frames;
// a shortfall is the frames there were, silence for the rest and one underrun,
// after which it waits for the start level again.
TEST(AudioRing, ThePlayerWaitsForItsLevelAndFillsAShortfallWithSilence) {
    AudioRing ring;
    ASSERT_TRUE(ring.allocate(64, 8));
    std::vector<int16_t> out(8);
    const std::vector<int16_t> silence(8, 0);
    uint32_t next = 1;
    auto push = [&](uint32_t n) {
        const std::vector<int16_t> in = numbered(next, n);
        ASSERT_EQ(ring.push(in.data(), n), n);
        next += n;
    };
    push(5);
    ring.play(out.data(), 4);
    EXPECT_EQ(out, silence) << "below the start level";
    EXPECT_EQ(ring.fill(), 5u);
    push(3);
    ring.play(out.data(), 4);
    EXPECT_EQ(out, numbered(1, 4));
    ring.play(out.data(), 4);
    EXPECT_EQ(out, numbered(5, 4));
    EXPECT_EQ(ring.underruns(), 0u);
    push(2);
    ring.play(out.data(), 4);
    std::vector<int16_t> short_block = numbered(9, 2);
    short_block.resize(8, 0);
    EXPECT_EQ(out, short_block);
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_EQ(ring.frames_missed(), 2u);
    push(7);  // not yet the start level again
    ring.play(out.data(), 4);
    EXPECT_EQ(out, silence);
    EXPECT_EQ(ring.underruns(), 1u) << "waiting is not another underrun";
    push(1);
    ring.play(out.data(), 4);
    EXPECT_EQ(out, numbered(11, 4));
}

TEST(AudioRing, DiscardEmptiesTheRingAndReleaseClearsTheCounts) {
    AudioRing ring;
    ASSERT_TRUE(ring.allocate(4));
    const std::vector<int16_t> in = numbered(0, 6);
    ring.push(in.data(), 6);
    ring.discard();
    EXPECT_EQ(ring.fill(), 0u);
    EXPECT_EQ(ring.push(in.data(), 4), 4u);
    EXPECT_EQ(ring.overruns(), 1u);
    ASSERT_TRUE(ring.allocate(4));
    EXPECT_EQ(ring.fill(), 0u);
    EXPECT_EQ(ring.overruns(), 0u);
}

TEST(AudioRing, AHostsCapacityHoldsTwiceTheLatencyAndATenthOfASecond) {
    EXPECT_EQ(AudioRing::capacity_for(22050, 2756), 2u * 2756 + 2205);
    EXPECT_EQ(AudioRing::capacity_for(192000, 4000000000u), AudioRing::kMaxCapacity);
}

}  // namespace
}  // namespace mivoda
