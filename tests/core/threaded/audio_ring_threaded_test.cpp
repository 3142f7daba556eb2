// The sound stream's ring with the machine and the player on two threads, each at
// its own pace (built alone so that the ThreadSanitizer build runs it): every frame
// pushed comes out once, in order, and the player's silences never stand for a
// frame that was lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "core/audio_ring.h"

namespace mivoda {
namespace {

// Frame i: a left sample that is never 0 (silence stands out) and a right one
// that, with it, names i.
constexpr uint32_t kPeriod = 30000;
int16_t left_of(uint32_t i) { return int16_t(1 + i % kPeriod); }
int16_t right_of(uint32_t i) { return int16_t(i / kPeriod); }

// Pushes `total` frames in bursts of 1 to 300, pushing again what a full ring
// refused, pausing now and then: the machine's side.
void produce(AudioRing& ring, uint32_t total) {
    std::vector<int16_t> burst;
    uint32_t next = 0, seed = 12345;
    while (next < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(1 + (seed >> 16) % 300, total - next);
        burst.clear();
        for (uint32_t i = 0; i < n; ++i) {
            burst.push_back(left_of(next + i));
            burst.push_back(right_of(next + i));
        }
        uint32_t done = 0;
        while (done < n) {
            done += ring.push(burst.data() + size_t(done) * 2, n - done);
            if (done < n) std::this_thread::yield();
        }
        next += n;
        if ((seed >> 8) % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

struct Case {
    const char* what;
    uint32_t block;   // frames the player takes at a time
    int sleep_every;  // the player pauses after this many blocks
    bool play;        // as a card's callback (silence when short) or popping what is there
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class AudioRingThreads : public ::testing::TestWithParam<Case> {};

TEST_P(AudioRingThreads, EveryFrameComesOutOnceInOrder) {
    const Case c = GetParam();
    constexpr uint32_t kTotal = 400000;
    AudioRing ring;
    ASSERT_TRUE(ring.allocate(1024, c.play ? 256 : 0));
    std::atomic<bool> produced{false};
    std::thread machine([&] {
        produce(ring, kTotal);
        produced.store(true);
    });
    std::vector<int16_t> block(size_t(c.block) * 2);
    uint32_t expected = 0, blocks = 0, silent = 0;
    bool in_order = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (expected < kTotal && std::chrono::steady_clock::now() < deadline) {
        // The player plays as a card does until the machine is done, then takes the
        // rest, which may lie below its start level.
        uint32_t n = c.block;
        const bool play = c.play && !produced.load();
        if (play)
            ring.play(block.data(), c.block);
        else
            n = ring.pop(block.data(), c.block);
        for (uint32_t i = 0; i < n && in_order; ++i) {
            const int16_t l = block[size_t(i) * 2], r = block[size_t(i) * 2 + 1];
            if (play && l == 0 && r == 0) {
                ++silent;
                continue;
            }
            in_order = l == left_of(expected) && r == right_of(expected);
            ++expected;
        }
        if (!in_order) break;
        if (++blocks % uint32_t(c.sleep_every) == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    machine.join();
    EXPECT_TRUE(in_order) << "frame " << expected << " out of place";
    EXPECT_EQ(expected, kTotal);
    EXPECT_EQ(ring.fill(), 0u);
    if (c.play) {
        // Each silent frame of the player is one it counted as missed or played
        // while waiting for the level; none is a frame dropped.
        EXPECT_LE(ring.frames_missed(), silent);
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, AudioRingThreads,
                         ::testing::Values(Case{"small blocks, a player that rarely rests", 64, 50, false},
                                           Case{"large blocks, a player that often rests", 512, 2, false},
                                           Case{"a card's callback, faster than the machine", 256, 1000, true},
                                           Case{"a card's callback that rests", 128, 3, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Pace" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace mivoda
