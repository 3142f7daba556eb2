#include "devices/scc.h"

#include <algorithm>

#include "core/bus.h"
#include "core/settings.h"
#include "core/host.h"
#include "core/irq.h"

namespace mivoda {

namespace {

constexpr uint32_t kRegisterSpan = 8;  // E98000-E98007; the rest of the page is empty
constexpr uint8_t kRegisterMask = 0x0F;
constexpr uint8_t kChannelBCommandBits = 0xF0;  // a channel B pointer write with these set selects nothing

// MouseSpeed as the settings page offers it, in tenths.
constexpr int32_t kMouseSpeedMin = 1;
constexpr int32_t kMouseSpeedMax = 20;

// The vector with status: a channel B received character is status 2, placed in
// bits 6-4 (status high) or bits 3-1 (status low) of WR2.
constexpr uint8_t kStatusHighKeep = 0x8F;
constexpr uint8_t kStatusHighRxB = 0x20;
constexpr uint8_t kStatusLowKeep = 0xF1;
constexpr uint8_t kStatusLowRxB = 0x04;

enum Register : uint8_t { kWr0, kWr1, kWr2, kWr3, kWr5 = 5, kWr9 = 9 };

}  // namespace

Scc::Scc(Irq& irq, const Settings& settings, HostMouse& mouse) : irq_(irq), settings_(settings), mouse_(mouse) {}

void Scc::reset() {
    channel_a_.clear();
    channel_b_.clear();
    vector_base_ = 0;
    packet_waiting_ = 0;
    sample_.fill(0);
}

uint8_t Scc::read(uint32_t address) {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset >= kRegisterSpan) return 0;
    switch (offset) {
    case kChannelBCommand& Bus::kPageMask: {
        const uint8_t value = channel_b_.pointer == kWr0 && packet_waiting_ ? kRr0RxAvailable : 0;
        channel_b_.clear();
        return value;
    }
    case kChannelBData& Bus::kPageMask: {
        if (packet_waiting_ == 0) return 0;
        const uint8_t value = packet_[packet_.size() - packet_waiting_];
        --packet_waiting_;
        return value;
    }
    case kChannelACommand& Bus::kPageMask: {
        uint8_t value = 0;
        if (channel_a_.pointer == kWr0)
            value = kRr0TxEmpty;
        else if (channel_a_.pointer == kWr3 && packet_waiting_)
            value = kRr3ChannelBRxPending;
        channel_a_.clear();
        return value;
    }
    default: return 0;  // channel A data, and the even addresses
    }
}

void Scc::write(uint32_t address, uint8_t value) {
    const uint32_t offset = address & Bus::kPageMask;
    if (offset == (kChannelBCommand & Bus::kPageMask))
        write_channel_b(value);
    else if (offset == (kChannelACommand & Bus::kPageMask))
        write_channel_a(value);
    // Data ports: nothing is transmitted.
}

void Scc::write_channel_b(uint8_t value) {
    if (!channel_b_.pointer_set) {
        if (value & kChannelBCommandBits) {
            channel_b_.clear();
        } else {
            channel_b_.pointer = value & kRegisterMask;
            channel_b_.pointer_set = true;
        }
        return;
    }
    const uint8_t r = channel_b_.pointer;
    if (r == kWr5) {
        // The rising edge of RTS asks the mouse for a packet, unless one is still waiting.
        const bool rts_rises = !(wr[kWr5] & kWr5Rts) && (value & kWr5Rts);
        if (rts_rises && (wr[kWr3] & kWr3RxEnable) && packet_waiting_ == 0) {
            take_mouse_sample();
            packet_ = sample_;
            packet_waiting_ = uint8_t(packet_.size());
        }
    } else if (r == kWr2) {
        vector_base_ = value;
    }
    wr[r] = value;
    channel_b_.clear();
}

void Scc::write_channel_a(uint8_t value) {
    if (!channel_a_.pointer_set) {
        if ((value & kRegisterMask) == 0) {
            channel_a_.clear();
        } else {
            channel_a_.pointer = value & kRegisterMask;
            channel_a_.pointer_set = true;
        }
        return;
    }
    channel_a_.pointer_set = false;
    if (channel_a_.pointer == kWr2) {
        wr[kWr2] = value;
        vector_base_ = value;
    } else if (channel_a_.pointer == kWr9) {
        wr[kWr9] = value;
    }
}

void Scc::poll() {
    if (packet_waiting_ && (wr[kWr1] & kWr1RxIntMask) == kWr1RxIntAllChars && (wr[kWr9] & kWr9Mie))
        irq_.raise(kIrqLevel, ack_routine());
}

int Scc::irq_ack(int level) {
    irq_.clear(level);
    const uint8_t wr9 = wr[kWr9];
    if (level != kIrqLevel || (wr9 & kWr9Nv)) return -1;
    if (!(wr9 & kWr9Vis)) return vector_base_;
    if (wr9 & kWr9StatusHigh) return (vector_base_ & kStatusHighKeep) | kStatusHighRxB;
    return (vector_base_ & kStatusLowKeep) | kStatusLowRxB;
}

void Scc::mouse_capture(bool on) {
    if (on == captured_) return;
    captured_ = on;
    mouse_.mouse_capture(on);
}

uint8_t Scc::scale_axis(int64_t movement, int32_t speed, int32_t& remainder, uint8_t& status, uint8_t overflow,
                        uint8_t underflow) {
    // C++ division truncates toward zero and the remainder keeps the dividend's sign,
    // so a slow movement either way adds up the same.
    const int64_t scaled = remainder + int64_t(speed) * movement;
    remainder = int32_t(scaled % 10);
    const int64_t counts = scaled / 10;
    if (counts > 127) {
        status |= overflow;
        return 0x7F;
    }
    if (counts < -128) {
        status |= underflow;
        return 0x80;
    }
    return uint8_t(counts);
}

void Scc::take_mouse_sample() {
    if (!captured_) {
        sample_.fill(0);
        return;
    }
    int dx = 0, dy = 0, buttons = 0;
    mouse_.mouse_read(dx, dy, buttons);
    const int32_t speed = std::clamp(settings_.MouseSpeed, kMouseSpeedMin, kMouseSpeedMax);
    uint8_t status = uint8_t(buttons & (kMouseLeft | kMouseRight));
    const uint8_t x = scale_axis(dx, speed, remainder_x_, status, kMouseXOverflow, kMouseXUnderflow);
    const uint8_t y = scale_axis(dy, speed, remainder_y_, status, kMouseYOverflow, kMouseYUnderflow);
    sample_ = {status, x, y};
}

}  // namespace mivoda
