// MC68901 MFP: register rules, interrupt channels and vectors, timers, GPIP.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

using R = Mfp::Reg;

constexpr uint32_t kBase = 0xE88000;
constexpr uint32_t reg_address(int n) { return kBase + 1 + 2 * uint32_t(n); }

// The CRTC's power-on timing: V-DISP edge on line 0 whichever edge AER selects,
// raster line 0, no horizontal total.
constexpr Mfp::VideoTiming kDefaultTiming{567, 318, 0, 0, 0, 0, 0, 0};

// Puts timing values into the CRTC's published values, as its register writes would.
void set_video(Crtc& crtc, const Mfp::VideoTiming& v) {
    crtc.v_total = uint16_t(v.v_total);
    crtc.cycles_per_line = uint16_t(v.cycles_per_line);
    crtc.v_disp_start = uint16_t(v.v_disp_start);
    crtc.v_disp_end = uint16_t(v.v_disp_end);
    crtc.raster_irq_line = uint16_t(v.raster_irq_line);
    crtc.crtc_regs[1] = v.R00;
    crtc.crtc_regs[5] = v.R02;
    crtc.crtc_regs[7] = v.R03;
}

class MfpTest : public test::MachineTest {
protected:
    void SetUp() override { m->mfp.reset(); }

    uint8_t rd(int n) { return m->bus.read8(reg_address(n)); }
    void wr(int n, uint8_t v) { m->bus.write8(reg_address(n), v); }
    uint8_t& reg(int n) { return m->mfp.mfp_regs[size_t(n)]; }
    // Places the CPU `position` cycles (10 MHz) into a scanline of the machine's clock.
    void at_position(int32_t position) {
        m->cpu.ctx.cycles = kLineBudget;
        m->cpu.ctx.parked_cycles = 0;
        m->clock.begin_line(Clock::kUnitMhz);
        m->cpu.ctx.cycles = kLineBudget - position;
    }
    static constexpr int32_t kLineBudget = 1000;

    // Bit of `channel` in its A (15-8) or B (7-0) register.
    bool bit(int a_reg, int channel) {
        const int n = channel >= 8 ? a_reg : a_reg + 1;
        return (reg(n) >> (channel & 7)) & 1;
    }
    // Enables and unmasks the channels of the 16-bit mask (A in the high byte).
    void enable(uint16_t channels) {
        wr(R::IERA, uint8_t(channels >> 8));
        wr(R::IERB, uint8_t(channels));
        wr(R::IMRA, uint8_t(channels >> 8));
        wr(R::IMRB, uint8_t(channels));
    }
    // Takes the presented interrupt the way the CPU does, through the routine
    // registered with the arbitration.
    int take() { return m->cpu.ctx.irq_ack(int(m->cpu.ctx.irq_level)); }

    bool level6() { return m->irq.pending(6) && m->cpu.ctx.irq_level == 6; }
};

// ---- reset and bus decode ----

TEST_F(MfpTest, ResetLoadsPowerOnValuesOverAnyEarlierState) {
    // Registers that read back as stored; the counters and the computed reads follow.
    struct Case {
        int n;
        uint8_t value;
    };
    const Case cases[] = {
        {R::AER, 0x06},  {R::DDR, 0x00},   {R::IERA, 0x18}, {R::IERB, 0x3E}, {R::IPRA, 0x00}, {R::IPRB, 0x00},
        {R::ISRA, 0x00}, {R::ISRB, 0x00},  {R::IMRA, 0x18}, {R::IMRB, 0x3E}, {R::VR, 0x40},   {R::TACR, 0x08},
        {R::TBCR, 0x01}, {R::TCDCR, 0x77}, {R::SCR, 0x00},  {R::UCR, 0x88},  {R::TSR, 0x81},
    };
    for (int n = 0; n < R::Count; ++n) reg(n) = uint8_t(0xA5 ^ n);
    for (auto& c : m->mfp.timer_counter) c = 12345;
    m->mfp.reset();
    for (const Case& c : cases) EXPECT_EQ(rd(c.n), c.value) << "register " << c.n;
    const uint8_t stored[R::Count] = {0x7B, 0x06, 0x00, 0x18, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x18, 0x3E, 0x40,
                                      0x08, 0x01, 0x77, 0x01, 0x0D, 0xC8, 0x14, 0x00, 0x88, 0x01, 0x81, 0x00};
    for (int n = 0; n < R::Count; ++n) EXPECT_EQ(reg(n), stored[n]) << "register " << n;
    for (int32_t c : m->mfp.timer_counter) EXPECT_EQ(c, 0);
}

TEST_F(MfpTest, ResetLeavesArbitrationAndReceiveSideAlone) {
    enable(0x8000);
    m->mfp.request(15);
    ASSERT_TRUE(level6());
    m->mfp.receive_byte = 0x1E;
    m->mfp.byte_waiting = true;
    m->mfp.reset();
    EXPECT_TRUE(level6());
    EXPECT_EQ(m->mfp.receive_byte, 0x1E);
    EXPECT_TRUE(m->mfp.byte_waiting);
    // Nothing is eligible any more, so the stale request is the unrequested case.
    EXPECT_EQ(take(), -1);
    EXPECT_EQ(m->diagnostics.take(),
              std::vector<std::string>{"The MFP was asked for an interrupt vector with no interrupt pending; it "
                                       "answered with the default vector (-1)."});
}

