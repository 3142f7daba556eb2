// The MIDI board on its own: the message builder as the host sees its output, the
// transmit buffer count and status over time, both timers and the level-4
// interrupt, the bus errors, the module reset messages, and random register
// traffic that must never hand the host anything but well-formed messages; then
// the board in the machine: start-up, "&Reset", a settings change and shutdown.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/settings.h"
#include "core/host.h"
#include "core/irq.h"
#include "machine/machine.h"
#include "sound/midi.h"
#include "sound/tonemap.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using Bytes = std::vector<uint8_t>;

// A message as the host received it. is_long records which callback delivered it, and the
// defaulted comparison makes the right bytes through the wrong callback count as a mismatch.
struct Sent {
    bool is_long = false;
    Bytes bytes;
    bool operator==(const Sent&) const = default;
};

std::string hex(const Bytes& b) {
    std::string s;
    // Two digits, a space and the terminating zero fill the four bytes exactly.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

// Lets gtest print readable messages when a comparison fails. It has to stay in the namespace of
// Sent, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << (s.is_long ? "long " : "short ") << hex(s.bytes);
}

Sent short_msg(Bytes b) { return Sent{false, std::move(b)}; }
Sent long_msg(Bytes b) { return Sent{true, std::move(b)}; }

// A host output that keeps every message as the bytes a MIDI cable would carry.
class FakeMidiHost final : public HostMidi {
public:
    // The answer midi_open gives; false plays a host that has no MIDI output.
    bool available = true;
    int opened = 0, closed = 0;
    std::vector<Sent> sent;

    bool midi_open() override {
        // Counts attempts, failed ones included, so a test can tell "tried and refused" from "did
        // not try".
        ++opened;
        return available;
    }
    void midi_close() override { ++closed; }
    void midi_short(uint32_t message) override {
        Bytes b;
        // The status in the low byte sets the length, and the bytes unpack from the low end:
        // 0x007F3C90 becomes 90 3C 7F, while a program change yields two bytes.
        const size_t n = midi_short_length(uint8_t(message));
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(message >> (8 * i)));
        sent.push_back(short_msg(b));
    }
    void midi_long(const uint8_t* data, size_t length) override {
        sent.push_back(long_msg(Bytes(data, data + length)));
    }
    std::vector<std::string> midi_ports() override { return {}; }
    bool midi_choose_port(std::string_view) override { return false; }
};

// Drives the board through its registers alone, as a guest would. A write to kR01 selects a group,
// and kR04 to kR07 then reach that group's registers, so a test must select the group again after
// a helper has changed it.
class MidiTest : public ::testing::Test {
protected:
    void SetUp() override { power_on(); }

    void power_on() {
        // The board must be fitted before the reset, since a reset without it does not open the
        // host output. Later calls bring the message builder back to its start state without
        // opening the output again.
        midi.set_fitted(true);
        midi.reset();
    }
    void write(uint32_t address, uint8_t value) { midi.write(address, value); }
    uint8_t read(uint32_t address) { return midi.read(address); }
    void group(uint8_t g) { write(Midi::kR01, g); }
    void send(const Bytes& bytes) {
        // The transmit group stays selected afterwards, so a test that goes on to the timer or
        // control registers must call group() first.
        group(Midi::kGroupTransmit);
        for (uint8_t b : bytes) write(Midi::kR06, b);
    }
    uint8_t tsr() {
        // Reading the status this way also leaves the transmit group selected.
        group(Midi::kGroupTransmit);
        return read(Midi::kR04);
    }
    // The vector the CPU would take for a pending level 4, or -1 when none is.
    int take_interrupt() {
        // Asking first lets callers treat "no interrupt" as a plain value. The acknowledge below
        // clears the request, so a second call returns -1 until the board raises it again.
        if (!irq.pending(Midi::kIrqLevel)) return -1;
        EXPECT_EQ(ctx.irq_level, uint32_t(Midi::kIrqLevel));
        return ctx.irq_ack(Midi::kIrqLevel);
    }

    // The order of these members matters. The board is built from references to the ones above it,
    // so it comes last: it is constructed after them and destroyed before them.
    CpuContext ctx;
    Irq irq{ctx};
    Settings settings;
    FakeMidiHost host;
    ToneMap tone_map;
    // The board reports bus errors here. Tests set it back to kBusOk before an access, so that an
    // old fault is not taken for a new one.
    uint8_t bus_status = kBusOk;
    Midi midi{irq, settings, host, tone_map, bus_status};
};

// ---- message builder ----

