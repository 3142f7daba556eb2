#include "sound/mercury.h"

#include <cmath>

#include "core/bus.h"

namespace mivoda {

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // device time: 100 ns units
// The registers sit in the first 256 bytes of the page; the rest is unassigned.
constexpr uint32_t kRegisterBlock = 0xECC000;
constexpr uint32_t kRegisterBlockMask = ~uint32_t(0xFF);
// Transfers per board sample: the left word and the right word.
constexpr int32_t kUnitsPerSample = 2;
// One volume step is a quarter of an octave; volume 0 all but silences the board.
constexpr double kVolumeStep = 1.189207115;
constexpr double kMutedDivisor = 65536.0;

// Folds the mirror at +0x80 onto the first address; anything outside the
// registers' block maps to an address no register has.
uint32_t register_address(uint32_t address) {
    address &= 0xFFFFFF;
    if ((address & kRegisterBlockMask) != kRegisterBlock) return 0;
    return address & ~Mercury::kMirror;
}

}  // namespace

Mercury::Mercury(uint8_t& bus_status) : bus_status_(bus_status) {
    ring_left_.assign(kRingSize, 0);
    ring_right_.assign(kRingSize, 0);
}

void Mercury::reset(uint32_t output_rate) {
    output_rate_ = output_rate;
    std::fill(ring_left_.begin(), ring_left_.end(), int16_t(0));
    std::fill(ring_right_.begin(), ring_right_.end(), int16_t(0));
    left_word_ = 0;
    right_word_ = 0;
    mode_ = 0;
    toggle_ = 0;
    pacing_acc_ = 0;
    current_ = StereoFrame{};
    set_rate();
}

void Mercury::after_load() {
    board_rate_ = kBaseRates[(mode_ & kModeBaseRate) >> kModeBaseRateShift];
    if (mode_ & kModeDouble) board_rate_ *= 2;
}

void Mercury::set_rate() {
    board_rate_ = kBaseRates[(mode_ & kModeBaseRate) >> kModeBaseRateShift];
    if (mode_ & kModeDouble) board_rate_ *= 2;
    resample_acc_ = 0;
    read_index_ = 0;
    write_index_ = 0;
}

void Mercury::set_volume(int volume) {
    if (volume <= 0) {
        divisor_ = kMutedDivisor;
        return;
    }
    if (volume > kVolumeMax) volume = kVolumeMax;
    divisor_ = std::pow(kVolumeStep, double(kVolumeMax - volume));
}

uint8_t Mercury::read(uint32_t address) {
    switch (register_address(address)) {
    case kRegDataHigh:
    case kRegDataLow:
    case kRegMode: return 0;
    case kRegToggle: {
        const uint8_t v = toggle_ ? kToggleRight : 0;
        toggle_ ^= 1;
        return v;
    }
    case kRegModeRead: return uint8_t(mode_ | kModeReadLow);
    default: bus_status_ = kBusReadFault; return 0;
    }
}

void Mercury::write(uint32_t address, uint8_t value) {
    const uint32_t a = register_address(address);
    if (a == kRegMode) {
        if (value != mode_) {
            sync_line();
            mode_ = value;
            set_rate();  // a new mode discards what the ring holds
        }
        return;
    }
    if (a != kRegDataHigh && a != kRegDataLow) return;
    const bool low = a == kRegDataLow;
    if (toggle_ == 0) {
        if (!(mode_ & kModeLeft)) value = 0;
        if (!low) {
            left_word_ = uint16_t((left_word_ & 0x00FF) | (value << 8));
        } else {
            left_word_ = uint16_t((left_word_ & 0xFF00) | value);
            toggle_ = 1;
        }
    } else {
        if (!(mode_ & kModeRight)) value = 0;
        if (!low) {
            right_word_ = uint16_t((right_word_ & 0x00FF) | (value << 8));
        } else {
            right_word_ = uint16_t((right_word_ & 0xFF00) | value);
            toggle_ = 0;
            push_pair();
        }
    }
}

// Holds the completed stereo sample for as many output frames as it lasts.
void Mercury::push_pair() {
    // Division truncates toward zero; the divisor is at least 1, so the result fits.
    const auto left = int16_t(double(int16_t(left_word_)) / divisor_);
    const auto right = int16_t(double(int16_t(right_word_)) / divisor_);
    if (idle() && resample_acc_ < output_rate_) filling_line();
    while (resample_acc_ < output_rate_) {
        ring_left_[write_index_] = left;
        ring_right_[write_index_] = right;
        if (++write_index_ == kRingSize) write_index_ = 0;
        resample_acc_ += board_rate_;
    }
    resample_acc_ -= output_rate_;
}

void Mercury::tick(uint32_t t) {
    pacing_acc_ += uint64_t(board_rate_) * t;
    // While channel 2 serves something else the board's samples move nothing; only
    // the pacing goes on, as the steps below would leave it.
    if (!channel_line()) {
        // A division only on the lines that reach a sample, not on every line.
        if (pacing_acc_ >= kUnitsPerSecond) pacing_acc_ %= kUnitsPerSecond;
        return;
    }
    while (pacing_acc_ >= kUnitsPerSecond) {
        request_line(kUnitsPerSample);
        pacing_acc_ -= kUnitsPerSecond;
    }
}

void Mercury::generate(StereoFrame* out, uint32_t n) {
    // An empty ring holding silence adds nothing (the board is rarely fitted).
    if (read_index_ == write_index_ && current_.left == 0 && current_.right == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
        if (read_index_ != write_index_) {
            current_ = StereoFrame{ring_left_[read_index_], ring_right_[read_index_]};
            if (++read_index_ == kRingSize) read_index_ = 0;
        }
        out[i].left = add_saturated(out[i].left, current_.left);
        out[i].right = add_saturated(out[i].right, current_.right);
    }
}

void Mercury::take(uint32_t n) {
    const uint32_t available = buffered();
    const uint32_t taken = n < available ? n : available;
    const uint32_t last = (read_index_ + taken - 1) % kRingSize;
    current_ = StereoFrame{ring_left_[last], ring_right_[last]};
    read_index_ = (read_index_ + taken) % kRingSize;
}

uint32_t Mercury::buffered() const {
    return write_index_ >= read_index_ ? write_index_ - read_index_ : write_index_ + kRingSize - read_index_;
}

}  // namespace mivoda