TEST_F(MfpTest, BusDecodeOfThePage) {
    wr(R::VR, 0x5A);
    struct Case {
        uint32_t address;
        uint8_t value;
    };
    const Case cases[] = {
        {0xE88000, 0xFF}, {0xE88016, 0xFF}, {0xE8802E, 0xFF},  // even addresses
        {0xE88017, 0x5A},                                      // VR, register 11
        {0xE88030, 0x00}, {0xE88031, 0x00}, {0xE88041, 0x00}, {0xE89FFF, 0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(m->bus.read8(c.address), c.value) << std::hex << c.address;
}

TEST_F(MfpTest, WritesOutsideTheRegistersChangeNothing) {
    const uint32_t addresses[] = {0xE88000, 0xE88002, 0xE88016, 0xE8802E, 0xE88030, 0xE88031, 0xE88037, 0xE89FFF};
    for (uint32_t address : addresses) {
        const auto before = m->mfp.mfp_regs;
        const auto counters = m->mfp.timer_counter;
        m->bus.write8(address, 0x00);
        m->bus.write8(address, 0xFF);
        EXPECT_EQ(m->mfp.mfp_regs, before) << std::hex << address;
        EXPECT_EQ(m->mfp.timer_counter, counters) << std::hex << address;
    }
    EXPECT_FALSE(m->irq.pending(6));
}

// ---- register write rules ----

TEST_F(MfpTest, RegisterWriteRules) {
    struct Case {
        const char* what;
        int n;           // register written
        uint8_t before;  // its stored value before
        uint8_t value;   // written
        int check;       // register checked afterwards
        uint8_t check_before;
        uint8_t expect;  // its stored value afterwards
    };
    const Case cases[] = {
        {"AER stored", R::AER, 0x00, 0xA5, R::AER, 0x00, 0xA5},
        {"DDR stored", R::DDR, 0x00, 0x3C, R::DDR, 0x00, 0x3C},
        {"VR stored", R::VR, 0x40, 0x97, R::VR, 0x40, 0x97},
        {"SCR stored", R::SCR, 0x00, 0x11, R::SCR, 0x00, 0x11},
        {"UCR stored", R::UCR, 0x88, 0x02, R::UCR, 0x88, 0x02},
        {"RSR stored", R::RSR, 0x01, 0x7E, R::RSR, 0x01, 0x7E},
        {"GPIP stored, unused", R::GPIP, 0x7B, 0x00, R::GPIP, 0x7B, 0x00},
        {"IPRA 0xFE clears channel 8 only", R::IPRA, 0xFF, 0xFE, R::IPRA, 0xFF, 0xFE},
        {"IPRB ANDs", R::IPRB, 0x5A, 0xF0, R::IPRB, 0x5A, 0x50},
        {"IPRA cannot set", R::IPRA, 0x00, 0xFF, R::IPRA, 0x00, 0x00},
        {"ISRA ANDs", R::ISRA, 0xC0, 0x7F, R::ISRA, 0xC0, 0x40},
        {"ISRB ANDs", R::ISRB, 0x0F, 0xFC, R::ISRB, 0x0F, 0x0C},
        {"IMRA stored", R::IMRA, 0x18, 0xE7, R::IMRA, 0x18, 0xE7},
        {"IMRB stored", R::IMRB, 0x3E, 0x01, R::IMRB, 0x3E, 0x01},
        {"IERA stored", R::IERA, 0x18, 0xF0, R::IERA, 0x18, 0xF0},
        {"IERA drops disabled requests", R::IERA, 0xFF, 0x0F, R::IPRA, 0xFF, 0x0F},
        {"IERB drops disabled requests", R::IERB, 0xFF, 0xA0, R::IPRB, 0x3C, 0x20},
        {"IERA leaves IPRB", R::IERA, 0xFF, 0x00, R::IPRB, 0x3C, 0x3C},
        {"TSR forces buffer empty", R::TSR, 0x81, 0x00, R::TSR, 0x81, 0x80},
        {"TSR keeps other bits", R::TSR, 0x81, 0x15, R::TSR, 0x81, 0x95},
        {"UDR write ignored", R::UDR, 0x00, 0x55, R::UDR, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        m->mfp.reset();
        reg(c.check) = c.check_before;
        reg(c.n) = c.before;
        wr(c.n, c.value);
        EXPECT_EQ(reg(c.check), c.expect) << c.what;
    }
}

TEST_F(MfpTest, ComputedReadsIgnoreTheStoredByte) {
    m->mfp.key_queue_empty = true;
    reg(R::RSR) = 0x01;
    EXPECT_EQ(rd(R::RSR), 0x81);
    m->mfp.key_queue_empty = false;
    reg(R::RSR) = 0x81;
    EXPECT_EQ(rd(R::RSR), 0x01);
    // The GPIP byte the guest wrote never shows; the fixed bits do.
    set_video(m->crtc, kDefaultTiming);
    wr(R::GPIP, 0x00);
    EXPECT_EQ(rd(R::GPIP) & 0x2F, 0x03);
    wr(R::GPIP, 0xFF);
    EXPECT_EQ(rd(R::GPIP) & 0x2F, 0x03);
}

TEST_F(MfpTest, UdrReadHandsTheByteOverOnce) {
    m->mfp.receive_byte = 0x9E;
    m->mfp.byte_waiting = true;
    wr(R::UDR, 0x12);  // nothing is transmitted, the receive byte stays
    EXPECT_EQ(rd(R::UDR), 0x9E);
    EXPECT_FALSE(m->mfp.byte_waiting);
    EXPECT_EQ(rd(R::UDR), 0x9E);  // a polling guest reads the same byte again
    EXPECT_FALSE(m->mfp.byte_waiting);
}

TEST_F(MfpTest, AerAccessorFollowsWrites) {
    for (uint8_t v : {0x00, 0x10, 0x40, 0x50, 0xFF}) {
        wr(R::AER, v);
        EXPECT_EQ(m->mfp.AER(), v);
    }
}

// ---- channels, priorities, vectors ----

TEST_F(MfpTest, RequestRecordsOnlyEnabledChannels) {
    struct Case {
        int channel;
        uint16_t ier, imr, isr;
        bool pending;  // IPR bit afterwards
        bool raised;   // level 6 presented
    };
    const Case cases[] = {
        {15, 0x8000, 0x8000, 0x0000, true, true},
        {15, 0x0000, 0x8000, 0x0000, false, false},  // disabled: not even recorded
        {15, 0x8000, 0x0000, 0x0000, true, false},   // masked: recorded, not raised
        {15, 0x8000, 0x8000, 0x8000, true, false},   // in service
        {6, 0x0040, 0x0040, 0x0000, true, true},
        {6, 0x4000, 0x4000, 0x0000, false, false},  // channel 14 enabled, not 6
        {0, 0x0001, 0x0001, 0x0000, true, true},
        {8, 0x0100, 0x0100, 0x0000, true, true},
        {7, 0x0100, 0x0100, 0x0000, false, false},
        {12, 0x1000, 0x1000, 0x0800, true, true},  // another channel's ISR is no bar
        {3, 0x0008, 0x0008, 0x0000, true, true},
    };
    for (const Case& c : cases) {
        m->irq.clear(6);
        m->mfp.reset();
        wr(R::IERA, uint8_t(c.ier >> 8));
        wr(R::IERB, uint8_t(c.ier));
        wr(R::IMRA, uint8_t(c.imr >> 8));
        wr(R::IMRB, uint8_t(c.imr));
        reg(R::ISRA) = uint8_t(c.isr >> 8);
        reg(R::ISRB) = uint8_t(c.isr);
        ASSERT_FALSE(m->irq.pending(6));
        m->mfp.request(c.channel);
        EXPECT_EQ(bit(R::IPRA, c.channel), c.pending) << "channel " << c.channel;
        EXPECT_EQ(level6(), c.raised) << "channel " << c.channel;
    }
}

TEST_F(MfpTest, AcknowledgeTakesChannelsInPriorityOrder) {
    struct Case {
        std::vector<int> requests;
        uint8_t vr;
        std::vector<int> vectors;  // in the order the CPU gets them
    };
    const Case cases[] = {
        {{4, 13, 8}, 0x40, {0x4D, 0x48, 0x44}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0x40, {0x47, 0x46, 0x45, 0x44, 0x43, 0x42, 0x41, 0x40}},
        {{8, 15, 14, 9}, 0x40, {0x4F, 0x4E, 0x49, 0x48}},
        {{12, 6, 12}, 0xF0, {0xFC, 0xF6}},  // a repeated request is one pending bit
        {{6, 13}, 0x07, {0x0D, 0x06}},      // VR low bits never reach the vector
        {{15, 3}, 0x48, {0x4F, 0x43}},      // S mode: in service does not block lower
        {{5}, 0xAF, {0xA5}},
    };
    for (const Case& c : cases) {
        m->irq.clear(6);
        m->mfp.reset();
        enable(0xFFFF);
        wr(R::VR, c.vr);
        for (int ch : c.requests) m->mfp.request(ch);
        std::vector<int> got;
        while (level6() && got.size() < 20) got.push_back(take());
        EXPECT_EQ(got, c.vectors) << "VR " << int(c.vr);
        EXPECT_FALSE(m->irq.pending(6));
        EXPECT_EQ(m->cpu.ctx.irq_level, 0u);
        EXPECT_EQ(reg(R::IPRA) | reg(R::IPRB), 0);
        // Automatic end of interrupt leaves nothing in service; S mode marks each taken one.
        uint16_t taken = 0;
        for (int v : c.vectors) taken |= uint16_t(1u << (v & 15));
        const uint16_t isr = uint16_t((reg(R::ISRA) << 8) | reg(R::ISRB));
        EXPECT_EQ(isr, (c.vr & 0x08) ? taken : 0);
    }
    EXPECT_EQ(m->diagnostics.waiting(), 0u);
}

TEST_F(MfpTest, SoftwareEndOfInterruptHoldsOnlyTheSameChannel) {
    enable(0xC000);
    wr(R::VR, 0x48);
    m->mfp.request(15);
    ASSERT_TRUE(level6());
    EXPECT_EQ(take(), 0x4F);
    EXPECT_EQ(reg(R::ISRA), 0x80);
    m->mfp.request(15);  // stays pending behind its own in-service bit
    EXPECT_TRUE(bit(R::IPRA, 15));
    EXPECT_FALSE(m->irq.pending(6));
    m->mfp.request(14);  // a lower channel still gets through
    ASSERT_TRUE(level6());
    EXPECT_EQ(take(), 0x4E);
    EXPECT_FALSE(m->irq.pending(6));
    wr(R::ISRB, 0x00);  // clears nothing of channel 15
    EXPECT_FALSE(m->irq.pending(6));
    wr(R::ISRA, 0x7F);  // the guest's end of interrupt for channel 15
    ASSERT_TRUE(level6());
    EXPECT_EQ(take(), 0x4F);
}

TEST_F(MfpTest, MaskAndEnableWritesReevaluateLevel6) {
    enable(0x2000);
    wr(R::IMRA, 0x00);
    m->mfp.request(13);
    EXPECT_FALSE(m->irq.pending(6));
    wr(R::IMRA, 0x20);  // unmasking presents the waiting request
    EXPECT_TRUE(level6());
    wr(R::IMRA, 0x00);  // masking withdraws it
    EXPECT_FALSE(m->irq.pending(6));
    EXPECT_EQ(m->cpu.ctx.irq_level, 0u);
    wr(R::IMRA, 0x20);
    EXPECT_TRUE(level6());
    wr(R::IPRA, 0xDF);  // the guest cancels the request
    EXPECT_FALSE(m->irq.pending(6));
    m->mfp.request(13);
    EXPECT_TRUE(level6());
    wr(R::IERA, 0x00);  // disabling drops it
    EXPECT_FALSE(m->irq.pending(6));
    EXPECT_EQ(reg(R::IPRA), 0);
}

TEST_F(MfpTest, RaisingParksTheCpuBudget) {
    enable(0x8000);
    m->cpu.ctx.cycles = 200;
    m->cpu.ctx.parked_cycles = 0;
    m->mfp.request(15);
    EXPECT_EQ(m->cpu.ctx.cycles, 0);
    EXPECT_EQ(m->cpu.ctx.parked_cycles, 200);
}

TEST_F(MfpTest, AcknowledgeWithoutRequest) {
    struct Case {
        int level;
        bool message;
    };
    const Case cases[] = {{6, true}, {5, false}, {1, false}};
    for (const Case& c : cases) {
        m->irq.raise(c.level);  // someone else's level, or a stale level 6
        EXPECT_EQ(m->mfp.ack(c.level), -1);
        EXPECT_FALSE(m->irq.pending(c.level));
        const std::vector<std::string> reported = m->diagnostics.take();
        ASSERT_EQ(reported.size(), c.message ? 1u : 0u) << "level " << c.level;
        if (c.message) {
            EXPECT_EQ(reported[0],
                      "The MFP was asked for an interrupt vector with no interrupt pending; it answered with the "
                      "default vector (-1).");
        }
    }
}

TEST_F(MfpTest, AcknowledgeOfAnotherLevelLeavesChannelsAlone) {
    enable(0x8000);
    m->mfp.request(15);
    m->irq.raise(2);
    EXPECT_EQ(m->mfp.ack(2), -1);
    EXPECT_TRUE(bit(R::IPRA, 15));
    EXPECT_TRUE(level6());
    EXPECT_EQ(m->diagnostics.waiting(), 0u);
}

// ---- timers ----

struct TimerSetup {
    const char* what;
    int control;  // control register
    uint8_t control_value;
    int data;  // data register
    uint8_t data_value;
    int timer;
    int channel;
    int32_t period;  // 25 ns units, by hand: 10 x divisor x data (256 for 0)
};

const TimerSetup kDelayTimers[] = {
    {"A /4 x256", R::TACR, 0x01, R::TADR, 0x00, Mfp::kTimerA, 13, 10240},
    {"A /200 x1", R::TACR, 0x07, R::TADR, 0x01, Mfp::kTimerA, 13, 2000},
    {"A /16 x255", R::TACR, 0x03, R::TADR, 0xFF, Mfp::kTimerA, 13, 40800},
    {"B /4 x13", R::TBCR, 0x01, R::TBDR, 0x0D, Mfp::kTimerB, 8, 520},
    {"B /10 x1, bit 3 ignored", R::TBCR, 0x0A, R::TBDR, 0x01, Mfp::kTimerB, 8, 100},
    {"B /64 x256, high bits ignored", R::TBCR, 0xF5, R::TBDR, 0x00, Mfp::kTimerB, 8, 163840},
    {"C /200 x200", R::TCDCR, 0x70, R::TCDR, 0xC8, Mfp::kTimerC, 5, 400000},
    {"C /50 x3", R::TCDCR, 0x40, R::TCDR, 0x03, Mfp::kTimerC, 5, 1500},
    {"D /200 x20", R::TCDCR, 0x07, R::TDDR, 0x14, Mfp::kTimerD, 4, 40000},
    {"D /100 x256, bit 3 ignored", R::TCDCR, 0x0E, R::TDDR, 0x00, Mfp::kTimerD, 4, 256000},
};

TEST_F(MfpTest, DelayTimersLoadTheirPeriodOnEveryWrite) {
    for (const TimerSetup& s : kDelayTimers) {
        m->mfp.reset();
        // Data first, then control; either write reloads.
        wr(s.data, s.data_value);
        m->mfp.timer_counter[size_t(s.timer)] = 7;
        wr(s.control, s.control_value);
        EXPECT_EQ(m->mfp.timer_counter[size_t(s.timer)], s.period) << s.what << " (control)";
        m->mfp.timer_counter[size_t(s.timer)] = 7;
        wr(s.data, s.data_value);
        EXPECT_EQ(m->mfp.timer_counter[size_t(s.timer)], s.period) << s.what << " (data)";
    }
}

TEST_F(MfpTest, DelayTimersFireAtTheirExactRate) {
    // Per case, a fixed t per scanline call: a timer fires at the call where the
    // accumulated 4 t reaches the next multiple of its period, once per call at most.
    struct Rate {
        uint32_t t;
        int calls;
    };
    const Rate rates[] = {{318, 400}, {625, 300}, {1, 3000}, {2560, 50}, {129, 777}};
    for (const TimerSetup& s : kDelayTimers) {
        for (const Rate& r : rates) {
            m->irq.clear(6);
            m->mfp.reset();
            wr(R::TACR, 0x00);
            wr(R::TBCR, 0x00);
            wr(R::TCDCR, 0x00);
            wr(s.data, s.data_value);
            wr(s.control, s.control_value);
            enable(uint16_t(1u << s.channel));
            const int64_t step = 4 * int64_t(r.t);
            int fired = 0, due_count = 0, first_wrong = 0;
            for (int call = 1; call <= r.calls; ++call) {
                m->mfp.tick(r.t);
                const bool now = bit(R::IPRA, s.channel);
                // Due when a period boundary lies in (4t (call - 1), 4t call].
                const bool due = (step * call) / s.period != (step * (call - 1)) / s.period;
                due_count += due;
                if (now != due && !first_wrong) first_wrong = call;
                if (now) {
                    ++fired;
                    ASSERT_TRUE(level6());
                    EXPECT_EQ(take(), 0x40 | s.channel);
                }
            }
            EXPECT_EQ(first_wrong, 0) << s.what << " t=" << r.t;
            EXPECT_EQ(fired, due_count) << s.what << " t=" << r.t;
            const int64_t total = step * r.calls;
            // Phase kept: the counter is the period less the time since the last boundary.
            EXPECT_EQ(m->mfp.timer_counter[size_t(s.timer)], s.period - total % s.period) << s.what << " t=" << r.t;
        }
    }
}

TEST_F(MfpTest, TimerAWithZeroDataFiresAfter256Microseconds) {
    wr(R::TADR, 0x00);
    wr(R::TACR, 0x01);
    enable(0x2000);
    EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerA], 10240);
    // 318 per line: 8 lines make 2544 < 2560, the ninth reaches it.
    for (int line = 1; line <= 8; ++line) {
        m->mfp.tick(318);
        EXPECT_FALSE(bit(R::IPRA, 13)) << line;
    }
    m->mfp.tick(318);
    EXPECT_TRUE(bit(R::IPRA, 13));
    EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerA], 10240 - 4 * 9 * 318 + 10240);
}

