#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/audio_ring.h"
#include "core/clock.h"
#include "core/host.h"
#include "sound/adpcm.h"
#include "sound/mercury.h"
#include "sound/opm.h"

namespace mivoda {

static_assert(sizeof(StereoFrame) == AudioRing::kChannels * sizeof(int16_t), "a frame is two samples");

void AcCoupling::set_rate(uint32_t rate) {
    const double share = 1.0 - std::exp(-2.0 * std::numbers::pi * kCornerHz / double(rate ? rate : 1));
    share_ = std::llround(share * double(int64_t(1) << kShareBits));
}

Mixer::Mixer(HostAudio& audio, const Clock& clock, Opm& opm, Adpcm& adpcm, Mercury& mercury)
    : audio_(audio), clock_(clock), opm_(opm), adpcm_(adpcm), mercury_(mercury) {}

uint64_t Mixer::frames_at(uint64_t t, uint32_t rate) {
    // Whole seconds and the rest apart, so the product never overflows.
    const uint64_t seconds = t / Clock::kUnitsPerSecond, rest = t % Clock::kUnitsPerSecond;
    return seconds * rate + rest * rate / Clock::kUnitsPerSecond;
}

bool Mixer::open(uint32_t sample_rate, uint32_t buffer_size) {
    close();
    if (sample_rate == 0) return true;
    const uint32_t latency = latency_frames_for(sample_rate, buffer_size);
    if (latency == 0 || !audio_.audio_open(int(sample_rate), int(latency))) return false;
    ring_ = audio_.audio_ring();
    if (!ring_) {
        audio_.audio_close();
        return false;
    }
    rate_ = sample_rate;
    latency_ = latency;
    batch_.assign(kBatchFrames, StereoFrame{});
    adpcm_batch_.assign(kBatchFrames, StereoFrame{});
    adpcm_coupling_.set_rate(rate_);
    adpcm_coupling_.discharge();
    made_ = frames_at(clock_.now(), rate_);
    return true;
}

void Mixer::close() {
    if (ring_) {
        audio_.audio_stop();
        audio_.audio_close();
    }
    ring_ = nullptr;
    rate_ = 0;
    latency_ = 0;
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

void Mixer::after_load() {
    // The stream goes on from the state's instant; what the host holds still plays.
    if (rate_) made_ = frames_at(clock_.now(), rate_);
}

void Mixer::catch_up() { catch_up_to(clock_.now()); }

void Mixer::catch_up_before_line() { catch_up_to(clock_.current_line_start()); }

void Mixer::end_of_line() {
    if (!adpcm_.idle() || !mercury_.idle()) catch_up();
}

void Mixer::catch_up_to(uint64_t t) {
    if (!rate_ || making_) return;
    const uint64_t owed = frames_at(t, rate_);
    if (owed <= made_) return;
    uint64_t n = owed - made_;
    made_ = owed;
    making_ = true;
    while (n > 0) {
        const auto batch = uint32_t(std::min<uint64_t>(n, kBatchFrames));
        if (heard_) {
            make(batch);
        } else {
            // Nothing to synthesise for no one; the rings still drain on time, and
            // the coupling stands settled at what the ADPCM holds.
            adpcm_.skip(batch);
            adpcm_coupling_.settle(adpcm_.output());
            mercury_.skip(batch);
        }
        n -= batch;
    }
    making_ = false;
}

void Mixer::make(uint32_t n) {
    StereoFrame* out = batch_.data();
    opm_.generate(out, n);
    mix_adpcm(out, n);
    mercury_.generate(out, n);
    // Stopped, the frames are the sound of time no one hears. A full ring refuses
    // what does not fit and counts it: the host's pacing holds the machine back.
    if (playing()) ring_->push(&out->left, n);
}

void Mixer::mix_adpcm(StereoFrame* out, uint32_t n) {
    // Stopped with its ring empty, the chip holds one level; once the coupling has
    // settled at it nothing passes, and the frames take nothing from the chip.
    if (adpcm_.idle() && adpcm_coupling_.settled(adpcm_.output())) {
        adpcm_.skip(n);
        return;
    }
    StereoFrame* dac = adpcm_batch_.data();
    std::fill_n(dac, n, StereoFrame{});
    adpcm_.generate(dac, n);
    for (uint32_t i = 0; i < n; ++i) {
        out[i].left = add_saturated(out[i].left, adpcm_coupling_.pass(0, dac[i].left));
        out[i].right = add_saturated(out[i].right, adpcm_coupling_.pass(1, dac[i].right));
    }
}

}  // namespace mivoda
