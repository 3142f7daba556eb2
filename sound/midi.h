// The MIDI board (page EAE000): a YM3802 MIDI controller at EAFA01-EAFA0F, as far
// as the guest's MIDI drivers use it: the register groups, the transmit data
// register with a buffer count drained at the MIDI byte rate, the general and
// MIDI-clock timers, and the board's interrupt on level 4 with its own vector.
// Reception is not modelled.
//
// Every transmitted byte goes at once to a message builder that hands complete
// messages to the host MIDI output, program changes first translated by the tone
// map when mapping is on. Without the board (MIDI_SW off at start-up) every access
// to it is a bus error, so the guest finds no board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cpu_context.h"

namespace mivoda {

class Irq;
class HostMidi;
class ToneMap;
struct Settings;

// The module family whose reset message the board sends (MIDI_Type).
enum class MidiModule : uint8_t { None, La, Gm, Gs, Xg };

class Midi {
public:
    static constexpr int kIrqLevel = 4;

    // Registers by bus address. R04-R07 are the group-dependent ones: R54 and R84
    // share R04's address, R85 R05's, R56 and R86 R06's, R87 R07's.
    static constexpr uint32_t kFirstAddress = 0xEAFA01;
    static constexpr uint32_t kLastAddress = 0xEAFA0F;
    static constexpr uint32_t kR00 = 0xEAFA01;  // IVR: interrupt vector (read)
    static constexpr uint32_t kR01 = 0xEAFA03;  // RGR: register group, bit 7 resets
    static constexpr uint32_t kR02 = 0xEAFA05;  // ISR
    static constexpr uint32_t kR03 = 0xEAFA07;  // ICR
    static constexpr uint32_t kR04 = 0xEAFA09;  // IOR (vector base) / R54 TSR / R84 GTR low
    static constexpr uint32_t kR05 = 0xEAFA0B;  // IMR (interrupt mode) / R85 GTR high
    static constexpr uint32_t kR06 = 0xEAFA0D;  // IER (interrupt enable) / R56 TDR / R86 MTR low
    static constexpr uint32_t kR07 = 0xEAFA0F;  // R87 MTR high

    // Register groups (RGR bits 0-3).
    static constexpr uint8_t kGroupControl = 0;
    static constexpr uint8_t kGroupTransmit = 5;
    static constexpr uint8_t kGroupTimer = 8;
    static constexpr uint8_t kRgrGroupMask = 0x0F;
    static constexpr uint8_t kRgrReset = 0x80;

    // Interrupt source codes, ORed with the vector base to form the vector.
    static constexpr uint8_t kSourceNone = 0x10;
    static constexpr uint8_t kSourceTransmitReady = 0x0C;
    static constexpr uint8_t kSourceClockTimer = 0x02;
    static constexpr uint8_t kSourceGeneralTimer = 0x0E;
    static constexpr uint8_t kVectorBaseMask = 0xE0;

    // IER bits; IMR bit 7 holds the MIDI-clock timer's interrupt back.
    static constexpr uint8_t kIerTransmitReady = 0x40;
    static constexpr uint8_t kIerClockTimer = 0x02;
    static constexpr uint8_t kIerGeneralTimer = 0x80;
    static constexpr uint8_t kImrClockTimerOff = 0x80;

    // R54 (TSR): ready while the transmit buffer holds fewer than kTransmitBuffer.
    static constexpr uint8_t kTsrReady = 0xC0;
    static constexpr uint8_t kTsrFull = 0x01;
    static constexpr uint32_t kTransmitBuffer = 256;

    // Time per byte at 31250 baud (10 bits), and per timer count, in 100 ns units.
    static constexpr int64_t kByteSlot = 3200;
    static constexpr int64_t kTimerUnit = 80;
    // Timer high registers: bits 0-5 of the value; bit 7 reloads the countdown.
    static constexpr uint8_t kTimerHighMask = 0x3F;
    static constexpr uint8_t kTimerReload = 0x80;

    // The builder's buffer: a system exclusive message must fit with its F7.
    static constexpr size_t kMessageMax = 1024;

    Midi(Irq& irq, const Settings& settings, HostMidi& host, const ToneMap& tone_map, uint8_t& bus_status);

    // Whether the board is fitted; the machine latches MIDI_SW here at start-up.
    void set_fitted(bool fitted) { fitted_ = fitted; }
    bool fitted() const { return fitted_; }