TEST_F(MfpTest, PrescalersAndTheFiringBoundary) {
    // Timer D with data 10: 100 x divisor units; t one short of a period does not
    // fire, one more unit of 100 ns does.
    const int32_t divisors[] = {4, 10, 16, 50, 64, 100, 200};
    for (int mode = 1; mode <= 7; ++mode) {
        m->mfp.reset();
        wr(R::TDDR, 10);
        wr(R::TCDCR, uint8_t(mode));
        enable(0x0010);
        const int32_t period = 100 * divisors[mode - 1];
        ASSERT_EQ(m->mfp.timer_counter[Mfp::kTimerD], period) << mode;
        m->mfp.tick(uint32_t(period / 4 - 1));
        EXPECT_FALSE(bit(R::IPRA, 4)) << mode;
        EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerD], 4) << mode;
        m->mfp.tick(1);
        EXPECT_TRUE(bit(R::IPRA, 4)) << mode;
        EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerD], period) << mode;
    }
}

TEST_F(MfpTest, StoppedTimersAndPulseWidthModesDoNothing) {
    struct Case {
        const char* what;
        uint8_t tacr, tbcr, tcdcr;
    };
    const Case cases[] = {
        {"all stopped", 0x00, 0x00, 0x00},
        {"A pulse width, B event bit only", 0x09, 0x08, 0x88},
        {"A pulse width /200", 0x0F, 0xF8, 0x88},
        {"A reset bit only", 0x10, 0x10, 0x00},
    };
    for (const Case& c : cases) {
        m->mfp.reset();
        enable(0xFFFF);
        wr(R::TACR, c.tacr);
        wr(R::TBCR, c.tbcr);
        wr(R::TCDCR, c.tcdcr);
        const auto counters = m->mfp.timer_counter;
        for (int i = 0; i < 100; ++i) m->mfp.tick(5000);
        EXPECT_EQ(m->mfp.timer_counter, counters) << c.what;
        EXPECT_EQ(reg(R::IPRA) | reg(R::IPRB), 0) << c.what;
        EXPECT_FALSE(m->irq.pending(6)) << c.what;
    }
}

