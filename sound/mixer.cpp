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
    adpcm_kept_.assign(2 * kBatchFrames, 0);
    mercury_kept_.assign(kBatchFrames, StereoFrame{});
    kept_ = 0;
    adpcm_coupling_.set_rate(rate_);
    adpcm_coupling_.discharge();
    made_ = frames_at(clock_.now(), rate_);
    return true;
}

void Mixer::close() {
    kept_ = 0;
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
    complete();  // what was made before is played as it would have been
    if (pauses_++ == 0 && has_buffer() && started_) audio_.audio_stop();
}

void Mixer::resume() {
    if (pauses_ == 0) return;
    complete();
    if (--pauses_ == 0 && has_buffer() && started_) audio_.audio_play();
}

void Mixer::after_load() {
    // The stream goes on from the state's instant; what the host holds still plays.
    // Frames kept from before belong to the time left behind.
    kept_ = 0;
    if (rate_) made_ = frames_at(clock_.now(), rate_);
}

void Mixer::catch_up() { catch_up_to(clock_.now(), true); }

void Mixer::catch_up_before_line() { catch_up_to(clock_.current_line_start(), true); }

void Mixer::end_of_line() {
    if (!adpcm_.idle() || !mercury_.idle()) catch_up_to(clock_.now(), false);
}

void Mixer::catch_up_to(uint64_t t, bool complete_kept) {
    if (!rate_ || making_) return;
    const uint64_t owed = frames_at(t, rate_);
    if (owed > made_) {
        uint64_t n = owed - made_;
        made_ = owed;
        making_ = true;
        while (n > 0) {
            if (heard_ && kept_ == kBatchFrames) complete();
            const auto batch = uint32_t(std::min<uint64_t>(n, kBatchFrames - kept_));
            if (heard_) {
                make_shares(batch);
            } else {
                // Nothing to synthesise for no one; the rings still drain on time,
                // and the coupling stands settled at what the ADPCM holds.
                adpcm_.skip(batch);
                adpcm_coupling_.settle(adpcm_.output());
                mercury_.skip(batch);
            }
            n -= batch;
        }
        making_ = false;
    }
    if (complete_kept) complete();
}

void Mixer::make_shares(uint32_t n) {
    adpcm_share(adpcm_kept_.data() + 2 * kept_, n);
    StereoFrame* mercury = mercury_kept_.data() + kept_;
    std::fill_n(mercury, n, StereoFrame{});
    mercury_.generate(mercury, n);
    kept_ += n;
}

void Mixer::adpcm_share(int32_t* out, uint32_t n) {
    // Stopped with its ring empty, the chip holds one level; once the coupling has
    // settled at it nothing passes, and the frames take nothing from the chip.
    if (adpcm_.idle() && adpcm_coupling_.settled(adpcm_.output())) {
        adpcm_.skip(n);
        std::fill_n(out, 2 * n, 0);
        return;
    }
    StereoFrame* dac = adpcm_batch_.data();
    std::fill_n(dac, n, StereoFrame{});
    adpcm_.generate(dac, n);
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = adpcm_coupling_.pass(0, dac[i].left);
        out[2 * i + 1] = adpcm_coupling_.pass(1, dac[i].right);
    }
}

void Mixer::complete() {
    if (kept_ == 0) return;
    const uint32_t n = kept_;
    kept_ = 0;
    StereoFrame* out = batch_.data();
    opm_.generate(out, n);
    const int32_t* adpcm = adpcm_kept_.data();
    const StereoFrame* mercury = mercury_kept_.data();
    for (uint32_t i = 0; i < n; ++i) {
        out[i].left = add_saturated(add_saturated(out[i].left, adpcm[2 * i]), mercury[i].left);
        out[i].right = add_saturated(add_saturated(out[i].right, adpcm[2 * i + 1]), mercury[i].right);
    }
    // Stopped, the frames are the sound of time no one hears. A full ring refuses
    // what does not fit and counts it: the host's pacing holds the machine back.
    if (playing()) ring_->push(&out->left, n);
}

}  // namespace mivoda
