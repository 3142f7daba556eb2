// The SCC's mouse channel: register pointers, the three-byte packet on RTS, the
// level-5 interrupt and its vectors, and the mouse sample's speed scaling.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <vector>

#include "core/settings.h"
#include "core/host.h"
#include "core/irq.h"
#include "devices/scc.h"

namespace mivoda {
namespace {

// A host pointer that reports scripted movements.
class FakeMouse final : public HostMouse {
public:
    // Deltas are unscaled host pixels, and a negative dy stands for upward movement, as the
    // speed-10 cases show.
    struct Move {
        int dx, dy, buttons;
    };
    std::deque<Move> moves;
    int reads = 0;
    std::vector<bool> captures;

    void mouse_capture(bool on) override { captures.push_back(on); }
    // Takes one scripted move per call. An empty script gives no movement and no buttons, yet the
    // call still counts in `reads`, so a test can tell "not sampled" from "sampled, nothing
    // moved".
    void mouse_read(int& dx, int& dy, int& buttons) override {
        ++reads;
        Move m = moves.empty() ? Move{0, 0, 0} : moves.front();
        if (!moves.empty()) moves.pop_front();
        dx = m.dx;
        dy = m.dy;
        buttons = m.buttons;
    }
};

constexpr uint32_t kBCommand = 0xE98001, kBData = 0xE98003, kACommand = 0xE98005, kAData = 0xE98007;

// The SCC with its interrupt arbitration, settings and host pointer.
struct SccRig {
    SccRig() : irq(cpu), scc(irq, settings, mouse) { scc.reset(); }

    // Takes two command writes: the first sets the register pointer, the second stores the value
    // and puts the pointer back to 0. The pointer must be 0 on entry and `reg` must stay below 16,
    // or the pair falls out of step.
    void write_b(uint8_t reg, uint8_t value) {
        scc.write(kBCommand, reg);
        scc.write(kBCommand, value);
    }
    // What the guest's mouse driver does: receiver on, RTS low, then high.
    void request_packet() {
        write_b(3, 0x01);
        // RTS goes low first so that the next write is a rising edge even when an earlier packet
        // left RTS high.
        write_b(5, 0x00);
        write_b(5, 0x02);
    }
    // Reads three bytes without looking at the status. With nothing waiting the data port gives 0,
    // so the call cannot block.
    std::vector<uint8_t> read_packet() {
        std::vector<uint8_t> p;
        for (int i = 0; i < 3; ++i) p.push_back(scc.read(kBData));
        return p;
    }