TEST_F(MfpTest, TimerDataReads) {
    struct Case {
        const char* what;
        int control;
        uint8_t control_value;
        int timer;
        int32_t counter;
        int data;
        uint8_t expect;
    };
    const Case cases[] = {
        {"B /4: 95 / 40", R::TBCR, 0x01, Mfp::kTimerB, 95, R::TBDR, 2},
        {"B /4: exact count", R::TBCR, 0x01, Mfp::kTimerB, 520, R::TBDR, 13},
        {"B /4: low byte of 300", R::TBCR, 0x01, Mfp::kTimerB, 12000, R::TBDR, 0x2C},
        {"B stopped counts by 10", R::TBCR, 0x00, Mfp::kTimerB, 1234, R::TBDR, 123},
        {"B truncates toward zero", R::TBCR, 0x01, Mfp::kTimerB, -95, R::TBDR, 0xFE},
        {"A delay /10", R::TACR, 0x02, Mfp::kTimerA, 399, R::TADR, 3},
        {"A event count: bit 0 cleared", R::TACR, 0x08, Mfp::kTimerA, 0x37, R::TADR, 0x36},
        {"A event count after the last event", R::TACR, 0x08, Mfp::kTimerA, -1, R::TADR, 0xFE},
        {"A pulse width reads as event count", R::TACR, 0x0B, Mfp::kTimerA, 0x125, R::TADR, 0x24},
        {"C uses TCDCR high bits", R::TCDCR, 0x70, Mfp::kTimerC, 5999, R::TCDR, 2},
        {"C stopped while D runs", R::TCDCR, 0x07, Mfp::kTimerC, 5999, R::TCDR, 0x57},
        {"D uses TCDCR low bits", R::TCDCR, 0x05, Mfp::kTimerD, 6400, R::TDDR, 10},
    };
    for (const Case& c : cases) {
        m->mfp.reset();
        wr(c.control, c.control_value);
        m->mfp.timer_counter[size_t(c.timer)] = c.counter;
        EXPECT_EQ(rd(c.data), c.expect) << c.what;
    }
}

