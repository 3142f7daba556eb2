#include "sound/mixer.h"

#include <cstring>

#include "core/host.h"
#include "sound/adpcm.h"
#include "sound/mercury.h"
#include "sound/opm.h"

namespace mivoda {

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // device time: 100 ns units

}  // namespace

Mixer::Mixer(HostAudio& audio, Opm& opm, Adpcm& adpcm, Mercury& mercury)
    : audio_(audio), opm_(opm), adpcm_(adpcm), mercury_(mercury) {}

bool Mixer::open(uint32_t sample_rate, uint32_t buffer_size) {
    close();
    if (sample_rate == 0) return true;
    const uint32_t half = half_frames_for(sample_rate, buffer_size);
    if (half == 0 || !audio_.audio_open(int(sample_rate), int(2 * half))) return false;
    if (int16_t* host = audio_.audio_buffer()) std::memset(host, 0, size_t(2 * half) * sizeof(StereoFrame));
    rate_ = sample_rate;
    half_frames_ = half;
    mix_.assign(half, StereoFrame{});
    write_pos_ = 0;
    to_produce_ = half;
    written_half_ = 255;
    accumulator_ = 0;
    return true;
}

void Mixer::save_host_halves() {
    state_rate_ = rate_;
    state_half_frames_ = half_frames_;
    const int16_t* host = half_frames_ ? audio_.audio_buffer() : nullptr;
    host_halves_.assign(host ? size_t(2 * half_frames_) : 0, StereoFrame{});
    if (host) std::memcpy(static_cast<void*>(host_halves_.data()), host, host_halves_.size() * sizeof(StereoFrame));
}

void Mixer::restart_stream() {
    mix_.assign(half_frames_, StereoFrame{});
    write_pos_ = 0;
    to_produce_ = half_frames_;
    written_half_ = 255;
    accumulator_ = 0;
    if (int16_t* host = half_frames_ ? audio_.audio_buffer() : nullptr)
        std::memset(host, 0, size_t(2 * half_frames_) * sizeof(StereoFrame));
}

void Mixer::after_load() {
    const bool same = state_rate_ == rate_ && state_half_frames_ == half_frames_ && mix_.size() == half_frames_ &&
                      host_halves_.size() == 2 * size_t(half_frames_) && write_pos_ <= half_frames_;
    if (!same) {
        restart_stream();
    } else {
        to_produce_ = half_frames_ - write_pos_;  // the two always add up to a half
        if (written_half_ > 1) written_half_ = 255;
        if (int16_t* host = half_frames_ ? audio_.audio_buffer() : nullptr)
            std::memcpy(host, static_cast<const void*>(host_halves_.data()), host_halves_.size() * sizeof(StereoFrame));
    }
    host_halves_.clear();
}

void Mixer::close() {
    if (half_frames_) {
        audio_.audio_stop();
        audio_.audio_close();
    }
    half_frames_ = 0;
    rate_ = 0;
    started_ = false;
}

void Mixer::play() {
    started_ = true;
    if (has_buffer() && pauses_ == 0) audio_.audio_play();
}

void Mixer::pause() {
    if (pauses_++ == 0 && has_buffer() && started_) audio_.audio_stop();
}

void Mixer::resume() {
    if (pauses_ == 0) return;
    if (--pauses_ == 0 && has_buffer() && started_) audio_.audio_play();
}

void Mixer::produce(uint32_t n) {
    StereoFrame* at = mix_.data() + write_pos_;
    if (heard_) {
        opm_.generate(at, n);
        adpcm_.generate(at, n);
        mercury_.generate(at, n);
    } else {
        // Nothing to synthesise for no one; the rings still drain on time.
        adpcm_.skip(n);
        mercury_.skip(n);
    }
    write_pos_ += n;
    to_produce_ -= n;
}

void Mixer::generate(uint32_t t) {
    if (!half_frames_) return;
    accumulator_ += uint64_t(t) * rate_;
    if (accumulator_ < kUnitsPerSecond) return;
    const uint64_t n = accumulator_ / kUnitsPerSecond;
    accumulator_ %= kUnitsPerSecond;
    // Frames beyond the half are dropped: the emulation ran ahead of the host.
    const uint32_t m = uint32_t(n < to_produce_ ? n : to_produce_);
    if (m) produce(m);
}

void Mixer::fill_half(int half) {
    written_half_ = uint8_t(half);
    if (to_produce_) produce(to_produce_);
    if (int16_t* host = audio_.audio_buffer(); host && heard_)
        std::memcpy(host + size_t(half) * half_frames_ * 2, mix_.data(), size_t(half_frames_) * sizeof(StereoFrame));
    write_pos_ = 0;
    to_produce_ = half_frames_;
}

void Mixer::service_buffer() {
    if (!half_frames_) return;
    const uint32_t pos = audio_.audio_play_position();
    if (pos < half_frames_) {
        if (written_half_ != 1) fill_half(1);
    } else if (written_half_ != 0) {
        fill_half(0);
    }
}

}  // namespace mivoda