    // The order of these members matters: C++ initialises them as declared, and `scc` is built
    // from `irq`, `settings` and `mouse`, so it has to come last.
    CpuContext cpu;
    Irq irq;
    Settings settings;
    FakeMouse mouse;
    Scc scc;
};

// GoogleTest builds a new fixture for each test, so registers, waiting bytes and the movement
// script do not leak between tests.
class SccTest : public ::testing::Test, public SccRig {};

TEST_F(SccTest, RtsRisingEdgeLoadsAPacketReadInOrder) {
    scc.mouse_capture(true);
    mouse.moves.push_back({4, -3, 1});
    write_b(3, 0x01);
    write_b(5, 0x00);
    scc.write(kBCommand, 5);
    scc.write(kBCommand, 0x02);
    scc.write(kBCommand, 0);  // pointer 0
    EXPECT_EQ(scc.read(kBCommand), 0x01) << "receive character available";
    // The order is buttons, dx, dy, with the deltas as signed bytes: -3 becomes 0xFD. The default
    // speed leaves the movement unscaled.
    EXPECT_EQ(read_packet(), (std::vector<uint8_t>{0x01, 4, 0xFD}));
    EXPECT_EQ(scc.read(kBData), 0x00) << "nothing after the third byte";
    scc.write(kBCommand, 0);
    EXPECT_EQ(scc.read(kBCommand), 0x00);
}

TEST_F(SccTest, NoNewSampleWhileBytesWaitOrWithoutAnEdge) {
    scc.mouse_capture(true);
    // The two moves differ, so a sample taken too early would show up as 20 in the packet, not
    // just in the read count.
    mouse.moves = {{10, 0, 0}, {20, 0, 0}};
    request_packet();
    EXPECT_EQ(mouse.reads, 1);
    write_b(5, 0x00);
    write_b(5, 0x02);  // rising again while three bytes wait
    EXPECT_EQ(mouse.reads, 1);
    EXPECT_EQ(read_packet(), (std::vector<uint8_t>{0, 10, 0}));
    write_b(5, 0x02);  // RTS already high: no edge
    EXPECT_EQ(mouse.reads, 1);
    write_b(3, 0x00);  // receiver off
    write_b(5, 0x00);
    write_b(5, 0x02);
    EXPECT_EQ(mouse.reads, 1);
    // The move of 20 is still queued, so this 0 means that no packet was loaded.
    EXPECT_EQ(scc.read(kBData), 0);
}

TEST_F(SccTest, WithoutCaptureThePacketIsZero) {
    mouse.moves.push_back({50, 50, 3});
    request_packet();
    EXPECT_EQ(read_packet(), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(mouse.reads, 0) << "the host pointer is not read";
}

TEST_F(SccTest, CaptureReachesTheHostOnlyOnChanges) {
    scc.mouse_capture(true);
    scc.mouse_capture(true);
    scc.mouse_capture(false);
    scc.mouse_capture(false);
    // The rig's own reset() in the constructor adds no entry here, since capture was off already.
    EXPECT_EQ(mouse.captures, (std::vector<bool>{true, false}));
    EXPECT_FALSE(scc.mouse_captured());
}

// `packets[i]` is the answer to `moves[i]`. The loop runs over `packets`, so both lists need the
// same length.
struct ScaleCase {
    const char* what;
    int32_t speed;
    std::vector<FakeMouse::Move> moves;
    std::vector<std::vector<uint8_t>> packets;
};

TEST_F(SccTest, SpeedScalingCarriesTheRemainders) {
    // A delta becomes (delta * speed + remainder) / 10, cut toward zero, and what is left over
    // goes into the next packet. At speed 3, -25 gives -75: -7 is sent (0xF9) and -5 kept; the
    // next -75 makes -80, sent as -8 (0xF8). Results are clamped to -128..127, with a flag in the
    // first byte: 0x10 and 0x20 for x too high and too low, 0x40 and 0x80 for y. INT_MAX at speed
    // 20 does not fit in 32 bits, so the product needs a wider type.
    const ScaleCase cases[] = {
        {"speed 10, far right: clamped with the overflow bit", 10, {{300, 0, 0}}, {{0x10, 0x7F, 0x00}}},
        {"speed 10, far left and up", 10, {{-300, -200, 0}}, {{0x20 | 0x80, 0x80, 0x80}}},
        {"speed 10, far down", 10, {{0, 129, 0}}, {{0x40, 0x00, 0x7F}}},
        {"speed 3, 25 left twice: the -5 is carried", 3, {{-25, 0, 0}, {-25, 0, 0}}, {{0, 0xF9, 0}, {0, 0xF8, 0}}},
        {"speed 1, single pixels add up",
         1,
         {{3, -3, 0}, {3, -3, 0}, {4, -4, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 1, 0xFF}}},
        {"speed 20, doubled", 20, {{-64, 63, 0}}, {{0x00, 0x80, 0x7E}}},
        {"exactly -128 is no underflow", 10, {{-128, 127, 0}}, {{0, 0x80, 0x7F}}},
        {"buttons", 10, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 0xFC}}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}}},
        {"a speed of 0 in the file counts as 1", 0, {{10, 0, 0}}, {{0, 1, 0}}},
        {"a speed of 1000 in the file counts as 20", 1000, {{10, 0, 0}}, {{0, 20, 0}}},
        {"movement of any size",
         20,
         {{INT_MAX, INT_MIN, 0}, {INT_MIN, INT_MAX, 0}},
         {{0x10 | 0x80, 0x7F, 0x80}, {0x20 | 0x40, 0x80, 0x7F}}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        SccRig fresh;  // remainders start at zero
        fresh.settings.MouseSpeed = c.speed;
        fresh.scc.mouse_capture(true);
        fresh.mouse.moves.assign(c.moves.begin(), c.moves.end());
        for (const std::vector<uint8_t>& want : c.packets) {
            // The packet has to be read to its end before the next request, because waiting bytes
            // hold back a new sample.
            fresh.request_packet();
            EXPECT_EQ(fresh.read_packet(), want);
        }
    }
}

TEST_F(SccTest, ResetDropsThePacketButKeepsTheRegisters) {
    scc.mouse_capture(true);
    mouse.moves.push_back({5, 5, 0});
    request_packet();
    write_b(2, 0x50);
    scc.reset();
    EXPECT_EQ(scc.read(kBData), 0);
    // This 0x01 was written by request_packet(): the receiver stays enabled over a reset although
    // the waiting bytes are gone.
    EXPECT_EQ(scc.wr[3], 0x01);
    EXPECT_EQ(scc.wr[2], 0x50);
}

// A `want` of -1 means that the device supplies no vector.
struct VectorCase {
    uint8_t wr9, wr2;
    int level;
    int want;
};

