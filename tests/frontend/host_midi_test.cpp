// Host MIDI over RtMidi: how long buffers are taken apart into messages, and the
// output with and without an ALSA sequencer. Machines without one (containers,
// build servers) must get no ports, no output and no crash; with one, the output
// opens a port or its own virtual port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/midi/rtmidi_output.h"
#include "frontend/qt/main_window.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Bytes = std::vector<uint8_t>;

// Gathers the messages in the order the callback delivers them. Each range is copied into its own
// vector inside the callback, so the result does not depend on how long the pointer m stays valid.
std::vector<Bytes> split(const Bytes& in) {
    std::vector<Bytes> out;
    split_midi_messages(in.data(), in.size(), [&](const uint8_t* m, size_t n) { out.emplace_back(m, m + n); });
    return out;
}

TEST(SplitMidiMessages, TakesBuffersApartAsAReceiverWould) {
    Bytes la{0xFE, 0xFE, 0xFE};
    std::vector<Bytes> la_parts{{0xFE}, {0xFE}, {0xFE}};
    // One controller message for each of the 16 channels, 0xB0 to 0xBF. With the three 0xFE bytes
    // in front, 51 bytes go in and 19 messages must come out.
    for (uint8_t n = 0; n < 16; ++n) {
        la.insert(la.end(), {uint8_t(0xB0 | n), 0x7B, 0x00});
        la_parts.push_back({uint8_t(0xB0 | n), 0x7B, 0x00});
    }
    struct Case {
        const char* what;
        Bytes in;
        std::vector<Bytes> out;
    };
    // Bytes that complete no message vanish without a callback. In the time code row 0xF1 takes
    // one data byte, so 0xF1 0x7E is whole and 0x01, 0x02 and the lone 0xF7 after it are dropped.
    // A new status byte discards the unfinished message before it.
    const Case cases[] = {
        {"the LA module reset: active sensing, then all notes off on each channel", la, la_parts},
        // clang-format off
        {"a system exclusive message whole", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
        {"messages one after another", {0x90, 0x3C, 0x7F, 0xC0, 0x05, 0xF0, 0x01, 0xF7, 0xF8},
         // clang-format on
         {{0x90, 0x3C, 0x7F}, {0xC0, 0x05}, {0xF0, 0x01, 0xF7}, {0xF8}}},
        {"time code then data: what a cable would deliver", {0xF1, 0x7E, 0x01, 0x02, 0xF7}, {{0xF1, 0x7E}}},
        {"song position and song select", {0xF2, 0x01, 0x02, 0xF3, 0x05}, {{0xF2, 0x01, 0x02}, {0xF3, 0x05}}},
        {"an unfinished message", {0x90, 0x3C}, {}},
        {"a message cut by another", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
        {"a system exclusive message with no end", {0xF0, 0x01, 0x02}, {}},
        {"a system exclusive message cut by a status", {0xF0, 0x01, 0x90, 0x3C, 0x7F}, {{0x90, 0x3C, 0x7F}}},
        {"data with no status, undefined bytes and a stray F7",
         {0x3C, 0x7F, 0xF4, 0xF5, 0xF7, 0xF9, 0xFD, 0xF6},
         {{0xF6}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.in), c.out) << c.what;
}

// Checks nothing itself: the calls only have to return, whether the output is open or not. A short
// message is packed with its status in the lowest byte, so 0x7F3C90 is 0x90 0x3C 0x7F.
void exercise(RtMidiOutput& out) {
    const uint8_t gm_reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    out.send_short(0x7F3C90);
    out.send_short(0x05C0);
    out.send_long(gm_reset, sizeof gm_reset);
    // Note off for the note started above, which could otherwise keep sounding on a real port.
    out.send_short(0x003C80);
}

TEST(RtMidiOutput, WithoutASequencerThereIsNothingToOpen) {
    test::TempDir dir;
    // The temporary directory holds no such file, so this behaves the same on a host that does
    // have a sequencer.
    RtMidiOutput out(dir / "no-seq");
    EXPECT_TRUE(out.ports().empty());
    EXPECT_FALSE(out.open());
    EXPECT_FALSE(out.is_open());
    EXPECT_TRUE(out.port_name().empty());
    exercise(out);  // dropped
    // The choice fails because nothing can be opened, yet the name is remembered.
    EXPECT_FALSE(out.choose_port("Midi Through:Midi Through Port-0 14:0"));
    EXPECT_EQ(out.chosen_port(), "Midi Through:Midi Through Port-0 14:0") << "kept for when the port appears";
    EXPECT_TRUE(out.choose_port(""));
    EXPECT_FALSE(out.open());
    out.close();
}

TEST(RtMidiOutput, OpensAPortOrItsOwnVirtualPortWhenThereIsASequencer) {
    RtMidiOutput out;
    const bool sequencer = std::filesystem::exists(RtMidiOutput::kSequencerDevice);
    // Listed before open(), because the list decides what to expect: the first port when there is
    // one, otherwise the output's own virtual port.
    const std::vector<std::string> ports = out.ports();
    if (!sequencer) {
        EXPECT_TRUE(ports.empty());
        EXPECT_FALSE(out.open());
        exercise(out);
        return;
    }
    // The device file can exist and still not be usable, which is a condition of the host, so the
    // test is skipped.
    if (!out.open()) GTEST_SKIP() << "the ALSA sequencer is there but refuses a client";
    EXPECT_TRUE(out.is_open());
    if (ports.empty()) {
        EXPECT_TRUE(out.is_virtual());
        EXPECT_EQ(out.port_name(), RtMidiOutput::kVirtualPortName);
    } else {
        EXPECT_FALSE(out.is_virtual());
        EXPECT_EQ(out.port_name(), ports.front());
    }
    EXPECT_TRUE(out.open()) << "opening an open output keeps it";
    exercise(out);
    if (!ports.empty()) {
        // Choosing while open switches at once, with no close() or open() between.
        EXPECT_TRUE(out.choose_port(ports.back()));
        EXPECT_TRUE(out.is_open());
        EXPECT_EQ(out.port_name(), ports.back());
    }
    out.close();
    EXPECT_FALSE(out.is_open());
}

TEST(RtMidiOutput, TheDesktopHostReportsTheSamePorts) {
    test::TempDir dir;
    MainWindow window(QString::fromStdString(dir.path().string()));
    HostMidi& midi = window;
    RtMidiOutput reference;
    EXPECT_EQ(midi.midi_ports(), reference.ports());
    // Opening through the window is tried only where it has to fail; sending and closing after
    // that must do no harm.
    if (!std::filesystem::exists(RtMidiOutput::kSequencerDevice)) {
        EXPECT_FALSE(midi.midi_open());
        midi.midi_short(0x7F3C90);
        midi.midi_close();
    }
}

}  // namespace
}  // namespace mivoda