    // Board reset (machine reset, start-up, RGR bit 7): the register group, vector
    // base, interrupt enable, mode and source (0 until the next interrupt or R00
    // read) and the message builder start over, the module family follows the
    // settings; the timers and the transmit count run on. The host output is
    // opened if it is not yet.
    void reset();

    // Page handlers for EAE000-EAFFFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Advances the transmit pacing and both timers by `t` (100 ns units), once per
    // scanline; nothing happens without the board.
    void tick(uint32_t t) {
        if (!fitted_) return;
        transmit_countdown_ -= t;
        if (transmit_countdown_ < 0 || clock_.value != 0 || general_.value != 0) tick_events(t);
    }

    // The level-4 acknowledge routine: clears the level, answers source | base.
    int ack(int level);
    IrqAck ack_routine() { return IrqAck{&Midi::ack_fn, this}; }

    // Opens the host output once (only with the board fitted); a failure leaves the
    // board without one, its messages dropped.
    void open_host();
    bool host_open() const { return host_open_; }
    // Sends the module reset message, then closes the host output (at exit).
    void close();
    // Recomputes the module family from MIDI_SW and MIDI_Type.
    void update_module_type();
    MidiModule module() const { return module_; }
    // The reset message of the module family, as one long message.
    void send_module_reset();

    uint32_t transmit_count() const { return transmit_count_; }

    // Save state: the registers, the transmit pacing, both timers and the message
    // being built. Whether the board is fitted, the host output and the module
    // family follow the settings of this run.
    static constexpr int64_t kStateCountdownLimit = int64_t(1) << 40;
    template <class S>
    void serialize(S& s) {
        s.io(group_, kRgrGroupMask);
        s.io(vector_base_);
        s.io(source_);
        s.io(enable_);
        s.io(mode_);
        s.io(transmit_count_);
        s.io_range(transmit_countdown_, -kStateCountdownLimit, kStateCountdownLimit);
        s.io(general_);
        s.io(clock_);
        s.io(kind_, Kind::Common);
        s.io(running_status_);
        s.io(common_length_, size_t(3));
        s.io(length_, kMessageMax);
        s.io(message_);
    }
    // A message cut short where its kind could never have left it starts over.
    void after_load();

private:
    // The end of a transmit slot and the timers of a tick.
    void tick_events(uint32_t t);

    // What the builder is collecting.
    enum class Kind : uint8_t {
        None,
        Short2,        // program change, channel pressure
        Short3,        // the other channel messages
        SysEx,         // F0 (or F1 7E/7F) up to F7
        SysExDiscard,  // a system exclusive message too long to send: up to the next status
        F1Pending,     // F1: its next byte decides
        Common,        // F2, F3, F6: counted and dropped
    };

    struct Timer {
        uint16_t value = 0;  // 14 bits; 0 stops the timer
        int64_t countdown = 0;
        // Counts `t` down; true when the period ran out (once per call at most).
        bool expired(uint32_t t);
        template <class S>
        void serialize(S& s) {
            s.io(value, uint16_t(0x3FFF));
            s.io_range(countdown, -kStateCountdownLimit, kStateCountdownLimit);
        }
    };

    static int ack_fn(void* self, int level) { return static_cast<Midi*>(self)->ack(level); }

    void transmit(uint8_t byte);
    void build(uint8_t byte);
    void start_message(uint8_t status);
    void interrupt(uint8_t source);
    void send_short();

    Irq& irq_;
    const Settings& settings_;
    HostMidi& host_;
    const ToneMap& tone_map_;
    uint8_t& bus_status_;

    bool fitted_ = false;
    bool host_open_ = false;
    MidiModule module_ = MidiModule::None;

    uint8_t group_ = 0;
    uint8_t vector_base_ = 0;
    uint8_t source_ = kSourceNone;
    uint8_t enable_ = 0;
    uint8_t mode_ = 0;
    uint32_t transmit_count_ = 0;
    int64_t transmit_countdown_ = 0;
    Timer general_;
    Timer clock_;

    Kind kind_ = Kind::None;
    uint8_t running_status_ = 0x80;
    size_t common_length_ = 0;
    size_t length_ = 0;
    std::array<uint8_t, kMessageMax> message_{};
};

}  // namespace mivoda