TEST_F(MidiTest, BuilderSendsCompleteMessages) {
    struct Case {
        const char* what;
        Bytes in;
        std::vector<Sent> out;
    };
    // The F4, F5 and F7 case shows the difference between dropping data and dropping the status.
    // Two unfinished notes vanish, then 90 F7 3D 7F still gives 90 3D 7F, because the stray F7
    // leaves the running status alone.
    const Case cases[] = {
        {"note on, then two data bytes under running status",
         {0x90, 0x3C, 0x7F, 0x40, 0x00},
         {short_msg({0x90, 0x3C, 0x7F}), short_msg({0x90, 0x40, 0x00})}},
        {"data with no status yet: note off, the running status after a reset",
         {0x3C, 0x40},
         {short_msg({0x80, 0x3C, 0x40})}},
        {"program change and channel pressure are two bytes",
         {0xC3, 0x05, 0xD2, 0x40},
         {short_msg({0xC3, 0x05}), short_msg({0xD2, 0x40})}},
        {"running status repeats a program change",
         {0xC1, 0x05, 0x06},
         {short_msg({0xC1, 0x05}), short_msg({0xC1, 0x06})}},
        {"controller and pitch bend",
         {0xB0, 0x07, 0x64, 0xEF, 0x00, 0x40},
         {short_msg({0xB0, 0x07, 0x64}), short_msg({0xEF, 0x00, 0x40})}},
        {"a new status drops the unfinished message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {short_msg({0xB0, 0x07, 0x64})}},
        {"real-time bytes pass through a message unseen",
         {0x90, 0xF8, 0x3C, 0xFA, 0xFB, 0xFC, 0x7F, 0xFE, 0xFF, 0xF9, 0xFD},
         {short_msg({0x90, 0x3C, 0x7F})}},
        {"real-time bytes inside a system exclusive message",
         {0xF0, 0x41, 0xF8, 0x10, 0xFE, 0xF7},
         {long_msg({0xF0, 0x41, 0x10, 0xF7})}},
        {"system exclusive", {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}, {long_msg({0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7})}},
        {"a status byte cuts a system exclusive message off unsent",
         {0xF0, 0x41, 0x10, 0x90, 0x3C, 0x7F},
         {short_msg({0x90, 0x3C, 0x7F})}},
        {"F1 7E goes on as system exclusive",
         {0xF1, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
         {long_msg({0xF1, 0x7E, 0x7F, 0x09, 0x01, 0xF7})}},
        {"F1 7F goes on as system exclusive", {0xF1, 0x7F, 0x05, 0xF7}, {long_msg({0xF1, 0x7F, 0x05, 0xF7})}},
        {"F1 with any other byte is dropped", {0xF1, 0x23, 0x91, 0x30, 0x40}, {short_msg({0x91, 0x30, 0x40})}},
        {"song position, song select and tune request are dropped, running status kept",
         {0x92, 0x3C, 0x7F, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6, 0x40, 0x00},
         {short_msg({0x92, 0x3C, 0x7F}), short_msg({0x92, 0x40, 0x00})}},
        {"F4, F5 and a stray F7 drop the unfinished message",
         {0x90, 0x3C, 0xF4, 0x90, 0x3C, 0xF5, 0x90, 0xF7, 0x3D, 0x7F},
         {short_msg({0x90, 0x3D, 0x7F})}},
        {"data after a system exclusive message uses the running status",
         {0x93, 0x3C, 0x7F, 0xF0, 0x01, 0xF7, 0x3C, 0x00},
         {short_msg({0x93, 0x3C, 0x7F}), long_msg({0xF0, 0x01, 0xF7}), short_msg({0x93, 0x3C, 0x00})}},
    };
    for (const Case& c : cases) {
        host.sent.clear();
        // Each case starts with no unfinished message and running status 80. The case that sends
        // only 3C 40 depends on this to come out as 80 3C 40.
        power_on();
        send(c.in);
        EXPECT_EQ(host.sent, c.out) << c.what;
    }
}

TEST_F(MidiTest, SystemExclusiveLimit) {
    // A message of n bytes, F0 and F7 included, followed by a note to show the
    // builder is back in step.
    auto exclusive = [](size_t n) {
        Bytes b{0xF0};
        // Adds n - 2 data bytes between F0 and F7. The sum on the left avoids an unsigned
        // underflow for n below 2, and the mask keeps the values under 80, where they cannot end
        // the message.
        for (size_t i = 0; i + 2 < n; ++i) b.push_back(uint8_t(i & 0x7F));
        b.push_back(0xF7);
        return b;
    };
    struct Case {
        size_t length;
        bool sent;
    };
    // The limit is exclusive: the longest message that goes out has kMessageMax - 1 bytes,
    // counting F0 and F7.
    const Case cases[] = {
        {Midi::kMessageMax - 1, true}, {Midi::kMessageMax, false}, {Midi::kMessageMax + 1, false}, {5000, false}};
    for (const Case& c : cases) {
        host.sent.clear();
        power_on();
        Bytes in = exclusive(c.length);
        send(in);
        send({0x95, 0x40, 0x50});
        std::vector<Sent> want;
        // An overlong message is expected to disappear whole, not cut to size, and the note after
        // it must still arrive.
        if (c.sent) want.push_back(long_msg(in));
        want.push_back(short_msg({0x95, 0x40, 0x50}));
        ASSERT_EQ(host.sent, want) << c.length << " bytes";
    }
}

TEST_F(MidiTest, OverlongSystemExclusiveWithoutEndSendsNothingOfItsData) {
    // Data bytes past the limit belong to the message, not to the running status.
    send({0x90, 0x3C, 0x7F, 0xF0});
    // The note on before F0 left running status 90, so surplus bytes taken as ordinary data would
    // show up as extra notes. Sending one byte at a time also selects the group before each byte,
    // which must not disturb the message.
    for (int i = 0; i < 3000; ++i) send({uint8_t(i & 0x7F)});
    EXPECT_EQ(host.sent, (std::vector<Sent>{short_msg({0x90, 0x3C, 0x7F})}));
    // A status byte ends the discarded message, and the builder works normally from there.
    send({0x80, 0x3C, 0x00});
    EXPECT_EQ(host.sent.back(), short_msg({0x80, 0x3C, 0x00}));
}

TEST_F(MidiTest, ProgramChangesFollowTheToneMapWhileMappingIsActive) {
    // A map whose tables send 17, 33 and 49 for program 1 of GS, PCM and LA.
    auto load_map = [&](bool mapping) {
        tone_map.load("/nonexistent/map.def");  // unreadable: identity tables, but loaded
        // "@1 GS" gives channel 1 the GS table. In "2 1 17" the first number picks the table (2
        // GS, 1 PCM, 0 LA), then come the program and its replacement, both counted from 1, so 00
        // goes out as 16.
        for (const char* line : {"@1 GS", "@2 PCM", "2 1 17", "1 1 33", "0 1 49"}) tone_map.parse_line(line);
        tone_map.activate(mapping);
    };
    struct Case {
        const char* what;
        bool mapping;
        Bytes in;
        Sent out;
    };
    // Channels 3 and 10 have no "@" line in the map, so their cases also pin down the defaults: LA
    // for channel 3 and RHYTHM for channel 10.
    const Case cases[] = {
        {"channel 1 uses GS", true, {0xC0, 0x00}, short_msg({0xC0, 16})},
        {"channel 2 uses PCM", true, {0xC1, 0x00}, short_msg({0xC1, 32})},
        {"channel 3 uses LA", true, {0xC2, 0x00}, short_msg({0xC2, 48})},
        {"channel 10 is RHYTHM, never translated", true, {0xC9, 0x00}, short_msg({0xC9, 0x00})},
        {"unmapped programs stay", true, {0xC0, 0x05}, short_msg({0xC0, 0x05})},
        {"running status program change is mapped too", true, {0xC0, 0x05, 0x00}, short_msg({0xC0, 16})},
        {"channel pressure is not a program", true, {0xD0, 0x00}, short_msg({0xD0, 0x00})},
        {"ToneMapping off", false, {0xC0, 0x00}, short_msg({0xC0, 0x00})},
    };
    for (const Case& c : cases) {
        // The map is loaded afresh for each case, because the case also decides whether mapping is
        // active.
        load_map(c.mapping);
        host.sent.clear();
        power_on();
        send(c.in);
        ASSERT_FALSE(host.sent.empty()) << c.what;
        // Only the last message counts. The running status case sends two, C0 05 unchanged and
        // then the mapped C0 10.
        EXPECT_EQ(host.sent.back(), c.out) << c.what;
    }
}

TEST_F(MidiTest, WithoutHostOutputBytesAreCountedButNotSent) {
    // A second board with its own host, because the fixture's board has already opened its output.
    FakeMidiHost none;
    none.available = false;
    Midi board{irq, settings, none, tone_map, bus_status};
    board.set_fitted(true);
    board.reset();
    EXPECT_EQ(none.opened, 1);
    board.write(Midi::kR01, Midi::kGroupTransmit);
    for (uint8_t b : {0x90, 0x3C, 0x7F}) board.write(Midi::kR06, b);
    // The count follows the guest's writes, so transmit pacing looks the same to a program whether
    // or not the host has an output.
    EXPECT_EQ(board.transmit_count(), 3u);
    EXPECT_TRUE(none.sent.empty());
    board.close();
    EXPECT_TRUE(none.sent.empty()) << "no module reset without an output";
    // An output that failed to open must not be closed either.
    EXPECT_EQ(none.closed, 0);
}

TEST_F(MidiTest, HostOutputOpensOnceAndOnlyWithTheBoard) {
    // This one opening came from SetUp. The reset call, the reset bit in kR01 and a direct
    // open_host() must each leave it at one.
    EXPECT_EQ(host.opened, 1);
    midi.reset();
    write(Midi::kR01, Midi::kRgrReset);
    midi.open_host();
    EXPECT_EQ(host.opened, 1) << "board resets never reopen an open output";

    FakeMidiHost other;
    // set_fitted() is not called here, so this also shows that a new board starts out as not
    // fitted.
    Midi absent{irq, settings, other, tone_map, bus_status};
    absent.reset();
    absent.open_host();
    EXPECT_EQ(other.opened, 0);
}

// ---- registers ----

TEST_F(MidiTest, BusErrorsOutsideTheRegistersAndWithoutTheBoard) {
    struct Case {
        uint32_t address;
        bool fault;
    };
    // The registers answer from 0xEAFA01 to 0xEAFA0F, even addresses included, and the neighbours
    // on both sides fault. The last entry has its top byte set and must still reach 0xEAFA0B, as
    // the 68000 has a 24-bit address bus.
    const Case cases[] = {{0xEAE000, true},  {0xEAF9FF, true},   {0xEAFA00, true},  {0xEAFA01, false},
                          {0xEAFA02, false}, {0xEAFA0E, false},  {0xEAFA0F, false}, {0xEAFA10, true},
                          {0xEAFFFF, true},  {0xFFEAFA0B, false}};
    for (const Case& c : cases) {
        // The status keeps its value between accesses, so it is cleared before the read and again
        // before the write.
        bus_status = kBusOk;
        read(c.address);
        EXPECT_EQ(bus_status, c.fault ? kBusReadFault : kBusOk) << std::hex << c.address;
        bus_status = kBusOk;
        write(c.address, 0);
        EXPECT_EQ(bus_status, c.fault ? kBusWriteFault : kBusOk) << std::hex << c.address;
    }

    midi.set_fitted(false);
    for (uint32_t a = Midi::kFirstAddress; a <= Midi::kLastAddress; ++a) {
        bus_status = kBusOk;
        read(a);
        EXPECT_EQ(bus_status, kBusReadFault) << std::hex << a;
        bus_status = kBusOk;
        write(a, 0x90);
        EXPECT_EQ(bus_status, kBusWriteFault) << std::hex << a;
    }
    // Time passing on an absent board must do nothing, even after the refused writes of 0x90
    // above.
    midi.tick(1000000);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(MidiTest, RegistersReadAsDecoded) {
    group(Midi::kGroupControl);
    write(Midi::kR04, 0xFF);  // vector base 0xE0
    for (uint32_t a = Midi::kFirstAddress; a <= Midi::kLastAddress; ++a) {
        // Reading R00 uses up the source code, so touching it in this loop would spoil the two
        // reads below.
        if (a == Midi::kR00) continue;
        EXPECT_EQ(read(a), 0) << std::hex << a;
    }
    EXPECT_EQ(read(Midi::kR00), 0xE0) << "the source code is 0 after a reset";
    EXPECT_EQ(read(Midi::kR00), 0xE0 | Midi::kSourceNone) << "then it reads 'none'";
    // An empty buffer reports ready.
    EXPECT_EQ(tsr(), Midi::kTsrReady);
    group(Midi::kGroupTimer);
    EXPECT_EQ(read(Midi::kR04), 0) << "R84 reads 0";
}

TEST_F(MidiTest, GroupSelectAndBoardReset) {
    group(Midi::kGroupControl);
    write(Midi::kR04, 0x80);
    write(Midi::kR06, Midi::kIerGeneralTimer);
    // Leaves a note waiting for its second data byte, which the reset has to discard.
    send({0x90, 0x3C});  // unfinished
    // Reset and select group 5 in one write: the reset comes first.
    write(Midi::kR01, Midi::kRgrReset | Midi::kGroupTransmit);
    write(Midi::kR06, 0x40);
    write(Midi::kR06, 0x50);
    // Had the old state survived, 40 would have completed 90 3C 40.
    EXPECT_EQ(host.sent, (std::vector<Sent>{short_msg({0x80, 0x40, 0x50})}))
        << "the unfinished note was dropped and the running status is note off again";
    group(Midi::kGroupControl);
    // Zero covers both parts of the register: the base in bits 5-7 and the source code, which is 0
    // straight after a reset.
    EXPECT_EQ(read(Midi::kR00), 0) << "vector base cleared";
    // Interrupt enable cleared: a running general timer raises nothing.
    group(Midi::kGroupTimer);
    write(Midi::kR04, 1);
    write(Midi::kR05, Midi::kTimerReload);
    // Ticks count tenths of a microsecond, so this is 1 ms, or 125 periods of the 8 us timer set
    // above.
    midi.tick(10000);
    EXPECT_FALSE(irq.pending(Midi::kIrqLevel));
}

// ---- transmit pacing ----

TEST_F(MidiTest, TransmitBufferDrainsOneByteEachSlot) {
    // 300 bytes at once: full (R54 = 01) until 45 slots of 320 us have passed, at
    // whatever step the scanlines come in.
    constexpr int64_t kFortyFiveSlots = 45 * Midi::kByteSlot;
    // The steps cover less than a slot, uneven parts of one and exactly one slot of 3200, so a
    // remainder lost between ticks would shift the moment the buffer has room.
    for (uint32_t step : {100u, 318u, 640u, 1000u, 3200u}) {
        power_on();
        // FE is a real-time byte that the builder ignores, so it fills the buffer without
        // producing host messages.
        Bytes bytes(300, 0xFE);
        send(bytes);
        ASSERT_EQ(midi.transmit_count(), 300u);
        ASSERT_EQ(tsr(), Midi::kTsrFull);
        int64_t elapsed = 0;
        while (elapsed < kFortyFiveSlots) {
            midi.tick(step);
            elapsed += step;
            // The buffer counts as full down to 256 bytes. After 44 slots 300 - 44 = 256 are left,
            // and the 45th brings it to 255.
            if (elapsed < kFortyFiveSlots) {
                ASSERT_EQ(tsr(), Midi::kTsrFull) << step << " at " << elapsed;
            }
        }
        // One more step is allowed because a slot may count as over only once time has gone past
        // its end, not when it is just reached.
        if (tsr() != Midi::kTsrReady) {
            midi.tick(step);
            elapsed += step;
        }
        EXPECT_EQ(tsr(), Midi::kTsrReady) << step << " at " << elapsed;
        EXPECT_EQ(midi.transmit_count(), 255u) << step;
        // Then the buffer empties and stays empty.
        for (int i = 0; i < 300 * 3200 / int(step) + 10; ++i) midi.tick(step);
        EXPECT_EQ(midi.transmit_count(), 0u) << step;
    }
}

TEST_F(MidiTest, TransmitReadyInterruptOnceTheBufferHasRoom) {
    group(Midi::kGroupControl);
    write(Midi::kR04, 0x80);
    write(Midi::kR06, Midi::kIerTransmitReady);
    send(Bytes(257, 0xFE));
    // The extra tick moves just past the slot's edge, so each later tick of exactly one slot lets
    // one byte go.
    midi.tick(Midi::kByteSlot + 1);  // 256 left: still full
    EXPECT_EQ(take_interrupt(), -1);
    midi.tick(Midi::kByteSlot);  // 255 left
    EXPECT_EQ(take_interrupt(), 0x80 | Midi::kSourceTransmitReady);
    EXPECT_FALSE(irq.pending(Midi::kIrqLevel)) << "the acknowledge clears level 4";
    midi.tick(Midi::kByteSlot);
    EXPECT_EQ(take_interrupt(), 0x80 | Midi::kSourceTransmitReady) << "again for every byte sent";
    // Once empty, no more.
    for (int i = 0; i < 300; ++i) {
        midi.tick(Midi::kByteSlot);
        take_interrupt();
    }
    midi.tick(Midi::kByteSlot);
    EXPECT_EQ(take_interrupt(), -1);
}

// ---- timers ----

TEST_F(MidiTest, TimersExpireAtTheirPeriodAndRaiseLevelFour) {
    // One timer setup. low and high are the two halves of the timer's value, enable goes to the
    // interrupt enable register and mode to the interrupt mode register.
    struct Case {
        const char* what;
        uint32_t low, high;  // registers of the timer's value
        uint8_t enable, mode;
        uint8_t source;  // 0: no interrupt expected
    };
    // Enabling the other sources in the "not enabled" cases shows that each timer looks at its own
    // enable bit.
    const Case cases[] = {
        {"general timer", Midi::kR04, Midi::kR05, Midi::kIerGeneralTimer, 0, Midi::kSourceGeneralTimer},
        {"general timer, interrupt mode bit 7 does not matter", Midi::kR04, Midi::kR05, Midi::kIerGeneralTimer, 0x80,
         Midi::kSourceGeneralTimer},
        {"general timer not enabled", Midi::kR04, Midi::kR05, Midi::kIerClockTimer | Midi::kIerTransmitReady, 0, 0},
        {"MIDI-clock timer", Midi::kR06, Midi::kR07, Midi::kIerClockTimer, 0, Midi::kSourceClockTimer},
        {"MIDI-clock timer held back by interrupt mode bit 7", Midi::kR06, Midi::kR07, Midi::kIerClockTimer,
         Midi::kImrClockTimerOff, 0},
        {"MIDI-clock timer not enabled", Midi::kR06, Midi::kR07, Midi::kIerGeneralTimer, 0, 0},
    };
    for (const Case& c : cases) {
        power_on();
        group(Midi::kGroupControl);
        write(Midi::kR04, 0xA0);
        write(Midi::kR05, c.mode);
        write(Midi::kR06, c.enable);
        group(Midi::kGroupTimer);
        for (uint32_t r : {Midi::kR04, Midi::kR05, Midi::kR06, Midi::kR07}) write(r, 0);  // a reset keeps them
        // The low half is written first, because the reload bit travels with the high half and
        // starts the countdown from the complete value.
        write(c.low, 10);
        write(c.high, Midi::kTimerReload);  // value 10, countdown reloaded: 80 us
        // Step 10 us at a time and note when the interrupt comes.
        std::vector<int> at;
        // 100 steps make 1 ms, room for about twelve expiries of 80 us.
        for (int step = 1; step <= 100; ++step) {
            midi.tick(100);
            const int v = take_interrupt();
            if (v >= 0) {
                // In the cases that expect no interrupt the source is 0, and the empty list
                // checked below is what decides them.
                EXPECT_EQ(v, 0xA0 | c.source) << c.what;
                at.push_back(step);
            }
        }
        if (c.source == 0) {
            EXPECT_TRUE(at.empty()) << c.what;
            continue;
        }
        ASSERT_GE(at.size(), 2u) << c.what;
        // 80 us is step 8; step 9 is accepted because the timer expires only after its period has
        // been passed. The distance between expiries must then be exactly 8 steps.
        EXPECT_LE(at[0], 9) << c.what << ": the first expiry, 80 us after the reload";
        for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 8) << c.what << ": every 80 us";
    }
}

TEST_F(MidiTest, TimerRaisesAtMostOncePerTickAndStopsAtZero) {
    group(Midi::kGroupControl);
    write(Midi::kR06, Midi::kIerGeneralTimer);
    group(Midi::kGroupTimer);
    write(Midi::kR04, 10);
    write(Midi::kR05, Midi::kTimerReload);
    int raised = 0;
    for (int i = 0; i < 5; ++i) {
        midi.tick(8000);  // ten periods in one scanline
        // Ten periods fit in the tick, yet they merge into one request, so five ticks give five
        // interrupts and not fifty.
        if (take_interrupt() >= 0) ++raised;
    }
    EXPECT_EQ(raised, 5);
    // A 14-bit value: the high register keeps bits 0-5 only.
    write(Midi::kR04, 0);
    write(Midi::kR05, 0x40);  // value 0: stopped
    midi.tick(8000);
    // The second tick shows that the stopped timer has no expiry left over from the earlier value.
    midi.tick(8000);
    EXPECT_EQ(take_interrupt(), -1);
    // The longest period: 0x3FFF counts of 8 us.
    write(Midi::kR04, 0xFF);
    // Of 0x7F only the low six bits count, giving 0x3F, and with 0xFF in the low register the
    // value is 0x3FFF, or 16383. At 8 us each that is about 131 ms.
    write(Midi::kR05, Midi::kTimerReload | 0x7F);
    constexpr int64_t kLongest = 0x3FFF * Midi::kTimerUnit;
    midi.tick(uint32_t(kLongest));
    // Reaching the period exactly does not expire the timer; the single tick that follows does.
    EXPECT_EQ(take_interrupt(), -1);
    midi.tick(1);
    // The vector base was not written in this test and is still 0, so the vector is the bare
    // source code.
    EXPECT_EQ(take_interrupt(), Midi::kSourceGeneralTimer);
}

TEST_F(MidiTest, VectorRegisterReadsTheLastSourceOnce) {
    group(Midi::kGroupControl);
    write(Midi::kR04, 0x63);  // only bits 5-7 count: base 0x60
    write(Midi::kR06, Midi::kIerGeneralTimer);
    group(Midi::kGroupTimer);
    write(Midi::kR04, 1);
    write(Midi::kR05, Midi::kTimerReload);
    // One tick beyond the 8 us period, for the same reason as above.
    midi.tick(Midi::kTimerUnit + 1);
    // The base is 0x63 & 0xE0 = 0x60. A program that polls can learn the source here without an
    // interrupt acknowledge, but only once: the next read says none.
    EXPECT_EQ(read(Midi::kR00), 0x60 | Midi::kSourceGeneralTimer);
    EXPECT_EQ(read(Midi::kR00), 0x60 | Midi::kSourceNone);
}

// ---- module reset ----

TEST_F(MidiTest, ModuleResetMessageForEachType) {
    Bytes la{0xFE, 0xFE, 0xFE};
    // Adds controller 7B (All Notes Off) with value 0 for the 16 channels: 3 + 16 * 3 = 51 bytes
    // in one long message.
    for (uint8_t n = 0; n < 16; ++n) la.insert(la.end(), {uint8_t(0xB0 | n), 0x7B, 0x00});
    struct Case {
        bool board_on;
        int32_t type;
        MidiModule module;
        Bytes message;  // empty: nothing sent
    };
    // Types outside 0 to 3 select no module, and so does a type that is valid while MIDI_SW is
    // off.
    const Case cases[] = {
        {true, 0, MidiModule::La, la},
        {true, 1, MidiModule::Gm, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {true, 2, MidiModule::Gs, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
        {true, 3, MidiModule::Xg, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
        {true, 4, MidiModule::None, {}},
        {true, -1, MidiModule::None, {}},
        {false, 1, MidiModule::None, {}},
    };
    for (const Case& c : cases) {
        settings.MIDI_SW = c.board_on;
        settings.MIDI_Type = c.type;
        host.sent.clear();
        // The reset takes over the type from the settings. It must send nothing itself, since the
        // list compared below has room only for the explicit module reset.
        midi.reset();
        EXPECT_EQ(midi.module(), c.module) << c.type;
        midi.send_module_reset();
        std::vector<Sent> want;
        if (!c.message.empty()) want.push_back(long_msg(c.message));
        EXPECT_EQ(host.sent, want) << c.type;
    }
}

TEST_F(MidiTest, CloseSendsTheModuleResetThenClosesTheOutput) {
    settings.MIDI_Type = 3;
    // Picks up the new type without resetting the board.
    midi.update_module_type();
    midi.close();
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].bytes.front(), 0xF0);
    EXPECT_EQ(host.sent[0].bytes[1], 0x43) << "the XG message";
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(midi.host_open());
    // A second close finds no open output, so it neither sends the message nor closes again.
    midi.close();
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.sent.size(), 1u);
}

// ---- bad input ----

// What is wrong with a message handed to the host; empty when a MIDI cable could
// carry it: a channel message with its data bytes, a system exclusive message (F0,
// or F1 7E/7F, data bytes, F7) that fits the buffer, or the LA module reset.
std::string malformation(const Sent& s) {
    const Bytes& b = s.bytes;
    // Checks the half-open range from "from" up to but not including "to". An empty range passes,
    // which makes F0 F7 a valid body.
    auto data_only = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (b[i] & 0x80) return false;
        return true;
    };
    // Has to come first, because the checks below read b[0].
    if (b.empty()) return "empty";
    if (!s.is_long) {
        if (b[0] < 0x80 || b[0] >= 0xF0) return "not a channel status";
        // The length is compared before the data bytes are looked at, so a channel message with a
        // byte too few or too many is reported as well.
        if (b.size() != midi_short_length(b[0]) || !data_only(1, b.size())) return "bad data bytes";
        return {};
    }
    // The LA reset is the one long message allowed to start with something other than F0 or F1, so
    // it must match byte for byte.
    if (b[0] == 0xFE) {
        Bytes la{0xFE, 0xFE, 0xFE};
        for (uint8_t n = 0; n < 16; ++n) la.insert(la.end(), {uint8_t(0xB0 | n), 0x7B, 0x00});
        return b == la ? "" : "not the LA reset";
    }
    // Uses the builder's exclusive limit, and rules out one-byte messages before b[1] is read
    // below.
    if (b.size() < 2 || b.size() >= Midi::kMessageMax) return "length";
    if (b[0] != 0xF0 && !(b[0] == 0xF1 && (b[1] == 0x7E || b[1] == 0x7F))) return "start";
    if (b.back() != 0xF7 || !data_only(1, b.size() - 1)) return "body";
    return {};
}

TEST_F(MidiTest, RandomRegisterTrafficOnlySendsWellFormedMessages) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // std::mt19937 yields the same sequence on any platform, so the seed in a failure text is
        // enough to repeat that run.
        std::mt19937 rng(seed);
        settings.MIDI_Type = int32_t(rng() % 5);
        host.sent.clear();
        power_on();
        tone_map.load("/nonexistent");
        tone_map.parse_line("@1 GS");
        // Maps program 1 to 128, which is 7F on the wire, the largest legal data byte. A
        // replacement sent without the shift from 1-based to 0-based would have bit 7 set and be
        // caught.
        tone_map.parse_line("2 1 128");
        // Odd seeds run with the tone map active, even seeds without it.
        tone_map.activate(seed & 1);
        // Marks how far the messages have been checked, so each is looked at once, right after the
        // step that produced it.
        size_t checked = 0;
        for (int i = 0; i < 20000; ++i) {
            // The remainder by 100 picks the action: 60 in 100 are transmit bytes, 30 writes to a
            // random register, 7 reads, and 3 let time pass.
            const uint32_t r = rng();
            if (r % 100 < 60) {
                // Mostly the transmit register, biased to status bytes and F7.
                group(Midi::kGroupTransmit);
                uint8_t v = uint8_t(rng());
                if (r % 7 == 0) v = 0xF7;
                // Runs after the F7 choice but does not undo it: when both apply, F0 | 07 is F7
                // again.
                if (r % 11 == 0) v = 0xF0 | (v & 0x0F);
                write(Midi::kR06, v);
            } else if (r % 100 < 90) {
                write(Midi::kFirstAddress + rng() % 16, uint8_t(rng()));
            } else if (r % 100 < 97) {
                read(Midi::kFirstAddress + rng() % 16);
            } else {
                // Up to 20 ms at once, enough to drain many bytes and pass several timer periods.
                midi.tick(rng() % 200000);
                take_interrupt();
            }
            for (; checked < host.sent.size(); ++checked)
                ASSERT_EQ(malformation(host.sent[checked]), "") << "seed " << seed << ": " << host.sent[checked];
        }
        // Sent into whatever state the traffic left behind, and held to the same rules. For type 4
        // there is no message.
        midi.send_module_reset();
        for (; checked < host.sent.size(); ++checked)
            ASSERT_EQ(malformation(host.sent[checked]), "") << "seed " << seed << ": " << host.sent[checked];
        // Without this a board that sent nothing would pass, as the checks above would have had no
        // messages to look at.
        EXPECT_GT(host.sent.size(), 0u) << "seed " << seed << ": the traffic sent nothing to check";
    }
}

