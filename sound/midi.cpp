#include "sound/midi.h"

#include "core/bus.h"
#include "core/settings.h"
#include "core/host.h"
#include "core/irq.h"
#include "sound/tonemap.h"

namespace mivoda {

namespace {

// MIDI status bytes the builder tells apart.
constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kTimeCode = 0xF1;
constexpr uint8_t kSongPosition = 0xF2;
constexpr uint8_t kSongSelect = 0xF3;
constexpr uint8_t kTuneRequest = 0xF6;
constexpr uint8_t kEndOfExclusive = 0xF7;
constexpr uint8_t kFirstRealTime = 0xF8;
// After F1, these second bytes (the universal system exclusive IDs) make the rest
// a system exclusive message.
constexpr uint8_t kUniversalNonRealTime = 0x7E;
constexpr uint8_t kUniversalRealTime = 0x7F;

// Module reset messages, each sent as one long message.
constexpr uint8_t kGmReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr uint8_t kXgReset[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
// LA modules: three active-sensing bytes, then all notes off (Bn 7B 00) on every channel.
constexpr auto kLaReset = [] {
    std::array<uint8_t, 3 + 16 * 3> m{};
    m[0] = m[1] = m[2] = 0xFE;
    for (int n = 0; n < 16; ++n) {
        m[size_t(3 + 3 * n)] = uint8_t(0xB0 | n);
        m[size_t(4 + 3 * n)] = 0x7B;
        m[size_t(5 + 3 * n)] = 0x00;
    }
    return m;
}();

}  // namespace

Midi::Midi(Irq& irq, const Settings& settings, HostMidi& host, const ToneMap& tone_map, uint8_t& bus_status)
    : irq_(irq), settings_(settings), host_(host), tone_map_(tone_map), bus_status_(bus_status) {}

void Midi::reset() {
    update_module_type();
    group_ = 0;
    vector_base_ = 0;
    enable_ = 0;
    source_ = 0;
    mode_ = 0;
    kind_ = Kind::None;
    length_ = 0;
    running_status_ = 0x80;
    open_host();
}

void Midi::open_host() {
    if (host_open_ || !fitted_) return;
    host_open_ = host_.midi_open();
}

void Midi::close() {
    send_module_reset();
    if (host_open_) host_.midi_close();
    host_open_ = false;
}

void Midi::update_module_type() {
    static constexpr MidiModule kByType[] = {MidiModule::La, MidiModule::Gm, MidiModule::Gs, MidiModule::Xg};
    const int32_t type = settings_.MIDI_Type;
    module_ = settings_.MIDI_SW && type >= 0 && type <= 3 ? kByType[type] : MidiModule::None;
}

void Midi::send_module_reset() {
    if (!host_open_) return;
    switch (module_) {
    case MidiModule::La: host_.midi_long(kLaReset.data(), kLaReset.size()); break;
    case MidiModule::Gm: host_.midi_long(kGmReset, sizeof kGmReset); break;
    case MidiModule::Gs: host_.midi_long(kGsReset, sizeof kGsReset); break;
    case MidiModule::Xg: host_.midi_long(kXgReset, sizeof kXgReset); break;
    case MidiModule::None: break;
    }
}

// ---- registers ----

uint8_t Midi::read(uint32_t address) {
    address &= 0xFFFFFF;
    if (!fitted_ || address < kFirstAddress || address > kLastAddress) {
        bus_status_ = kBusReadFault;
        return 0;
    }
    switch (address) {
    case kR00: {
        const uint8_t vector = uint8_t(source_ | vector_base_);
        source_ = kSourceNone;
        return vector;
    }
    case kR04:
        if (group_ != kGroupTransmit) return 0;
        return transmit_count_ < kTransmitBuffer ? kTsrReady : kTsrFull;
    default: return 0;  // the other registers, and the even addresses between them
    }
}

void Midi::write(uint32_t address, uint8_t value) {
    address &= 0xFFFFFF;
    if (!fitted_ || address < kFirstAddress || address > kLastAddress) {
        bus_status_ = kBusWriteFault;
        return;
    }
    switch (address) {
    case kR01:
        // The reset comes first, so "reset and select group n" ends in group n.
        if (value & kRgrReset) reset();
        group_ = value & kRgrGroupMask;
        break;
    case kR04:
        if (group_ == kGroupControl) vector_base_ = value & kVectorBaseMask;
        if (group_ == kGroupTimer) general_.value = uint16_t((general_.value & 0x3F00) | value);
        break;
    case kR05:
        if (group_ == kGroupControl) mode_ = value;
        if (group_ == kGroupTimer) {
            general_.value = uint16_t(((value & kTimerHighMask) << 8) | (general_.value & 0xFF));
            if (value & kTimerReload) general_.countdown = general_.value * kTimerUnit;
        }
        break;
    case kR06:
        if (group_ == kGroupControl) enable_ = value;
        if (group_ == kGroupTransmit) transmit(value);
        if (group_ == kGroupTimer) clock_.value = uint16_t((clock_.value & 0x3F00) | value);
        break;
    case kR07:
        if (group_ == kGroupTimer) {
            clock_.value = uint16_t(((value & kTimerHighMask) << 8) | (clock_.value & 0xFF));
            if (value & kTimerReload) clock_.countdown = clock_.value * kTimerUnit;
        }
        break;
    default: break;  // R00, R02, R03 and the even addresses ignore writes
    }
}

// ---- time ----

bool Midi::Timer::expired(uint32_t t) {
    if (value == 0) return false;
    countdown -= t;
    if (countdown >= 0) return false;
    // As many whole periods as bring it back to zero or above.
    const int64_t period = value * kTimerUnit;
    countdown += period * ((-countdown + period - 1) / period);
    return true;
}

void Midi::tick_events(uint32_t t) {
    // One byte leaves the transmit buffer per slot.
    if (transmit_countdown_ < 0) {
        transmit_countdown_ += kByteSlot;
        if (transmit_count_ != 0) {
            --transmit_count_;
            if (transmit_count_ < kTransmitBuffer && (enable_ & kIerTransmitReady)) interrupt(kSourceTransmitReady);
        }
    }
    if (clock_.expired(t) && !(mode_ & kImrClockTimerOff) && (enable_ & kIerClockTimer)) interrupt(kSourceClockTimer);
    if (general_.expired(t) && (enable_ & kIerGeneralTimer)) interrupt(kSourceGeneralTimer);
}

void Midi::interrupt(uint8_t source) {
    source_ = source;
    irq_.raise(kIrqLevel, ack_routine());
}

int Midi::ack(int level) {
    irq_.clear(level);
    return source_ | vector_base_;
}

// ---- message builder ----

void Midi::transmit(uint8_t byte) {
    if (transmit_count_ == 0) transmit_countdown_ = kByteSlot;
    ++transmit_count_;
    if (host_open_) build(byte);
}

void Midi::start_message(uint8_t status) {
    length_ = 0;
    if (status < kSysEx) {
        // Channel messages set the running status, program change and channel
        // pressure included, so data after them repeats them as MIDI does.
        running_status_ = status;
        const uint8_t type = status & 0xF0;
        kind_ = type == kProgramChange || type == 0xD0 ? Kind::Short2 : Kind::Short3;
        return;
    }
    switch (status) {
    case kSysEx: kind_ = Kind::SysEx; break;
    case kTimeCode: kind_ = Kind::F1Pending; break;
    case kSongPosition:
        kind_ = Kind::Common;
        common_length_ = 3;
        break;
    case kSongSelect:
        kind_ = Kind::Common;
        common_length_ = 2;
        break;
    case kTuneRequest:
        kind_ = Kind::Common;
        common_length_ = 1;
        break;
    default:
        kind_ = Kind::None;  // F4, F5 and a stray F7: nothing starts
        break;
    }
}

void Midi::build(uint8_t byte) {
    // Real-time bytes (F8-FF, the undefined F9 and FD too) may come between the
    // bytes of any message and leave it alone.
    if (byte >= kFirstRealTime) return;

    const bool in_exclusive = kind_ == Kind::SysEx || kind_ == Kind::SysExDiscard;
    if ((byte & kStatusBit) && !(byte == kEndOfExclusive && in_exclusive)) {
        start_message(byte);
        if (kind_ == Kind::None) return;
    } else if (kind_ == Kind::SysExDiscard) {
        if (byte == kEndOfExclusive) kind_ = Kind::None;
        return;
    } else if (kind_ == Kind::None) {
        // Data with no message in progress continues the running status.
        start_message(running_status_);
        message_[length_++] = running_status_;
    }

    message_[length_++] = byte;
    switch (kind_) {
    case Kind::Short2:
    case Kind::Short3:
        if (length_ == (kind_ == Kind::Short2 ? 2u : 3u)) {
            send_short();
            kind_ = Kind::None;
        }
        break;
    case Kind::SysEx:
        if (length_ == kMessageMax) {
            // Too long to send: the rest goes unheard up to its end.
            kind_ = byte == kEndOfExclusive ? Kind::None : Kind::SysExDiscard;
        } else if (byte == kEndOfExclusive) {
            host_.midi_long(message_.data(), length_);
            kind_ = Kind::None;
        }
        break;
    case Kind::F1Pending:
        if (length_ == 2)
            kind_ = byte == kUniversalNonRealTime || byte == kUniversalRealTime ? Kind::SysEx : Kind::None;
        break;
    case Kind::Common:
        if (length_ == common_length_) kind_ = Kind::None;
        break;
    case Kind::None:
    case Kind::SysExDiscard: break;
    }
}

void Midi::after_load() {
    bool broken = false;
    switch (kind_) {
    case Kind::Short2:
    case Kind::F1Pending: broken = length_ >= 2; break;
    case Kind::Short3: broken = length_ >= 3; break;
    case Kind::SysEx: broken = length_ >= kMessageMax; break;
    case Kind::Common: broken = common_length_ == 0 || length_ >= common_length_; break;
    case Kind::None:
    case Kind::SysExDiscard: break;
    }
    if (broken) {
        kind_ = Kind::None;
        length_ = 0;
    }
}

void Midi::send_short() {
    uint8_t data1 = message_[1];
    const uint8_t status = message_[0];
    if ((status & 0xF0) == kProgramChange && tone_map_.active()) data1 = tone_map_.map(status & 0x0F, data1);
    uint32_t message = uint32_t(status) | uint32_t(data1) << 8;
    if (length_ == 3) message |= uint32_t(message_[2]) << 16;
    host_.midi_short(message);
}

}  // namespace mivoda
