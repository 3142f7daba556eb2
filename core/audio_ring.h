// The sound stream between the machine and the host's player: a single-producer,
// single-consumer ring of stereo 16-bit frames. The machine pushes the frames of
// the emulated time it ran; the host's audio callback, on its own thread, pops
// them as the card plays. Neither side waits for the other: each owns one index,
// publishes it with release ordering and reads the other's with acquire ordering,
// so a frame is read only after it was written in full and a slot is written only
// after its frame was read. The storage is allocated once, when the stream opens.
//
// The producer never overwrites frames not yet read: what does not fit is refused
// and counted as an overrun (the machine ran ahead of the card, and its pacing
// should hold it back). A consumer that finds fewer frames than it must play
// plays silence for the rest and counts an underrun; it then waits until the ring
// holds its start level again, so a starved stream makes one gap instead of a
// crackle of many.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mivoda {

class AudioRing {
public:
    static constexpr uint32_t kChannels = 2;  // left, then right, in every frame
    // The largest capacity a ring takes: about 45 minutes at 192 kHz (so the index
    // difference never nears the 32-bit wrap).
    static constexpr uint32_t kMaxCapacity = 1u << 29;

    AudioRing() = default;
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    // The capacity a host gives a stream held at about `latency` frames at `rate`
    // frames per second: twice the latency and a tenth of a second more, so the
    // frames of a whole emulated frame fit on top of the held level.
    static uint32_t capacity_for(uint32_t rate, uint32_t latency) {
        return uint32_t(std::min<uint64_t>(uint64_t(latency) * 2 + rate / 10, kMaxCapacity));
    }

    // Room for at least `frames` frames (rounded up to a power of two), empty, its
    // counts at zero, starting to play once it holds `start_level` frames. Neither
    // side may use the ring meanwhile. False for 0 or more than kMaxCapacity frames.
    bool allocate(uint32_t frames, uint32_t start_level = 0) {
        release();
        if (frames == 0 || frames > kMaxCapacity) return false;
        uint32_t capacity = 1;
        while (capacity < frames) capacity <<= 1;
        samples_ = std::make_unique<int16_t[]>(size_t(capacity) * kChannels);
        mask_ = capacity - 1;
        capacity_ = capacity;
        start_level_ = std::min(start_level, capacity);
        return true;
    }
    void release() {
        samples_.reset();
        capacity_ = 0;
        mask_ = 0;
        write_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
        started_ = false;
        underruns_.store(0, std::memory_order_relaxed);
        overruns_.store(0, std::memory_order_relaxed);
        frames_missed_.store(0, std::memory_order_relaxed);
        frames_refused_.store(0, std::memory_order_relaxed);
    }

    uint32_t capacity() const { return capacity_; }
    // Frames waiting to be played. Either side may ask; the answer is exact on the
    // asking side's own index and a moment old on the other's.
    uint32_t fill() const { return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire); }
    uint32_t space() const { return capacity_ - fill(); }
    uint32_t start_level() const { return start_level_; }

    // ---- The producer (the machine) ----

    // Copies up to `frames` interleaved frames in and returns how many it took;
    // what did not fit is counted as one overrun.
    uint32_t push(const int16_t* samples, uint32_t frames) {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        const uint32_t r = read_.load(std::memory_order_acquire);
        const uint32_t n = std::min(frames, capacity_ - (w - r));
        copy_in(w, samples, n);
        write_.store(w + n, std::memory_order_release);
        if (n < frames) {
            overruns_.fetch_add(1, std::memory_order_relaxed);
            frames_refused_.fetch_add(frames - n, std::memory_order_relaxed);
        }
        return n;
    }

    // ---- The consumer (the host's player) ----

    // Copies up to `frames` frames out and returns how many there were.
    uint32_t pop(int16_t* samples, uint32_t frames) {
        const uint32_t r = read_.load(std::memory_order_relaxed);
        const uint32_t w = write_.load(std::memory_order_acquire);
        const uint32_t n = std::min(frames, w - r);
        copy_out(r, samples, n);
        read_.store(r + n, std::memory_order_release);
        return n;
    }
    // Exactly `frames` frames, as a card's callback must give them: the ring's
    // frames, then silence for what is missing (one underrun). Until the ring
    // first holds its start level, and again after an underrun, it plays silence
    // and takes nothing.
    void play(int16_t* samples, uint32_t frames) {
        if (!started_) {
            if (fill() < std::max<uint32_t>(start_level_, 1)) {
                std::memset(samples, 0, size_t(frames) * kChannels * sizeof(int16_t));
                return;
            }
            started_ = true;
        }
        const uint32_t n = pop(samples, frames);
        if (n < frames) {
            std::memset(samples + size_t(n) * kChannels, 0, size_t(frames - n) * kChannels * sizeof(int16_t));
            underruns_.fetch_add(1, std::memory_order_relaxed);
            frames_missed_.fetch_add(frames - n, std::memory_order_relaxed);
            started_ = false;
        }
    }
    // Drops every frame waiting (the consumer's side: a stream started afresh).
    void discard() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

    // ---- Counts, for any thread ----

    // Times the player found too few frames, and the frames of silence it played.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t frames_missed() const { return frames_missed_.load(std::memory_order_relaxed); }
    // Times the machine's frames did not all fit, and the frames refused.
    uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
    uint64_t frames_refused() const { return frames_refused_.load(std::memory_order_relaxed); }

private:
    // The one or two pieces a run of frames from index `at` lies in.
    void copy_in(uint32_t at, const int16_t* from, uint32_t n) {
        if (n == 0) return;  // no storage may be there to point at
        const uint32_t first = std::min(n, capacity_ - (at & mask_));
        std::memcpy(slot(at), from, bytes(first));
        std::memcpy(slot(0), from + size_t(first) * kChannels, bytes(n - first));
    }
    void copy_out(uint32_t at, int16_t* to, uint32_t n) {
        if (n == 0) return;
        const uint32_t first = std::min(n, capacity_ - (at & mask_));
        std::memcpy(to, slot(at), bytes(first));
        std::memcpy(to + size_t(first) * kChannels, slot(0), bytes(n - first));
    }
    int16_t* slot(uint32_t index) { return samples_.get() + size_t(index & mask_) * kChannels; }
    static size_t bytes(uint32_t frames) { return size_t(frames) * kChannels * sizeof(int16_t); }

    std::unique_ptr<int16_t[]> samples_;
    uint32_t capacity_ = 0;  // a power of two
    uint32_t mask_ = 0;
    uint32_t start_level_ = 0;
    // Frames written and read since the ring was allocated, wrapping at 2^32; the
    // difference is the fill. Each on its own cache line: the two sides write them.
    alignas(64) std::atomic<uint32_t> write_{0};
    alignas(64) std::atomic<uint32_t> read_{0};
    // The consumer's own: whether it plays from the ring or waits for the start level.
    alignas(64) bool started_ = false;
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> frames_missed_{0};
    alignas(64) std::atomic<uint64_t> overruns_{0};
    std::atomic<uint64_t> frames_refused_{0};
};

}  // namespace mivoda
