#include "sound/adpcm.h"

#include <cmath>

namespace mivoda {

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // device time: 100 ns units
// Step index change by the nibble's magnitude bits.
constexpr std::array<int, 8> kIndexAdjust = {-1, -1, -1, -1, 2, 4, 6, 8};
// One volume step is a quarter of an octave (the fourth root of two).
constexpr double kVolumeStep = 1.189207115;

Adpcm::DecodeTable build_decode_table() {
    Adpcm::DecodeTable table{};
    for (int i = 0; i <= Adpcm::kStepIndexMax; ++i) {
        const double step = std::floor(16.0 * std::pow(1.1, i));
        for (int n = 0; n < 16; ++n) {
            const double scale = ((n & 4) ? 1.0 : 0.0) + ((n & 2) ? 0.5 : 0.0) + ((n & 1) ? 0.25 : 0.0) + 0.125;
            const auto magnitude = int16_t(step * scale);  // truncated
            table[size_t(i)][size_t(n)] = int16_t((n & 8) ? -magnitude : magnitude);
        }
    }
    return table;
}

}  // namespace

const Adpcm::DecodeTable& Adpcm::decode_table() {
    static const DecodeTable table = build_decode_table();
    return table;
}

Adpcm::Adpcm() {
    ring_.assign(kRingSize, StereoFrame{});
    resample_step_ = uint64_t(rate12_) << 12;
    resample_target_ = (uint64_t(output_rate_) << 12) * 12;
}

void Adpcm::reset(uint32_t output_rate) {
    output_rate_ = output_rate;
    resample_target_ = (uint64_t(output_rate_) << 12) * 12;
    write_index_ = 0;
    read_index_ = 0;
    predictor_ = 0;
    step_index_ = 0;
    current_ = StereoFrame{};
    playing_ = false;
    pacing_acc_ = 0;
    buffered_estimate_ = 0;
    update_rate();
}

unsigned Adpcm::rate_select() const {
    return (clock_line() ? 4u : 0u) | ((unsigned(control_line()) >> kPortCDividerShift) & kPortCDividerMask);
}

void Adpcm::update_rate() {
    rate12_ = kRate12[rate_select()];
    resample_acc_ = 0;
    resample_step_ = uint64_t(rate12_) << 12;
}

void Adpcm::after_load() {
    rate12_ = kRate12[rate_select()];
    resample_step_ = uint64_t(rate12_) << 12;
}

void Adpcm::set_volume(int volume) {
    if (volume <= 0) {
        volume_ = 0.0;
        return;
    }
    if (volume > kVolumeMax) volume = kVolumeMax;
    volume_ = 16.0 / std::pow(kVolumeStep, double(kVolumeMax - volume));
}

uint8_t Adpcm::read(uint32_t address) {
    if ((address & 0xFFFFFF) == kRegCommand) return playing_ ? kStatusPlaying : kStatusIdle;
    return 0;
}

void Adpcm::write(uint32_t address, uint8_t value) {
    switch (address & 0xFFFFFF) {
    case kRegCommand:
        sync_line();
        if (value & kCmdStop) {
            // What the ring already holds still plays out.
            playing_ = false;
        } else if ((value & kCmdStart) && !playing_) {
            predictor_ = 0;
            step_index_ = 0;
            current_ = StereoFrame{};
            playing_ = true;
        }
        break;
    case kRegData:
        decode(value & 0x0F);
        decode(value >> 4);
        break;
    default: break;
    }
}

void Adpcm::decode(uint8_t nibble) {
    predictor_ += decode_table()[size_t(step_index_)][nibble];
    if (predictor_ < kPredictorMin) predictor_ = kPredictorMin;
    if (predictor_ > kPredictorMax) predictor_ = kPredictorMax;
    step_index_ += kIndexAdjust[nibble & 7];
    if (step_index_ < 0) step_index_ = 0;
    if (step_index_ > kStepIndexMax) step_index_ = kStepIndexMax;
    push();
}

// Holds the new sample for as many output frames as it lasts. The port C bits are
// applied here, as the sample is decoded.
void Adpcm::push() {
    const uint8_t port_c = control_line();
    const auto sample = int16_t(double(predictor_) * volume_);  // truncated; |sample| <= 32768
    const int16_t left = (port_c & kPortCLeftOff) ? int16_t(0) : sample;
    const int16_t right = (port_c & kPortCRightOff) ? int16_t(0) : sample;
    while (resample_acc_ < resample_target_) {
        if (playing_) {
            ring_[write_index_] = StereoFrame{left, right};
            if (++write_index_ == kRingSize) write_index_ = 0;
        }
        resample_acc_ += resample_step_;
    }
    resample_acc_ -= resample_target_;
}

void Adpcm::pace(uint32_t t) {
    pacing_acc_ += uint64_t(rate12_ / 24) * t;
    // Half the sample rate in bytes; a slot is passed over while the ring last held
    // more than the frames it would have brought.
    const int64_t margin = int64_t(uint64_t(output_rate_) * 4800 / rate12_);
    while (pacing_acc_ >= kUnitsPerSecond) {
        buffered_estimate_ -= margin;
        if (buffered_estimate_ <= 0) {
            buffered_estimate_ = 0;
            request_line();
        }
        pacing_acc_ -= kUnitsPerSecond;
    }
}

void Adpcm::next_frame() {
    if (read_index_ == write_index_) {
        // Dry: ask for a byte now.
        if (playing_) dry_line();
        if (read_index_ == write_index_) return;  // still dry: the last pair holds
    }
    current_ = ring_[read_index_];
    if (++read_index_ == kRingSize) read_index_ = 0;
}

void Adpcm::generate(StereoFrame* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        next_frame();
        out[i].left = add_saturated(out[i].left, current_.left);
        out[i].right = add_saturated(out[i].right, current_.right);
    }
    buffered_estimate_ = buffered();
}

void Adpcm::skip_frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) next_frame();
    buffered_estimate_ = buffered();
}

uint32_t Adpcm::buffered() const {
    return write_index_ >= read_index_ ? write_index_ - read_index_ : write_index_ + kRingSize - read_index_;
}

}  // namespace mivoda