TEST_F(SccTest, AcknowledgeVectorsByWr9) {
    // With VIS (0x01) set, the status 010 replaces three bits of WR2: bits 3-1 normally, bits 6-4
    // when WR9 has 0x10. So 0xFF becomes 0xF5 or 0xAF, and 0x50 becomes 0x54 or 0x20.
    const VectorCase cases[] = {
        {0x09, 0x50, 5, 0x54},                                                // MIE, VIS, status low
        {0x19, 0x50, 5, 0x20},                                                // status high
        {0x19, 0xFF, 5, 0xAF}, {0x09, 0xFF, 5, 0xF5}, {0x08, 0x50, 5, 0x50},  // no VIS: WR2 as written
        {0x0A, 0x50, 5, -1},                                                  // NV: autovector
        {0x0B, 0x50, 5, -1},   {0x09, 0x50, 4, -1},                           // another level
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "WR9 " << int(c.wr9) << " level " << c.level);
        write_b(2, c.wr2);
        write_b(9, c.wr9);
        // Raised on the level under test, so the check below also covers the cases that return -1:
        // they clear their request too.
        irq.raise(c.level, scc.ack_routine());
        EXPECT_EQ(scc.irq_ack(c.level), c.want);
        EXPECT_FALSE(irq.pending(c.level)) << "the acknowledge clears the request";
    }
}

TEST_F(SccTest, ChannelAReachesTheSharedRegisters) {
    scc.write(kACommand, 0x32);  // bits 7-4 ignored here: register 2
    scc.write(kACommand, 0x60);
    scc.write(kACommand, 9);
    scc.write(kACommand, 0x08);  // MIE without VIS
    EXPECT_EQ(scc.wr[2], 0x60);
    EXPECT_EQ(scc.wr[9], 0x08);
    EXPECT_EQ(scc.irq_ack(Scc::kIrqLevel), 0x60) << "the vector copy follows channel A's WR2";
    scc.write(kACommand, 0x00);  // selects nothing
    scc.write(kACommand, 0x44);  // so this selects register 4, which channel A ignores
    scc.write(kACommand, 0x77);
    EXPECT_EQ(scc.wr[4], 0x00);
    scc.write(kAData, 0x12);  // data ports transmit nothing
    EXPECT_EQ(scc.read(kAData), 0);
}

TEST_F(SccTest, ChannelBCommandBitsSelectNothing) {
    scc.write(kBCommand, 0x32);  // bits 7-4 set: no register selected
    scc.write(kBCommand, 0x05);  // so this selects register 5
    scc.write(kBCommand, 0x60);
    // Had 0x32 selected register 2, as it does on channel A, the 0x05 would have landed here.
    EXPECT_EQ(scc.wr[2], 0x00);
    EXPECT_EQ(scc.wr[5], 0x60);
}

TEST_F(SccTest, ChannelAStatusReads) {
    scc.mouse_capture(true);
    scc.write(kACommand, 3);
    EXPECT_EQ(scc.read(kACommand), 0x00) << "no byte waiting";
    request_packet();
    scc.write(kACommand, 3);
    EXPECT_EQ(scc.read(kACommand), 0x04) << "channel B receive pending";
    // Same value, other register: the read before this one put the pointer back to 0, so this is
    // the transmit status and not the pending bits.
    EXPECT_EQ(scc.read(kACommand), 0x04) << "pointer 0 now: transmit buffer empty";
    scc.write(kACommand, 7);
    EXPECT_EQ(scc.read(kACommand), 0x00);
}

TEST_F(SccTest, OtherAddressesReadZero) {
    for (uint32_t a : {0xE98000u, 0xE98002u, 0xE98008u, 0xE98009u, 0xE99FFFu}) {
        scc.write(a, 0xFF);
        EXPECT_EQ(scc.read(a), 0) << std::hex << a;
    }
    // Each address also took a 0xFF write, so a port decoded too loosely would have left a mark in
    // a register.
    EXPECT_EQ(scc.wr, (std::array<uint8_t, 16>{}));
}

struct PollCase {
    const char* what;
    uint8_t wr1, wr9;
    bool packet;
    bool raised;
};

TEST_F(SccTest, PollRaisesLevelFiveWhileBytesWait) {
    // Bits 4-3 of WR1 choose the receive interrupt mode, and just the value 10 counts here: 0x17 &
    // 0x18 is 0x10, while 0x18 has both bits set and raises nothing. WR9 must have 0x08.
    const PollCase cases[] = {
        {"every character, MIE, bytes waiting", 0x10, 0x08, true, true},
        {"other bits of WR1 and WR9 do not matter", 0x17, 0x0B, true, true},
        {"first character only", 0x08, 0x08, true, false},
        {"special conditions only", 0x18, 0x08, true, false},
        {"interrupts off", 0x00, 0x08, true, false},
        {"no MIE", 0x10, 0x01, true, false},
        {"nothing waiting", 0x10, 0x08, false, false},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.what);
        SccRig fresh;
        fresh.scc.mouse_capture(true);
        fresh.write_b(1, c.wr1);
        fresh.write_b(9, c.wr9);
        if (c.packet) fresh.request_packet();
        fresh.scc.poll();
        EXPECT_EQ(fresh.irq.pending(Scc::kIrqLevel), c.raised);
        if (c.raised) {
            // Raised again at every poll while bytes remain, not after the last is read.
            fresh.irq.clear(Scc::kIrqLevel);
            fresh.read_packet();
            fresh.scc.poll();
            EXPECT_FALSE(fresh.irq.pending(Scc::kIrqLevel));
        }
    }
}

}  // namespace
}  // namespace mivoda