// ---- in the machine ----

class MidiMachine : public test::MachineTest {
protected:
    // Starts the machine with a program directory holding these settings.
    void start(const std::string& ini) {
        // The program is the single 68000 opcode 60FE, a branch to itself. The guest sends no
        // MIDI, so what the host records comes from the machine.
        test::write_file(dir / "iplrom.dat", test::make_ipl_image(0x2000, 0xFF0010, {0x60FE}));
        test::write_file(dir / "cgrom.dat", std::vector<uint8_t>(Bus::kCgRomSize, 0));
        test::write_text(dir / "tobrane.ini", "[Tobrane]\n" + ini);
        // Reads the files written above, so it must follow them and come before start().
        m->load_configuration();
        ASSERT_TRUE(m->start());
    }
    // What the default settings send; kXg goes with MIDI_Type 3.
    const Bytes kGm{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const Bytes kXg{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
};

TEST_F(MidiMachine, StartUpOpensTheOutputOnceAndLoadsTheToneMap) {
    test::write_text(dir / "map.def", "@1 GS\n2 1 17\n");
    start("ToneMapping=1\nToneMapFile=" + (dir / "map.def").string() + "\n");
    EXPECT_TRUE(m->midi.fitted());
    EXPECT_EQ(rec.midi_opens, 1);
    EXPECT_TRUE(m->tone_map.active());
    // map() counts from 0, so the map's "1" and "17" appear here as 0 and 16.
    EXPECT_EQ(m->tone_map.map(0, 0), 16);
    EXPECT_TRUE(rec.midi_long_messages.empty()) << "no module reset at start-up";
    // A full reset reaches the board too, and must keep the output that is already open.
    m->full_reset();
    EXPECT_EQ(rec.midi_opens, 1) << "resets never reopen the output";
    m->shutdown();
    EXPECT_EQ(rec.midi_long_messages, std::vector<Bytes>{kGm}) << "the module reset at exit";
    EXPECT_EQ(rec.midi_closes, 1);
}

TEST_F(MidiMachine, MenuResetSendsTheModuleResetOnlyWhenAskedTo) {
    struct Case {
        bool board, reset_setting;
        size_t sent;
    };
    // Both the board and MIDI_Reset are needed; leaving out either one gives no message.
    const Case cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        // Each case needs its own machine, because whether the board is fitted is settled at
        // start-up.
        rebuild();
        rec.midi_long_messages.clear();
        start(std::string("MIDI_SW=") + (c.board ? "1" : "0") + "\nMIDI_Reset=" + (c.reset_setting ? "1" : "0") + "\n");
        EXPECT_EQ(m->midi.fitted(), c.board);
        m->menu_reset();
        // Counted before shutdown(), which sends a module reset of its own when the board has an
        // output.
        EXPECT_EQ(rec.midi_long_messages.size(), c.sent) << c.board << c.reset_setting;
        m->shutdown();
    }
}

TEST_F(MidiMachine, SettingsChangeTakesTheModuleAndToneMapButNotTheBoard) {
    start("MIDI_Reset=1\n");
    EXPECT_FALSE(m->tone_map.active());
    test::write_text(dir / "map.def", "@1 GS\n2 1 17\n");
    // Changing the settings alone does nothing; midi_settings_changed() below loads the map and
    // takes over the module type.
    m->settings.ToneMapFile = (dir / "map.def").string();
    m->settings.ToneMapping = true;
    m->settings.MIDI_Type = 3;
    m->midi_settings_changed();
    EXPECT_TRUE(m->tone_map.active());
    EXPECT_EQ(m->midi.module(), MidiModule::Xg);
    // The menu reset is used to show that the new type reaches the host: the XG message goes out
    // instead of the GM one.
    m->menu_reset();
    EXPECT_EQ(rec.midi_long_messages, std::vector<Bytes>{kXg});

    // Switching the board off takes effect at the next start: it stays on the bus.
    m->settings.MIDI_SW = false;
    m->midi_settings_changed();
    // The module follows the setting at once, while the board stays fitted, so the two are checked
    // separately.
    EXPECT_EQ(m->midi.module(), MidiModule::None);
    EXPECT_TRUE(m->midi.fitted());
    // Cleared by hand, so that the check after the read sees only that access. A board taken off
    // the bus would leave a read fault here.
    m->bus.status = kBusOk;
    m->bus.access_read(Midi::kR00);
    EXPECT_EQ(m->bus.status, kBusOk);
    m->shutdown();
}

TEST_F(MidiMachine, WithoutHostOutputTheMachineRunsOn) {
    // Makes the recording host refuse to open its output, which has to happen before start()
    // tries.
    rec.midi_ok = false;
    start("");
    EXPECT_FALSE(m->midi.host_open());
    m->run_frame();
    m->shutdown();
    EXPECT_TRUE(rec.midi_long_messages.empty());
    // An output that did not open is neither sent the exit reset nor closed.
    EXPECT_EQ(rec.midi_closes, 0);
    EXPECT_TRUE(rec.messages.empty()) << "no error box";
}

}  // namespace
}  // namespace mivoda
