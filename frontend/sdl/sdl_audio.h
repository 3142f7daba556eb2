// Host sound over SDL: SDL's callback, on SDL's audio thread, plays the frames the
// machine left in the ring (core/audio_ring.h) and silence where there are none,
// counting each underrun; the machine pushes on its own side and never waits.
#pragma once

#include <cstdint>

#include "core/audio_ring.h"

namespace mivoda {

class SdlAudio final {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens SDL's output at `sample_rate` with a ring kept at about `latency_frames`
    // (playback begins once the ring holds that many). False when SDL cannot play.
    bool open(int sample_rate, int latency_frames);
    void close();
    void play();
    void stop();
    AudioRing* ring() { return ring_.capacity() ? &ring_ : nullptr; }
    // The frames SDL asks for at each callback.
    uint32_t block_frames() const { return block_frames_; }

    // The callback's block for a latency: the largest power of two up to half the
    // latency, so the ring holds two blocks at its level, within 64 to 4096 frames.
    static uint32_t block_frames_for(uint32_t latency_frames);

private:
    static void callback(void* self, uint8_t* stream, int length);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    uint32_t block_frames_ = 0;
    AudioRing ring_;
};

}  // namespace mivoda
