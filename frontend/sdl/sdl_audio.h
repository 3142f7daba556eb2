// Host sound over SDL: SDL's callback plays from the machine's looping two-half
// buffer and moves the play position on; the machine fills the half not playing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/host.h"

namespace mivoda {

class SdlAudio final {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool open(int sample_rate, int buffer_frames);
    void close();
    void play();
    void stop();
    int16_t* buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }
    uint32_t play_position() const { return position_.load(std::memory_order_acquire); }

private:
    static void callback(void* self, uint8_t* stream, int length);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    std::vector<int16_t> buffer_;     // interleaved stereo frames, allocated at open
    uint32_t frames_ = 0;
    std::atomic<uint32_t> position_{0};
};

}  // namespace mivoda
