/*
 * Connects to the ALSA sequencer through RtMidi and passes MIDI messages to one output port. out_
 * is set only while a port is open and steers the other methods: send drops messages without it,
 * and ports then borrows a temporary client. RtMidi's error callback sets error_, so a method
 * clears the flag before the calls it wants to judge. Both open and close run silence while out_
 * is set.
 */
#include "frontend/midi/rtmidi_output.h"

#include <rtmidi/RtMidi.h>

#include <system_error>

namespace mivoda {

namespace {

constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kSustainPedal = 0x40;
constexpr uint8_t kAllNotesOff = 0x7B;
constexpr int kMidiChannels = 16;

// RtMidi reports failures here instead of printing them; the caller looks at the
// flag after each call.
void note_error(RtMidiError::Type, const std::string&, void* self) { *static_cast<bool*>(self) = true; }

}  // namespace

RtMidiOutput::RtMidiOutput(std::filesystem::path sequencer_device) : sequencer_device_(std::move(sequencer_device)) {}

RtMidiOutput::~RtMidiOutput() { close(); }

bool RtMidiOutput::sequencer_present() const {
    std::error_code ec;
    return std::filesystem::exists(sequencer_device_, ec);
}

std::unique_ptr<RtMidiOut> RtMidiOutput::new_client() {
    // Without the device ALSA would only print its complaint and fail.
    if (!sequencer_present()) return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        // RtMidi can fall back to another API when the requested one is not built in, and such a
        // client would not reach the sequencer.
        if (out->getCurrentApi() != RtMidi::LINUX_ALSA) return nullptr;
        // The callback keeps the address of error_, which stays valid because this object can be
        // neither copied nor moved. Errors during construction come before it is set and arrive as
        // exceptions.
        out->setErrorCallback(&note_error, &error_);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;  // the sequencer refused a new client
    }
}

std::vector<std::string> RtMidiOutput::ports() {
    std::vector<std::string> names;
    std::unique_ptr<RtMidiOut> temporary;
    RtMidiOut* client = out_.get();
    if (!client) {
        temporary = new_client();
        client = temporary.get();
    }
    if (!client) return names;
    error_ = false;
    const unsigned count = client->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = client->getPortName(i);
        if (!error_ && !name.empty()) names.push_back(std::move(name));
        // Cleared after each port, so one unreadable name does not hide the ports that follow.
        error_ = false;
    }
    return names;
}

bool RtMidiOutput::choose_port(std::string_view name) {
    chosen_ = std::string(name);
    bool found = name.empty();
    if (!found) {
        for (const std::string& p : ports()) found = found || p == name;
    }
    // open returns at once while out_ is set, so moving to the new port takes a close first. With
    // an unknown name the open output stays where it is.
    if (found && out_) {
        close();
        open();
    }
    return found;
}

bool RtMidiOutput::open() {
    if (out_) return true;
    std::unique_ptr<RtMidiOut> out = new_client();
    if (!out) return false;
    error_ = false;
    const unsigned count = out->getPortCount();
    // The chosen port if it is there, else the first one.
    unsigned index = count;
    // index keeps the value count while nothing matches. If two ports share the chosen name, the
    // last one wins.
    for (unsigned i = 0; i < count && !chosen_.empty(); ++i)
        if (out->getPortName(i) == chosen_) index = i;
    if (index == count && count > 0) index = 0;
    // Failures while scanning the names do not count; from here on the flag tells whether opening
    // worked.
    error_ = false;
    if (index < count) {
        port_name_ = out->getPortName(index);
        out->openPort(index, kVirtualPortName);
        virtual_ = false;
    } else {
        port_name_ = kVirtualPortName;
        out->openVirtualPort(kVirtualPortName);
        virtual_ = true;
    }
    if (error_) {
        port_name_.clear();
        virtual_ = false;
        return false;
    }
    // out_ has to be set before silence runs, because send does nothing without it.
    out_ = std::move(out);
    silence();
    return true;
}

void RtMidiOutput::close() {
    if (!out_) return;
    silence();
    out_->closePort();
    out_.reset();
    port_name_.clear();
    virtual_ = false;
}

void RtMidiOutput::silence() {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
        // The low four bits select the channel, from B0 for the first to BF for the sixteenth.
        const uint8_t status = uint8_t(kControlChange | channel);
        const uint8_t sustain_off[] = {status, kSustainPedal, 0};
        const uint8_t notes_off[] = {status, kAllNotesOff, 0};
        send(sustain_off, sizeof sustain_off);
        send(notes_off, sizeof notes_off);
    }
}

void RtMidiOutput::send(const uint8_t* data, size_t length) {
    if (!out_ || length == 0) return;
    out_->sendMessage(data, length);
}

void RtMidiOutput::send_short(uint32_t message) {
    // The message 0x7F3C90 becomes the bytes 90 3C 7F, and the first of them decides how many are
    // sent.
    const uint8_t bytes[] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    send(bytes, midi_short_length(bytes[0]));
}

void RtMidiOutput::send_long(const uint8_t* data, size_t length) {
    split_midi_messages(data, length, [this](const uint8_t* m, size_t n) { send(m, n); });
}

}  // namespace mivoda