// ---- Timer A event count ----

// Runs `frames` frames of tick calls at t = 318 and returns the scanlines (as
// frame * v_total + line) at which channel 13 was requested.
std::vector<int> event_fires(Machine& m, uint32_t v_total, int frames, int first_line = 0) {
    std::vector<int> fires;
    for (int f = 0; f < frames; ++f) {
        for (uint32_t line = f == 0 ? uint32_t(first_line) : 0; line < v_total; ++line) {
            m.crtc.current_line = line;
            m.mfp.tick(318);
            if (m.mfp.mfp_regs[R::IPRA] & 0x20) {
                fires.push_back(int(uint32_t(f) * v_total + line));
                m.mfp.write(reg_address(R::IPRA), 0xDF);
            }
        }
    }
    return fires;
}

TEST_F(MfpTest, EventCountAfterResetFiresOnEveryEdge) {
    set_video(m->crtc, kDefaultTiming);  // edge at line 0 either way
    wr(R::IERA, 0x38);
    // Counter 0 fires at once, then the edge at line 0 of every following frame.
    EXPECT_EQ(event_fires(*m, 567, 3, 1), (std::vector<int>{1, 567, 2 * 567}));
    // With the reset IERA only channels 12 and 11 are enabled: nothing is recorded.
    m->mfp.reset();
    EXPECT_TRUE(event_fires(*m, 567, 3, 1).empty());
}

