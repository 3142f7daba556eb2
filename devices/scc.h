// Z8530 SCC (E98000): the part the mouse uses. Channel B carries the mouse: the
// guest raises RTS, the mouse answers with a three-byte packet (status, X, Y) that
// the guest reads from the data port, usually under interrupt level 5. Channel A
// (RS-232C) only reaches the shared registers WR2 and WR9; no serial data moves.
// The packet is built from the host pointer while Mouse Mode captures it.
#pragma once

#include <array>
#include <cstdint>

#include "core/cpu_context.h"

namespace mivoda {

class HostMouse;
class Irq;
struct Settings;

class Scc {
public:
    static constexpr int kIrqLevel = 5;

    // Bus addresses (odd bytes; E98008-E99FFF read 0).
    static constexpr uint32_t kChannelBCommand = 0xE98001;
    static constexpr uint32_t kChannelBData = 0xE98003;
    static constexpr uint32_t kChannelACommand = 0xE98005;
    static constexpr uint32_t kChannelAData = 0xE98007;

    // Register bits the mouse protocol uses.
    static constexpr uint8_t kWr1RxIntMask = 0x18;      // receive interrupt mode
    static constexpr uint8_t kWr1RxIntAllChars = 0x10;  // on every received character
    static constexpr uint8_t kWr3RxEnable = 0x01;
    static constexpr uint8_t kWr5Rts = 0x02;
    static constexpr uint8_t kWr9StatusHigh = 0x10;
    static constexpr uint8_t kWr9Mie = 0x08;  // master interrupt enable
    static constexpr uint8_t kWr9Nv = 0x02;   // no vector
    static constexpr uint8_t kWr9Vis = 0x01;  // vector includes status
    static constexpr uint8_t kRr0RxAvailable = 0x01;
    static constexpr uint8_t kRr0TxEmpty = 0x04;
    static constexpr uint8_t kRr3ChannelBRxPending = 0x04;

    // Mouse packet status bits: buttons, and the overflow of each axis.
    static constexpr uint8_t kMouseLeft = 0x01;
    static constexpr uint8_t kMouseRight = 0x02;
    static constexpr uint8_t kMouseXOverflow = 0x10;
    static constexpr uint8_t kMouseXUnderflow = 0x20;
    static constexpr uint8_t kMouseYOverflow = 0x40;
    static constexpr uint8_t kMouseYUnderflow = 0x80;

    // `irq` takes the level-5 requests; `settings` gives MouseSpeed; `mouse` is the
    // host pointer (captured, hidden and re-centred while Mouse Mode is on).
    Scc(Irq& irq, const Settings& settings, HostMouse& mouse);

    // Clears the register pointers, the vector copy, the packet and the latest sample;
    // the write registers keep their values.
    void reset();

    // Page handlers for E98000-E99FFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Raises level 5 while packet bytes wait, the receive interrupt is on for every
    // character and WR9 enables interrupts. Called every (VTotal / 8) + 1 scanlines.
    void poll();

    // The level-5 acknowledge routine: the vector by WR2 and WR9, or -1 (autovector).
    int irq_ack(int level);
    IrqAck ack_routine() { return IrqAck{&Scc::ack_fn, this}; }

    // Mouse Mode: while on, packets carry the host pointer's movement; while off they
    // are all zero. Turning it on or off captures or frees the host pointer.
    void mouse_capture(bool on);
    bool mouse_captured() const { return captured_; }

    // Channel B's write registers WR0-WR15 as written; WR2 and WR9 are shared with
    // channel A.
    std::array<uint8_t, 16> wr{};

    // Save state: the registers, the register pointers and the packet on its way.
    // Mouse Mode and the pointer's carried fractions belong to the host's pointer.
    template <class S>
    void serialize(S& s) {
        s.io(wr);
        s.io(vector_base_);
        s.io(channel_a_);
        s.io(channel_b_);
        s.io(packet_);
        s.io(packet_waiting_, uint8_t(packet_.size()));
        s.io(sample_);
    }

private:
    struct Channel {
        uint8_t pointer = 0;       // register the next command-port write goes to
        bool pointer_set = false;  // a register was selected
        void clear() {
            pointer = 0;
            pointer_set = false;
        }
        template <class S>
        void serialize(S& s) {
            s.io(pointer, uint8_t(15));
            s.io(pointer_set);
        }
    };

    static int ack_fn(void* self, int level) { return static_cast<Scc*>(self)->irq_ack(level); }
    void write_channel_b(uint8_t value);
    void write_channel_a(uint8_t value);
    // The sample a packet is built from: the host pointer's movement since the last
    // sample, scaled by MouseSpeed tenths, the fractions carried to the next one.
    void take_mouse_sample();
    // One axis: movement times speed plus the carried fraction, in whole counts,
    // clamped to a signed byte with its overflow bits.
    static uint8_t scale_axis(int64_t movement, int32_t speed, int32_t& remainder, uint8_t& status, uint8_t overflow,
                              uint8_t underflow);

    Irq& irq_;
    const Settings& settings_;
    HostMouse& mouse_;

    uint8_t vector_base_ = 0;  // the copy of WR2 the acknowledge uses
    Channel channel_a_, channel_b_;
    std::array<uint8_t, 3> packet_{};
    uint8_t packet_waiting_ = 0;  // packet bytes still to be read (0-3)

    bool captured_ = false;
    int32_t remainder_x_ = 0, remainder_y_ = 0;
    std::array<uint8_t, 3> sample_{};  // the latest sample: status, X, Y
};

}  // namespace mivoda
