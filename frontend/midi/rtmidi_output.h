// Host MIDI output through RtMidi on the ALSA sequencer. It opens the chosen port,
// else the first output port there is, else a virtual output port "Mivoda MIDI
// Out" that a synthesizer (FluidSynth, a hardware port) can be connected to. With
// no ALSA sequencer at all (a container, a headless server) there are no ports and
// nothing opens: the machine then runs without host MIDI, silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

class RtMidiOut;

namespace mivoda {

// Takes a byte buffer apart the way a MIDI receiver would and calls `send` with
// each complete message: a system exclusive message F0 ... F7 whole, real-time
// bytes alone, any other message by the length its status gives. Data bytes with
// no status before them, undefined status bytes, a stray F7, an unfinished message
// and a system exclusive message cut off by another status byte are dropped.
template <class Send>
void split_midi_messages(const uint8_t* data, size_t length, Send&& send) {
    size_t i = 0;
    while (i < length) {
        const uint8_t status = data[i];
        if (!(status & 0x80)) {
            ++i;  // data with no status of its own
            continue;
        }
        if (status == 0xF0) {
            size_t end = i + 1;
            while (end < length && !(data[end] & 0x80)) ++end;
            if (end < length && data[end] == 0xF7) {
                send(data + i, end + 1 - i);
                i = end + 1;
            } else {
                i = end;  // cut off, or never ended
            }
            continue;
        }
        if (status == 0xF4 || status == 0xF5 || status == 0xF7 || status == 0xF9 || status == 0xFD) {
            ++i;  // undefined, or an end of exclusive with no start: nothing to send
            continue;
        }
        const size_t n = midi_short_length(status);
        size_t have = 1;
        while (have < n && i + have < length && !(data[i + have] & 0x80)) ++have;
        if (have == n) send(data + i, n);
        i += have;
    }
}

class RtMidiOutput final {
public:
    static constexpr const char* kClientName = "Mivoda";
    static constexpr const char* kVirtualPortName = "Mivoda MIDI Out";
    // The kernel's sequencer device; without it ALSA has no sequencer to offer.
    static constexpr const char* kSequencerDevice = "/dev/snd/seq";

    explicit RtMidiOutput(std::filesystem::path sequencer_device = kSequencerDevice);
    ~RtMidiOutput();
    RtMidiOutput(const RtMidiOutput&) = delete;
    RtMidiOutput& operator=(const RtMidiOutput&) = delete;

    // The host's output ports by name; empty without a sequencer.
    std::vector<std::string> ports();
    // The port `open` uses from now on ("" = the first available); an open output
    // moves to it. False when no port has that name (the choice is kept for later).
    bool choose_port(std::string_view name);
    const std::string& chosen_port() const { return chosen_; }

    // Opens and silences the output (all notes and the sustain pedal off on every
    // channel); false when there is none. Opening an open output does nothing.
    bool open();
    // Silences and closes the output.
    void close();
    bool is_open() const { return out_ != nullptr; }
    bool is_virtual() const { return virtual_; }
    // The port opened, or the virtual port's name.
    const std::string& port_name() const { return port_name_; }

    // A channel message, status in the low byte.
    void send_short(uint32_t message);
    // A system exclusive message, or several messages in one buffer.
    void send_long(const uint8_t* data, size_t length);

private:
    bool sequencer_present() const;
    // A new client on the sequencer, with errors reported to `error_` instead of
    // standard error; null when the sequencer cannot be reached.
    std::unique_ptr<RtMidiOut> new_client();
    void silence();
    void send(const uint8_t* data, size_t length);

    std::filesystem::path sequencer_device_;
    std::unique_ptr<RtMidiOut> out_;
    std::string chosen_;
    std::string port_name_;
    bool virtual_ = false;
    bool error_ = false;
};

}  // namespace mivoda