TEST_F(MfpTest, EventCountDividesTheEdges) {
    set_video(m->crtc, kDefaultTiming);
    wr(R::IERA, 0x20);
    wr(R::TADR, 3);
    wr(R::TACR, 0x08);
    EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerA], 3);
    EXPECT_EQ(event_fires(*m, 567, 7), (std::vector<int>{2 * 567, 5 * 567}));
    EXPECT_EQ(rd(R::TADR), 2);  // one edge since the reload at frame 5, 2 to go
}

TEST_F(MfpTest, EventCountWithZeroDataFiresUntilTheNextEdge) {
    set_video(m->crtc, kDefaultTiming);
    wr(R::IERA, 0x20);
    wr(R::TADR, 0);
    wr(R::TACR, 0x08);
    std::vector<int> expected;
    for (int line = 1; line < 567; ++line) expected.push_back(line);
    // At the edge (line 0 of the next frame) the counter goes to -1 and stays silent.
    EXPECT_EQ(event_fires(*m, 567, 3, 1), expected);
    EXPECT_EQ(m->mfp.timer_counter[Mfp::kTimerA], -2);  // one more edge, one lower
    wr(R::TADR, 1);                                     // a write restarts it
    EXPECT_EQ(event_fires(*m, 567, 1, 1), (std::vector<int>{}));
    EXPECT_EQ(event_fires(*m, 567, 1), (std::vector<int>{0}));
}

