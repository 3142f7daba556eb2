#include "sound/mixer.h"

#include <cstring>

#include "core/machine.h"

namespace mivoda {

bool Mixer::open(uint32_t sample_rate, uint32_t buffer_size) {
    close();
    if (sample_rate == 0) return true;
    const uint32_t half = half_frames_for(sample_rate, buffer_size);
    if (half == 0 || !machine_.host.audio.audio_open(int(sample_rate), int(2 * half))) return false;
    if (int16_t* host = machine_.host.audio.audio_buffer()) std::memset(host, 0, size_t(2 * half) * 4);
    rate_ = sample_rate;
    half_frames_ = half;
    mix_.assign(half, StereoFrame{});
    write_pos_ = 0;
    to_produce_ = half;
    written_half_ = 255;
    accumulator_ = 0;
    return true;
}

void Mixer::close() {
    if (half_frames_) machine_.host.audio.audio_close();
    half_frames_ = 0;
    rate_ = 0;
}

void Mixer::produce(uint32_t n) {
    StereoFrame* at = mix_.data() + write_pos_;
    machine_.opm.generate(at, n);
    machine_.adpcm.generate(at, n);
    machine_.mercury.generate(at, n);
    write_pos_ += n;
    to_produce_ -= n;
}

void Mixer::generate(uint32_t t) {
    if (!half_frames_) return;
    accumulator_ += uint64_t(t) * rate_;
    if (accumulator_ < 10000000) return;
    const uint64_t n = accumulator_ / 10000000;
    accumulator_ %= 10000000;
    // Frames beyond the half are dropped: the emulation ran ahead of the host.
    const uint32_t m = uint32_t(n < to_produce_ ? n : to_produce_);
    if (m) produce(m);
}

void Mixer::fill_half(int half) {
    written_half_ = uint8_t(half);
    if (to_produce_) produce(to_produce_);
    if (int16_t* host = machine_.host.audio.audio_buffer())
        std::memcpy(host + size_t(half) * half_frames_ * 2, mix_.data(), size_t(half_frames_) * 4);
    write_pos_ = 0;
    to_produce_ = half_frames_;
}

void Mixer::service_buffer() {
    if (!half_frames_) return;
    const uint32_t pos = machine_.host.audio.audio_play_position();
    if (pos < half_frames_) {
        if (written_half_ != 1) fill_half(1);
    } else if (written_half_ != 0) {
        fill_half(0);
    }
}

}  // namespace mivoda