TEST_F(MfpTest, EventLineFollowsTheVdispEdge) {
    struct Case {
        uint32_t v_total, vdisp_start, vdisp_end;
        uint8_t aer;
        int64_t line;
    };
    const Case cases[] = {
        {567, 40, 552, 0x10, 40},                              // AER bit 4 set: start of display
        {567, 40, 552, 0xEF, 552},                             // clear: end of display
        {567, 40, 566, 0x00, 566}, {567, 40, 567, 0x00, 566},  // end at or past the frame: its last line
        {567, 40, 600, 0x06, 566}, {567, 600, 700, 0x10, 600}, {0, 0, 0, 0x00, -1},  // no lines: no edge
    };
    for (const Case& c : cases) {
        Mfp::VideoTiming v{c.v_total, 318, c.vdisp_start, c.vdisp_end, 0, 0, 0, 0};
        EXPECT_EQ(Mfp::event_line(v, c.aer), c.line)
            << c.v_total << " " << c.vdisp_start << " " << c.vdisp_end << " aer " << int(c.aer);
    }
}

TEST_F(MfpTest, EventCountCountsAtTheCrtcEdgeLine) {
    struct Case {
        uint32_t vdisp_end;
        uint8_t aer;
        int line;
    };
    const Case cases[] = {{552, 0x10, 40}, {552, 0x00, 552}, {600, 0x00, 566}};
    for (const Case& c : cases) {
        set_video(m->crtc, Mfp::VideoTiming{567, 318, 40, c.vdisp_end, 0, 0, 0, 0});
        m->mfp.reset();
        wr(R::IERA, 0x20);
        wr(R::AER, c.aer);
        wr(R::TADR, 1);
        EXPECT_EQ(event_fires(*m, 567, 2), (std::vector<int>{c.line, 567 + c.line})) << int(c.aer);
    }
}

// ---- GPIP ----

TEST_F(MfpTest, GpipInputs) {
    // R00 100, R02 20, R03 80 on a 300-cycle line: display from cycle 60 to 240.
    const Mfp::VideoTiming v{567, 300, 40, 552, 100, 100, 20, 80};
    // R00 3, R02 1, R03 2 on 100 cycles: 33.3 to 66.7, fractional bounds.
    const Mfp::VideoTiming thirds{567, 100, 40, 552, 100, 3, 1, 2};
    const Mfp::VideoTiming no_total{567, 300, 40, 552, 100, 0, 20, 80};
    const Mfp::VideoTiming line318{567, 318, 40, 552, 100, 100, 20, 80};  // 63.6 to 254.4
    struct Case {
        const char* what;
        const Mfp::VideoTiming* video;
        uint32_t line;
        uint64_t position;  // 10 MHz cycles into the line
        uint8_t expect;
    };
    const Case cases[] = {
        {"line start", &v, 50, 0, 0xD3},
        {"display starts", &v, 50, 60, 0x53},
        {"just before display", &v, 50, 59, 0xD3},
        {"last display cycle", &v, 50, 239, 0x53},
        {"display ended", &v, 50, 240, 0xD3},
        {"past the line", &v, 50, 305, 0xD3},
        {"raster line", &v, 100, 0, 0x93},
        {"raster line in display", &v, 100, 150, 0x13},
        {"above display", &v, 39, 150, 0x43},
        {"first displayed line", &v, 40, 150, 0x53},
        {"last displayed line", &v, 551, 150, 0x53},
        {"below display", &v, 552, 150, 0x43},
        {"fraction: 33 is before", &thirds, 50, 33, 0xD3},
        {"fraction: 34 is inside", &thirds, 50, 34, 0x53},
        {"fraction: 66 is inside", &thirds, 50, 66, 0x53},
        {"fraction: 67 is after", &thirds, 50, 67, 0xD3},
        {"R00 = 0: never in display", &no_total, 50, 150, 0xD3},
        {"position wraps at 65536", &line318, 50, 65536 + 100, 0x53},
        {"a line overrun past its end", &line318, 50, 400, 0xD3},
    };
    for (const Case& c : cases) EXPECT_EQ(Mfp::gpip_input(*c.video, c.line, c.position), c.expect) << c.what;
}

TEST_F(MfpTest, GpipReadUsesTheCurrentLineAndCycles) {
    set_video(m->crtc, kDefaultTiming);
    struct Case {
        uint32_t line;
        int32_t position;
        uint8_t expect;
    };
    // Power-on timing: raster line 0, no displayed lines, no horizontal total.
    const Case cases[] = {{0, 0, 0x83}, {1, 0, 0xC3}, {566, 318, 0xC3}, {0, 338, 0x83}};
    for (const Case& c : cases) {
        m->crtc.current_line = c.line;
        at_position(c.position);
        EXPECT_EQ(rd(R::GPIP), c.expect) << c.line;
    }
}

TEST_F(MfpTest, GpipReadFromTheCrtcTiming) {
    set_video(m->crtc, Mfp::VideoTiming{567, 300, 40, 552, 100, 100, 20, 80});
    struct Case {
        uint32_t line;
        int32_t position;
        uint8_t expect;
    };
    const Case cases[] = {{100, 0, 0x93}, {99, 0, 0xD3}, {101, 150, 0x53}, {20, 150, 0x43}, {560, 290, 0xC3}};
    for (const Case& c : cases) {
        m->crtc.current_line = c.line;
        at_position(c.position);
        EXPECT_EQ(rd(R::GPIP), c.expect) << c.line << " " << c.position;
    }
}

// The chip alone, its video inputs on a fake CRTC: a GPIP read and Timer A's event
// input sample the lines at the moment they need them.
TEST(MfpAlone, GpipAndTheEventInputSampleTheVideoLines) {
    struct FakeCrtc {
        Mfp::VideoTiming timing{567, 300, 40, 552, 100, 100, 20, 80};
        uint32_t line = 0;
        Mfp::VideoTiming video() const { return timing; }
        Mfp::BeamPosition beam() const { return {line, timing.v_disp_start, timing.v_disp_end, timing.v_total}; }
    } crtc;
    CpuContext cpu;
    Irq irq(cpu);
    Clock clock(cpu);
    DiagnosticsLog diagnostics;
    Mfp mfp(irq, clock, diagnostics);
    mfp.video_line.connect<&FakeCrtc::video>(crtc);
    mfp.beam_line.connect<&FakeCrtc::beam>(crtc);
    clock.begin_line(Clock::kUnitMhz);  // the start of a line
    struct Case {
        uint32_t line;
        uint32_t raster_irq_line;
        uint8_t expect;
    };
    const Case cases[] = {{100, 100, 0x93}, {99, 100, 0xD3}, {20, 100, 0xC3}, {20, 20, 0x83}};
    for (const Case& c : cases) {
        crtc.line = c.line;
        crtc.timing.raster_irq_line = c.raster_irq_line;
        EXPECT_EQ(mfp.read(reg_address(R::GPIP)), c.expect) << c.line;
    }
    // Event count: Timer A counts one on the V-DISP start line, and only there.
    mfp.write(reg_address(R::AER), Mfp::kAerVdisp);
    mfp.write(reg_address(R::TADR), 2);
    mfp.write(reg_address(R::TACR), 0x08);
    for (const uint32_t line : {39u, 41u, 40u}) {
        crtc.line = line;
        mfp.tick(640);
    }
    EXPECT_EQ(mfp.timer_counter[Mfp::kTimerA], 1) << "one event of two";
    crtc.timing.v_disp_start = 60;  // a new display start moves the event line
    crtc.line = 40;
    mfp.tick(640);
    EXPECT_EQ(mfp.timer_counter[Mfp::kTimerA], 1);
    crtc.line = 60;
    mfp.tick(640);
    EXPECT_EQ(mfp.timer_counter[Mfp::kTimerA], 2) << "the second event reloads TADR";
}

TEST_F(MfpTest, GpipFollowsCrtcRegisterWrites) {
    // R00, R02 and R03 written by the guest: the low bytes are the ones that count.
    m->bus.write8(0xE80000, 0x00);
    m->bus.write8(0xE80001, 100);
    m->bus.write8(0xE80004, 0x00);
    m->bus.write8(0xE80005, 20);
    m->bus.write8(0xE80006, 0x00);
    m->bus.write8(0xE80007, 80);
    const uint32_t cpl = m->crtc.cycles_per_line;
    m->crtc.current_line = 1;
    struct Case {
        uint32_t position;  // cycles spent in the line
        bool displaying;
    };
    const Case cases[] = {{0, false}, {cpl * 20 / 100 + 1, true}, {cpl * 80 / 100 - 1, true}, {cpl - 1, false}};
    for (const Case& c : cases) {
        at_position(int32_t(c.position));
        EXPECT_EQ((rd(R::GPIP) & 0x80) == 0, c.displaying) << c.position;
    }
}

// ---- guest nonsense ----

TEST_F(MfpTest, RandomTrafficKeepsLevel6InStepWithTheChannels) {
    // Any register values, requests, timer calls and acknowledges: level 6 is
    // presented exactly when some channel is eligible, and running delay timers
    // keep a counter within one period.
    uint32_t seed = 0x1234567u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int step = 0; step < 200000; ++step) {
        const uint32_t r = next();
        switch (r % 8) {
        case 0:
        case 1:
        case 2: m->bus.write8(kBase + (next() % 0x40), uint8_t(next())); break;
        case 3: (void)m->bus.read8(kBase + (next() % 0x40)); break;
        case 4: m->mfp.request(int(next() % 16)); break;
        case 5:
            m->crtc.current_line = next() % 600;
            m->mfp.tick(next() % 3000);
            break;
        case 6:
            if (m->irq.pending(6)) take();
            break;
        default: m->mfp.ack(int(next() % 8)); break;
        }
        const uint16_t ipr = uint16_t((reg(R::IPRA) << 8) | reg(R::IPRB));
        const uint16_t imr = uint16_t((reg(R::IMRA) << 8) | reg(R::IMRB));
        const uint16_t isr = uint16_t((reg(R::ISRA) << 8) | reg(R::ISRB));
        const uint16_t ier = uint16_t((reg(R::IERA) << 8) | reg(R::IERB));
        ASSERT_EQ(m->irq.pending(6), (ipr & imr & ~isr) != 0) << "step " << step;
        ASSERT_EQ(ipr & ~ier, 0) << "step " << step;
        if (r % 8 == 5 && (reg(R::TBCR) & 7)) {
            const int32_t c = m->mfp.timer_counter[Mfp::kTimerB];
            ASSERT_GT(c, 0) << "step " << step;
            ASSERT_LE(c, 2560 * 200) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace mivoda
