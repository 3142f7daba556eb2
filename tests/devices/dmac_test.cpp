// HD63450 DMA controller: register rules, every transfer mode and size, chaining,
// continue mode, error codes, interrupt vectors, the sound hooks and channel 0's
// hand-shake with the floppy controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/fault_recorder.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint32_t kBase = 0xE84000;
constexpr uint8_t COC = Dmac::kCsrCOC, BLC = Dmac::kCsrBLC, ERR = Dmac::kCsrERR, ACT = Dmac::kCsrACT;
constexpr uint8_t STR = Dmac::kCcrSTR, CNT = Dmac::kCcrCNT, HLT = Dmac::kCcrHLT, SAB = Dmac::kCcrSAB,
                  INT = Dmac::kCcrINT;
// Set, this bit makes a transfer run from device to memory; clear, from memory to device. Most
// setups below leave it clear, so the bytes arrive at a spy as writes.
constexpr uint8_t DIR = Dmac::kOcrDIR;

// Device pages a spy stands in for: the general page E86000, the ADPCM, the floppy
// controller, SASI and the Mercury unit.
constexpr int kSpyPages[] = {67, 73, 74, 75, 102};
// The default device address. It lies on the first spy page, so transfers aimed at it show up in
// SpyPort's log without touching a real device.
constexpr uint32_t kPort = 0xE86100;

// Multiplying by the odd number 7 gives 256 consecutive addresses 256 different bytes: 0x1000
// gives 0x03 and 0x1001 gives 0x0A. Only the low byte of the address counts, so 0x3000 and 0x3100
// hold the same value. Expected bytes can thus be computed from addresses without reading memory
// back.
uint8_t pattern(uint32_t a) { return uint8_t(a * 7 + 3); }

// A device page that logs every byte access, answers reads with a running counter
// and refuses the one address it is told to.
struct SpyPort {
    // One byte access in the order it reached the page; `kind` is 'r' or 'w'. Word and long
    // transfers show up as several entries.
    struct Access {
        char kind;
        uint32_t address;
        uint8_t value;
    };
    // Must be set before the first refused access, since read and write report a fault through it.
    // Rig's constructor does so.
    Bus* bus = nullptr;
    std::vector<Access> log;
    uint8_t next = 0xA0;
    // The default lies above the 24-bit bus range, so nothing is refused until a test names an
    // address.
    uint32_t refuse = 0xFFFFFFFF;

    // A refused read still takes a counter value and is logged, so the log counts attempts and not
    // successes. The counter is a byte: starting at 0xA0 it wraps to 0x00 after 96 reads, and
    // values repeat after 256.
    uint8_t read(uint32_t a) {
        if (a == refuse) bus->status = kBusReadFault;
        const uint8_t v = next++;
        log.push_back({'r', a, v});
        return v;
    }
    // The access is logged before the refusal, so a test can see that a faulting write did reach
    // the device.
    void write(uint32_t a, uint8_t v) {
        log.push_back({'w', a, v});
        if (a == refuse) bus->status = kBusWriteFault;
    }
    std::vector<uint32_t> addresses() const {
        std::vector<uint32_t> out;
        for (const Access& x : log) out.push_back(x.address);
        return out;
    }
};

// The floppy controller's side of channel 0: the request line, and a terminal
// count that drops it, as the controller's result phase does.
struct FakeFdc {
    // True from the start, so channel 0 moves unless a test says otherwise. A finished transfer
    // clears it through terminal_count, and a test that runs channel 0 a second time has to set it
    // again.
    bool request = true;
    int terminal_counts = 0;
    bool requesting() const { return request; }
    void terminal_count() {
        ++terminal_counts;
        request = false;
    }
};

// The SASI interface's side of channel 1: its data request.
struct FakeSasi {
    bool request = true;
    bool requesting() const { return request; }
};

// Filled by position in the tests, so the order of the fields matters; those left off at the end
// stay as given here. In SCR bits 2-3 count memory and bits 0-1 the device, 01 being up and 10
// down: the default 0x05 counts both up, 0x04 holds the device fixed, and 0x09 takes memory down
// and the device up.
struct Setup {
    uint8_t DCR = 0, OCR = 0, SCR = 0x05;
    uint16_t MTC = 0;
    uint32_t MAR = 0, DAR = 0;
    uint16_t BTC = 0;
    uint32_t BAR = 0;
};

// One machine with the spies in place. Registers are programmed through the bus,
// as the guest does.
struct Rig : test::MachineFixture {
    SpyPort port;
    FakeFdc fdc;
    FakeSasi sasi;

    // The fakes are members of the Rig and are bound to the machine by object, so they have to
    // stay in place as long as the machine runs. Connecting a line here replaces the machine's own
    // controller on it.
    Rig() {
        m->dmac.reset();
        port.bus = &m->bus;
        // Pages are 0x2000 bytes counted from E00000: page 67 is E86000, page 73 is E92000 and
        // page 102 is ECC000.
        for (int page : kSpyPages) m->bus.set_page(page, page_handler(port));
        m->dmac.fdc_request_line.connect<&FakeFdc::requesting>(fdc);
        m->dmac.fdc_terminal_count_line.connect<&FakeFdc::terminal_count>(fdc);
        m->dmac.sasi_request_line.connect<&FakeSasi::requesting>(sasi);
        // Different vectors per channel and per outcome let one acknowledged number tell both:
        // 0x42 is channel 2 ending normally, 0x51 is channel 1 ending with an error.
        for (int c = 0; c < 4; ++c) {
            w8(c, 0x25, uint8_t(0x40 + c));  // NIV
            w8(c, 0x27, uint8_t(0x50 + c));  // EIV
        }
    }

    // Channels lie 0x40 apart: reg(2, 0x0A) is 0xE84000 + 0x80 + 0x0A = 0xE8408A.
    static uint32_t reg(int c, uint32_t off) { return kBase + 0x40 * uint32_t(c) + off; }
    void w8(int c, uint32_t off, uint8_t v) { m->bus.write8(reg(c, off), v); }
    uint8_t r8(int c, uint32_t off) { return m->bus.read8(reg(c, off)); }
    DmacChannel& ch(int c) { return m->dmac.channel[size_t(c)]; }

    // Leaves CCR alone, so nothing starts until ccr() is called, and leaves CSR and CER as they
    // were. Tests that need a special state set those fields afterwards or beforehand through
    // ch().
    void program(int c, const Setup& s) {
        w8(c, 0x04, s.DCR);
        w8(c, 0x05, s.OCR);
        w8(c, 0x06, s.SCR);
        m->bus.write16(reg(c, 0x0A), s.MTC);
        m->bus.write32(reg(c, 0x0C), s.MAR);
        m->bus.write32(reg(c, 0x14), s.DAR);
        m->bus.write16(reg(c, 0x1A), s.BTC);
        m->bus.write32(reg(c, 0x1C), s.BAR);
    }
    void ccr(int c, uint8_t v) { w8(c, 0x07, v); }

    // Each byte is derived from its own address, so a byte that arrives from the wrong neighbour
    // does not match.
    void fill(uint32_t from, uint32_t count) {
        for (uint32_t a = from; a < from + count; ++a) m->bus.write8(a, pattern(a));
    }
    // An array entry takes 6 bytes, a long address and a word count, so the next one starts at +6.
    // A linked entry adds the address of its successor as a long at +6 and takes 10 bytes.
    void entry(uint32_t at, uint32_t address, uint16_t count, uint32_t link = 0, bool linked = false) {
        m->bus.write32(at, address);
        m->bus.write16(at + 4, count);
        if (linked) m->bus.write32(at + 6, link);
    }
    // Runs channel c's units the way its device would pull them.
    void run(int c, int units) {
        // Channel 3 is pulled by the ADPCM hook, one unit a call, the others by step with a count.
        // Callers may ask for more units than are left, as a finished channel moves nothing more.
        if (c == 3)
            for (int i = 0; i < units; ++i) m->dmac.adpcm_step();
        else
            m->dmac.step(units);
    }

    // Only looks: the request stays pending until take() acknowledges it.
    bool irq3() { return m->irq.pending(3); }
    // Takes level 3 as the CPU does, through the presented acknowledge routine.
    int take() { return m->cpu.ctx.irq_ack(3); }
    // Returns the values of the whole log, reads included, so it means "bytes sent" only for
    // memory-to-device runs.
    std::vector<uint8_t> written() const {
        std::vector<uint8_t> out;
        for (const auto& x : port.log) out.push_back(x.value);
        return out;
    }
    // The counterpart of written(): the bytes fill() put at these addresses, in the order the
    // transfer should fetch them.
    std::vector<uint8_t> patterns(const std::vector<uint32_t>& addresses) const {
        std::vector<uint8_t> out;
        for (uint32_t a : addresses) out.push_back(pattern(a));
        return out;
    }
};

std::vector<uint32_t> range(uint32_t from, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(from + i);
    return out;
}

// ---- registers ----

TEST(DmacRegisters, ReadBackBigEndianInEveryChannel) {
    // `field` reads the register's stored copy and widens it to 32 bits, so one table covers byte,
    // word and long registers. The stored value is checked apart from what the bus reads back.
    struct Case {
        uint32_t offset;
        int width;
        uint32_t (*field)(const DmacChannel&);
    };
    const Case cases[] = {
        {0x04, 1, [](const DmacChannel& c) -> uint32_t { return c.DCR; }},
        {0x05, 1, [](const DmacChannel& c) -> uint32_t { return c.OCR; }},
        {0x06, 1, [](const DmacChannel& c) -> uint32_t { return c.SCR; }},
        {0x0A, 2, [](const DmacChannel& c) -> uint32_t { return c.MTC; }},
        {0x0C, 4, [](const DmacChannel& c) -> uint32_t { return c.MAR; }},
        {0x14, 4, [](const DmacChannel& c) -> uint32_t { return c.DAR; }},
        {0x1A, 2, [](const DmacChannel& c) -> uint32_t { return c.BTC; }},
        {0x1C, 4, [](const DmacChannel& c) -> uint32_t { return c.BAR; }},
        {0x25, 1, [](const DmacChannel& c) -> uint32_t { return c.NIV; }},
        {0x27, 1, [](const DmacChannel& c) -> uint32_t { return c.EIV; }},
        {0x29, 1, [](const DmacChannel& c) -> uint32_t { return c.MFC; }},
        {0x2D, 1, [](const DmacChannel& c) -> uint32_t { return c.CPR; }},
        {0x31, 1, [](const DmacChannel& c) -> uint32_t { return c.DFC; }},
        {0x39, 1, [](const DmacChannel& c) -> uint32_t { return c.BFC; }},
    };
    Rig r;
    for (int c = 0; c < 4; ++c) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "channel " << c << " offset 0x" << std::hex << k.offset);
            uint32_t expected = 0;
            for (int i = 0; i < k.width; ++i) {
                // The byte depends on channel, offset and position, so swapped bytes or a write
                // landing in the wrong channel show up. Channel 1 at offset 0x0C gets A9, BA, CB,
                // DC, and MAR must then be 0xA9BACBDC.
                const uint8_t b = uint8_t(0x9C + 0x11 * i + c + k.offset);
                r.w8(c, k.offset + uint32_t(i), b);
                expected = (expected << 8) | b;
            }
            EXPECT_EQ(k.field(r.ch(c)), expected);
            // Reads back from the top byte down: for a long the shifts are 24, 16, 8 and 0.
            for (int i = 0; i < k.width; ++i)
                EXPECT_EQ(r.r8(c, k.offset + uint32_t(i)), uint8_t(expected >> (8 * (k.width - 1 - i))));
        }
    }
    // The other channels' copies were not touched by a channel's writes.
    EXPECT_NE(r.ch(0).MAR, r.ch(1).MAR);
}

TEST(DmacRegisters, UnmappedOffsetsReadFFAndIgnoreWrites) {
    const std::set<uint32_t> mapped{0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x14, 0x15,
                                    0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x25, 0x27, 0x29, 0x2D, 0x31, 0x39};
    // The registers first get non-zero values, so that a stray write of 0x00 or 0xFF would change
    // them. CCR is left out because a write there can start a channel, and CSR and CER because
    // writing only clears their bits.
    Rig r;
    for (int c = 0; c < 4; ++c)
        for (uint32_t off = 0x04; off < 0x40; ++off)
            if (mapped.count(off) && off != 0x07) r.w8(c, off, uint8_t(0x30 + off));
    const auto before = r.m->dmac.channel;
    const uint8_t gcr = r.m->dmac.GCR;
    for (int c = 0; c < 4; ++c) {
        for (uint32_t off = 0; off < 0x40; ++off) {
            // Offset 0x3F of channel 3 is 0xE840FF, the address of GCR, and has a test of its own
            // below.
            if (mapped.count(off) || (off == 0x3F && c == 3)) continue;
            SCOPED_TRACE(testing::Message() << "channel " << c << " offset 0x" << std::hex << off);
            EXPECT_EQ(r.r8(c, off), 0xFF);
            r.w8(c, off, 0x00);
            r.w8(c, off, 0xFF);
        }
    }
    EXPECT_TRUE(r.m->dmac.channel == before);
    EXPECT_EQ(r.m->dmac.GCR, gcr);
}

TEST(DmacRegisters, GcrLivesOnlyAtE840FF) {
    Rig r;
    r.m->bus.write8(0xE840FF, 0x5A);
    EXPECT_EQ(r.m->dmac.GCR, 0x5A);
    EXPECT_EQ(r.m->bus.read8(0xE840FF), 0x5A);
    // Offset 0x3F in channels 0, 1 and 2. Decoding it without the channel number would make all of
    // them reach GCR.
    for (uint32_t a : {0xE8403Fu, 0xE8407Fu, 0xE840BFu}) {
        r.m->bus.write8(a, 0x33);
        EXPECT_EQ(r.m->bus.read8(a), 0xFF) << std::hex << a;
    }
    EXPECT_EQ(r.m->dmac.GCR, 0x5A);
}

TEST(DmacRegisters, AddressesFromE84100ReadZeroAndIgnoreWrites) {
    Rig r;
    // Gives OCR and the top byte of MAR non-zero contents, so an aliased write of 0xFF is seen in
    // the comparison.
    for (int c = 0; c < 4; ++c) {
        r.w8(c, 0x05, 0x11);
        r.w8(c, 0x0C, 0x22);
    }
    const auto before = r.m->dmac.channel;
    // Each would alias a register if only the low 8 bits were decoded.
    for (uint32_t a : {0xE84100u, 0xE84105u, 0xE84107u, 0xE8410Cu, 0xE841FFu, 0xE84FFFu, 0xE85000u, 0xE85FFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(r.m->bus.read8(a), 0x00);
        r.m->bus.write8(a, 0xFF);
    }
    EXPECT_TRUE(r.m->dmac.channel == before);
    EXPECT_EQ(r.m->dmac.GCR, 0x00);
    // The spy page at E86000 begins right behind the last address tried, and nothing may have
    // spilled into it.
    EXPECT_TRUE(r.port.log.empty());
}

TEST(DmacRegisters, CsrWritesClearStatusButNotActOrPcs) {
    struct Case {
        uint8_t csr, value, expected;
    };
    const Case cases[] = {
        {0xD9, 0xFF, 0x09},  // COC, BLC, ERR cleared; ACT and PCS stay
        {0xF8, 0x80, 0x78}, {0x90, 0x10, 0x80}, {0x20, 0x20, 0x00}, {0x50, 0x00, 0x50},  // writing 0 clears nothing
        {0x08, 0xFF, 0x08}, {0x01, 0x01, 0x01},
    };
    for (const Case& k : cases) {
        Rig r;
        // Set directly, since a write through the bus can clear bits but not set them. Channel 1
        // is used because a read of channel 2's CSR changes bit 0.
        r.ch(1).CSR = k.csr;
        r.w8(1, 0x00, k.value);
        EXPECT_EQ(r.ch(1).CSR, k.expected) << std::hex << int(k.csr) << " <- " << int(k.value);
        EXPECT_EQ(r.r8(1, 0x00), k.expected);
    }
}

TEST(DmacRegisters, CerWritesClearTheWrittenBits) {
    struct Case {
        uint8_t cer, value, expected;
    };
    // Each written 1 clears its bit and a 0 leaves it: 0x13 with 0x10 written leaves 0x03. Unlike
    // in CSR, no bit tried here resists.
    const Case cases[] = {{0x11, 0x01, 0x10}, {0x0A, 0xFF, 0x00}, {0x02, 0x00, 0x02}, {0x13, 0x10, 0x03}};
    for (const Case& k : cases) {
        Rig r;
        r.ch(3).CER = k.cer;
        r.w8(3, 0x01, k.value);
        EXPECT_EQ(r.r8(3, 0x01), k.expected) << std::hex << int(k.cer) << " <- " << int(k.value);
    }
}

TEST(DmacRegisters, CcrKeepsStrAndNeverStoresSab) {
    struct Case {
        uint8_t ccr, value, expected;
    };
    // None of these starts, continues or aborts a channel.
    const Case cases[] = {
        {0x00, INT, INT},       {STR, INT, STR | INT},              // STR stays once set
        {STR | INT, 0x00, STR}, {0x00, SAB | INT, INT},             // SAB on an idle channel: not stored, no effect
        {0x00, HLT, HLT},       {STR, CNT | INT, STR | CNT | INT},  // CNT with MTC non-zero: stored only
    };
    for (const Case& k : cases) {
        Rig r;
        // MTC and the old CCR are set directly, so that no start happens on the way. The count of
        // 5 matters: with MTC at 0, writing CNT to a started channel would load the next block.
        r.ch(2).MTC = 5;
        r.ch(2).CCR = k.ccr;
        r.w8(2, 0x07, k.value);
        EXPECT_EQ(r.r8(2, 0x07), k.expected) << std::hex << int(k.ccr) << " <- " << int(k.value);
        EXPECT_EQ(r.ch(2).CSR & ERR, 0);
        EXPECT_FALSE(r.irq3());
    }
}

TEST(DmacRegisters, Channel2PcsAlternatesOnReadsAndSurvivesReset) {
    Rig r;
    std::vector<int> seen;
    // Each read flips the bit and returns the new stored state; the first read of a new machine
    // gives 0.
    for (int i = 0; i < 4; ++i) seen.push_back(r.r8(2, 0x00) & 1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1}));
    // The other channels' PCS stays 0.
    for (int c : {0, 1, 3})
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.r8(c, 0x00) & 1, 0) << "channel " << c;
    // A CSR write cannot clear it.
    EXPECT_EQ(r.r8(2, 0x00) & 1, 0);
    EXPECT_EQ(r.r8(2, 0x00) & 1, 1);
    r.w8(2, 0x00, 0xFF);
    // The stored bit is what the last read returned, here 1, and the write of 0xFF just above did
    // not clear it. The next read flips it to 0 as if nothing had been written.
    EXPECT_EQ(r.ch(2).CSR & 1, 1);
    EXPECT_EQ(r.r8(2, 0x00) & 1, 0);
    // Reset zeroes CSR but the toggle runs on from where it was.
    r.m->dmac.reset();
    // The toggle is kept apart from CSR. The last read gave 0, so the next has to give 1; a toggle
    // restarted by reset would give 0 first, as at the top of the test.
    EXPECT_EQ(r.ch(2).CSR, 0);
    EXPECT_EQ(r.r8(2, 0x00) & 1, 1);
    EXPECT_EQ(r.r8(2, 0x00) & 1, 0);
}

TEST(DmacRegisters, ResetClearsOnlyStatusControlGcrAndIrqChannel) {
    Rig r;
    for (int c = 0; c < 4; ++c) {
        DmacChannel& ch = r.ch(c);
        // Filled by position, so these values and the expected ones follow the member order of
        // DmacChannel. Only the first and the sixth turn to 0x00 after reset; addresses, counts,
        // vectors and the error code stay for the guest to read.
        ch = DmacChannel{0xD9,   0x11,       0x08, 0xB5, 0x0A, 0xE8, 0x1234, 0x56789ABC, 0xDEF01234,
                         0x4321, 0x87654321, 0x40, 0x50, 1,    2,    3,      4};
    }
    r.m->dmac.GCR = 0x77;
    r.m->dmac.irq_channel = 2;
    r.m->dmac.reset();
    for (int c = 0; c < 4; ++c) {
        DmacChannel expected{0x00,   0x11,       0x08, 0xB5, 0x0A, 0x00, 0x1234, 0x56789ABC, 0xDEF01234,
                             0x4321, 0x87654321, 0x40, 0x50, 1,    2,    3,      4};
        EXPECT_TRUE(r.ch(c) == expected) << "channel " << c;
    }
    EXPECT_EQ(r.m->dmac.GCR, 0);
    EXPECT_EQ(r.m->dmac.irq_channel, 0);
}

// ---- transfer modes ----

TEST(DmacTransfer, Channel2EveryModeSizeAndCountDirection) {
    // `dev` and `mem` pair up byte for byte: in either direction dev[i] is moved to or from
    // mem[i]. mar_end and dar_end are the registers after the last unit.
    struct Case {
        const char* name;
        uint8_t DCR, OCR, SCR;
        uint16_t units;
        std::vector<uint32_t> dev, mem;  // byte accesses, in order, paired
        uint32_t mar_end, dar_end;
    };
    const uint32_t P = kPort;
    // On an 8-bit port the device's bytes lie on every second address, so two words touch P, P+2,
    // P+4 and P+6; a 16-bit port uses adjacent ones. Counting down works per bus cycle. A word on
    // a 16-bit port moves 0x1000 and 0x1001, then 0x0FFE and 0x0FFF, but on an 8-bit port it goes
    // byte by byte: 0x1000, 0x0FFF, 0x0FFE, 0x0FFD. Both end with MAR at 0x0FFC.
    const Case cases[] = {
        {"byte, 8-bit port", 0, 0x00, 0x05, 2, {P, P + 2}, {0x1000, 0x1001}, 0x1002, P + 4},
        {"word, 8-bit port", 0, 0x10, 0x05, 2, {P, P + 2, P + 4, P + 6}, range(0x1000, 4), 0x1004, P + 8},
        // clang-format off
        {"long, 8-bit port", 0, 0x20, 0x05, 2,
         {P, P + 2, P + 4, P + 6, P + 8, P + 10, P + 12, P + 14}, range(0x1000, 8), 0x1008, P + 16},
        // clang-format on
        {"unpacked byte, 8-bit port", 0, 0x30, 0x05, 2, {P, P + 2}, {0x1000, 0x1001}, 0x1002, P + 4},
        {"byte, 16-bit port", 0x08, 0x00, 0x05, 2, {P, P + 1}, {0x1000, 0x1001}, 0x1002, P + 2},
        {"word, 16-bit port", 0x08, 0x10, 0x05, 2, range(P, 4), range(0x1000, 4), 0x1004, P + 4},
        {"long, 16-bit port", 0x08, 0x20, 0x05, 2, range(P, 8), range(0x1000, 8), 0x1008, P + 8},
        {"mode 7 moves nothing", 0x08, 0x30, 0x05, 2, {}, {}, 0x1000, P},
        {"byte, both down", 0, 0x00, 0x0A, 2, {P, P - 2}, {0x1000, 0x0FFF}, 0x0FFE, P - 4},
        {"byte, no counting", 0, 0x00, 0x00, 2, {P, P}, {0x1000, 0x1000}, 0x1000, P},
        {"count field 11 does not count", 0, 0x00, 0x0F, 2, {P, P}, {0x1000, 0x1000}, 0x1000, P},
        {"memory up, device fixed", 0, 0x00, 0x04, 2, {P, P}, {0x1000, 0x1001}, 0x1002, P},
        // clang-format off
        {"word, 16-bit port, memory down", 0x08, 0x10, 0x09, 2, range(P, 4), {0x1000, 0x1001, 0x0FFE, 0x0FFF},
         0x0FFC, P + 4},
        {"word, 8-bit port, memory down", 0, 0x10, 0x09, 2, {P, P + 2, P + 4, P + 6},
         {0x1000, 0x0FFF, 0x0FFE, 0x0FFD}, 0x0FFC, P + 8},
        {"long, 16-bit port, device down", 0x08, 0x20, 0x06, 2,
         {P, P + 1, P + 2, P + 3, P - 4, P - 3, P - 2, P - 1}, range(0x1000, 8), 0x1008, P - 8},
        // clang-format on
    };
    for (const Case& k : cases) {
        for (bool to_memory : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (to_memory ? ", device to memory" : ", memory to device"));
            Rig r;
            // The filled area runs from 0x0F00 to 0x10FF, so the cases that count down from 0x1000
            // also read known bytes.
            r.fill(0x0F00, 0x200);
            r.program(2, {k.DCR, uint8_t(k.OCR | (to_memory ? DIR : 0)), k.SCR, k.units, 0x1000, P});
            r.ccr(2, STR);
            // The start has already moved one unit, so this asks for one more than is left. The
            // surplus must add nothing to the log, which is compared in full.
            r.m->dmac.step(k.units);
            EXPECT_EQ(r.port.addresses(), k.dev);
            if (!to_memory) {
                for (const auto& x : r.port.log) EXPECT_EQ(x.kind, 'w');
                EXPECT_EQ(r.written(), r.patterns(k.mem));
            } else {
                // A map, because a fixed memory address is written more than once and only the
                // last byte survives: without counting, 0x1000 gets 0xA0 and then 0xA1, and 0xA1
                // is expected.
                std::map<uint32_t, uint8_t> expected;
                for (size_t i = 0; i < r.port.log.size() && i < k.mem.size(); ++i) {
                    EXPECT_EQ(r.port.log[i].kind, 'r');
                    expected[k.mem[i]] = r.port.log[i].value;
                }
                for (const auto& [a, v] : expected) EXPECT_EQ(r.m->bus.read8(a), v) << std::hex << a;
            }
            EXPECT_EQ(r.ch(2).MAR, k.mar_end);
            EXPECT_EQ(r.ch(2).DAR, k.dar_end);
            EXPECT_EQ(r.ch(2).MTC, 0);
            EXPECT_EQ(r.ch(2).CSR & (COC | ACT), COC);
        }
    }
}

TEST(DmacTransfer, MemoryToMemoryOnChannel2) {
    Rig r;
    r.fill(0x4000, 0x100);
    r.program(2, {0x08, 0x10, 0x05, 0x80, 0x4000, 0x8000});  // 128 words
    r.ccr(2, STR);
    r.m->dmac.step(200);
    for (uint32_t i = 0; i < 0x100; ++i) EXPECT_EQ(r.m->bus.read8(0x8000 + i), pattern(0x4000 + i)) << i;
    // The byte just behind the 256 copied ones is still 0, so the block did not run one unit too
    // far.
    EXPECT_EQ(r.m->bus.read8(0x8100), 0);
    EXPECT_EQ(r.ch(2).CSR, COC);
}

TEST(DmacTransfer, AddressRegistersKeep32BitsTheBusUses24) {
    Rig r;
    r.fill(0x1000, 4);
    // Only the low 24 bits reach the bus, so these are 0x001000 and kPort. Counting works on the
    // full register: MAR ends at 0xFF001002, and DAR, two apart on an 8-bit port, at 0x12E86104.
    r.program(2, {0, 0x00, 0x05, 2, 0xFF001000, 0x12E86100});
    r.ccr(2, STR);
    r.m->dmac.step(2);
    EXPECT_EQ(r.port.addresses(), (std::vector<uint32_t>{kPort, kPort + 2}));
    EXPECT_EQ(r.written(), r.patterns({0x1000, 0x1001}));
    EXPECT_EQ(r.ch(2).MAR, 0xFF001002u);
    EXPECT_EQ(r.ch(2).DAR, 0x12E86104u);
}

TEST(DmacTransfer, ChannelsWiredToBytePortsRunOnlyTheByteModes) {
    struct Case {
        int channel;
        uint8_t DCR, OCR;
        const char* message;  // nullptr: none
        bool moves;
    };
    // Only the 8-bit port with a byte mode, OCR 0x00 or 0x30, moves data on these channels. Other
    // settings are reported on channels 0 and 1, while channel 3 stays quiet about them.
    const Case cases[] = {
        {0, 0x00, 0x00, nullptr, true},
        {0, 0x00, 0x30, nullptr, true},
        {0, 0x00, 0x10, Dmac::kMsgUnknownFdc.english, false},
        {0, 0x08, 0x00, Dmac::kMsgUnknownFdc.english, false},
        {0, 0x08, 0x30, Dmac::kMsgUnknownFdc.english, false},
        {1, 0x00, 0x20, Dmac::kMsgUnknownHdd.english, false},
        {1, 0x08, 0x10, Dmac::kMsgUnknownHdd.english, false},
        {1, 0x00, 0x30, nullptr, true},
        {3, 0x00, 0x10, nullptr, false},
        {3, 0x08, 0x20, nullptr, false},
        {3, 0x00, 0x00, nullptr, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << k.channel << " DCR " << int(k.DCR) << " OCR " << int(k.OCR));
        Rig r;
        r.fill(0x1000, 8);
        r.program(k.channel, {k.DCR, k.OCR, 0x05, 3, 0x1000, kPort});
        r.ccr(k.channel, STR);
        r.run(k.channel, 3);
        EXPECT_EQ(r.port.log.size(), k.moves ? 3u : 0u);
        // The counter runs down either way.
        EXPECT_EQ(r.ch(k.channel).MTC, 0);
        EXPECT_EQ(r.ch(k.channel).CSR & (COC | ACT), COC);
        const std::vector<std::string> once =
            k.message ? std::vector<std::string>{k.message} : std::vector<std::string>{};
        // Taking the messages also empties the list, so the second check below sees only the
        // second run. Three units ran here, yet one message is expected: it comes once a start and
        // not once a unit.
        EXPECT_EQ(r.m->diagnostics.take(), once);
        // Reported again on the next start.
        r.fdc.request = true;
        // The finished run left COC set, and a start with COC pending is an error, so the status
        // is cleared before the channel is started again.
        r.w8(k.channel, 0x00, 0xFF);
        r.m->bus.write16(Rig::reg(k.channel, 0x0A), 2);
        r.ccr(k.channel, STR);
        r.run(k.channel, 2);
        EXPECT_EQ(r.m->diagnostics.take(), once);
    }
}

TEST(DmacTransfer, Channel2RunsWholeBlocksOnAutoRequest) {
    struct Case {
        uint8_t reqg;
        uint16_t after_start, after_step;  // MTC after the start and after step(5)
    };
    // With REQG 0x01 the start itself moves all 100 units. With the other values it moves one,
    // leaving 99, and step(5) moves five more, leaving 94.
    const Case cases[] = {{0x01, 0, 0}, {0x00, 99, 94}, {0x02, 99, 94}, {0x03, 99, 94}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "REQG " << int(k.reqg));
        Rig r;
        r.program(2, {0, k.reqg, 0x05, 100, 0x1000, kPort});
        r.ccr(2, STR);
        EXPECT_EQ(r.ch(2).MTC, k.after_start);
        r.m->dmac.step(5);
        EXPECT_EQ(r.ch(2).MTC, k.after_step);
        EXPECT_EQ(r.port.log.size(), size_t(100 - k.after_step));
    }
}

TEST(DmacTransfer, AutoRequestIterationStopsAtTheBlockEnd) {
    // A pulled step's iteration moves one block; the next block is loaded.
    Rig r;
    r.program(2, {0, 0x01, 0x05, 50, 0x1000, kPort, 30, 0x2000});
    // The active state is written directly, because a start through CCR would run both blocks at
    // once, as the next test shows.
    r.ch(2).CSR = ACT;
    r.ch(2).CCR = STR | CNT;
    r.m->dmac.step(1);
    EXPECT_EQ(r.port.log.size(), 50u);
    EXPECT_EQ(r.ch(2).MTC, 30);
    EXPECT_EQ(r.ch(2).MAR, 0x2000u);
    EXPECT_EQ(r.ch(2).CSR & (BLC | ACT | COC), BLC | ACT);
    // The second block was loaded with BAR and BTC used up, so its end finds no successor and sets
    // COC. The log grows from 50 to 80 entries.
    r.m->dmac.step(1);
    EXPECT_EQ(r.port.log.size(), 80u);
    EXPECT_EQ(r.ch(2).CSR & (BLC | ACT | COC), BLC | COC);
}

TEST(DmacTransfer, MaximumRateKeepsTheBusIntoTheContinuedBlock) {
    // Started, the DMAC holds the bus from the first block into the one continue mode
    // loads next.
    Rig r;
    r.program(2, {0, 0x01, 0x05, 50, 0x1000, kPort, 30, 0x2000});
    r.ccr(2, STR | CNT);
    EXPECT_EQ(r.port.log.size(), 80u);
    EXPECT_EQ(r.ch(2).MAR, 0x2000u + 30u);
    EXPECT_EQ(r.ch(2).CSR & (BLC | ACT | COC), BLC | COC);
}

TEST(DmacTransfer, StepCountsOfZeroOrLessMoveNothing) {
    for (int32_t n : {0, -1, -1000}) {
        Rig r;
        r.program(2, {0, 0x00, 0x05, 10, 0x1000, kPort});
        r.ccr(2, STR);
        // Taken after the start, whose own unit is already counted, so only the two calls below
        // could change it.
        const uint16_t mtc = r.ch(2).MTC;
        r.m->dmac.step(n);
        r.m->dmac.mercury_step(n);
        EXPECT_EQ(r.ch(2).MTC, mtc) << n;
    }
}

// ---- channel 0 and the floppy controller ----

TEST(DmacFloppy, ReadsASectorFromTheDataRegisterIntoRisingMemory) {
    Rig r;
    // SCR 0x04 counts memory up and holds the device fixed, so all 512 reads go to the one data
    // register.
    r.program(0, {0, DIR, 0x04, 512, 0x10000, 0xE94003});
    r.ccr(0, STR | INT);
    EXPECT_EQ(r.port.log.size(), 1u);  // the start's own step
    for (int32_t n : {1, 7, 100}) {
        const size_t before = r.port.log.size();
        r.m->dmac.step(n);
        EXPECT_EQ(r.port.log.size() - before, size_t(n));
    }
    // After 1 + 1 + 7 + 100 = 109 bytes, 403 are left. Asking for 1000 checks that the transfer
    // stops at the count, with one terminal count.
    r.m->dmac.step(1000);
    ASSERT_EQ(r.port.log.size(), 512u);
    for (size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(r.port.log[i].address, 0xE94003u);
        EXPECT_EQ(r.m->bus.read8(0x10000 + uint32_t(i)), r.port.log[i].value) << i;
    }
    EXPECT_EQ(r.ch(0).CSR, COC);
    EXPECT_EQ(r.fdc.terminal_counts, 1);
    EXPECT_FALSE(r.irq3());  // channel 0 never interrupts on completion
}

TEST(DmacFloppy, MovesOnlyWhileTheControllerRequests) {
    Rig r;
    r.fdc.request = false;
    r.fill(0x1000, 16);
    r.program(0, {0, 0x00, 0x04, 4, 0x1000, 0xE94003});
    r.ccr(0, STR);
    r.m->dmac.step(10);
    // The start makes the channel active even though no request is there; the units wait for the
    // controller and are not lost.
    EXPECT_TRUE(r.port.log.empty());
    EXPECT_EQ(r.ch(0).CSR, ACT);
    r.fdc.request = true;
    r.m->dmac.step(3);
    EXPECT_EQ(r.written(), r.patterns({0x1000, 0x1001, 0x1002}));
    EXPECT_EQ(r.fdc.terminal_counts, 0);
    // Only one unit is left for the three asked for. The terminal count comes with that last byte
    // and not before.
    r.m->dmac.step(3);
    EXPECT_EQ(r.port.log.size(), 4u);
    EXPECT_EQ(r.fdc.terminal_counts, 1);
}

TEST(DmacFloppy, TheIdleControllerAfterResetRequestsNothing) {
    Rig r;
    // The machine's own floppy controller.
    r.m->dmac.fdc_request_line.connect<&Fdc::dma_request>(r.m->fdc);
    // Both lines go back to the real controller, replacing the fakes that Rig connected.
    r.m->dmac.fdc_terminal_count_line.connect<&Fdc::terminal_count>(r.m->fdc);
    r.m->fdc.reset();
    r.program(0, {0, DIR, 0x04, 4, 0x1000, 0xE94003});
    r.ccr(0, STR);
    r.m->dmac.step(10);
    EXPECT_TRUE(r.port.log.empty());
    EXPECT_EQ(r.ch(0).MTC, 4);
}

// ---- channel 1 ----

TEST(DmacSasi, Channel1CompletesAfterOneBlockWhateverTheChainingBits) {
    struct Case {
        const char* name;
        uint8_t OCR, CCR;
        uint32_t bar_after;  // the start's table load moves BAR on chained channels
    };
    const Case cases[] = {
        {"plain", DIR, STR | INT, 0x30000},
        {"continue bit", DIR, STR | CNT | INT, 0x30000},
        {"array chaining", DIR | 0x08, STR | INT, 0x30006},
        {"linked-array chaining", DIR | 0x0C, STR | INT, 0x30020},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        // Two good entries are laid out, so a channel that did follow the chain would find a
        // second block at 0x21000 and move it.
        r.entry(0x30000, 0x20000, 256, 0x30020, true);
        r.entry(0x30020, 0x21000, 256, 0x30040, true);
        r.program(1, {0, k.OCR, 0x04, 256, 0x20000, 0xE96001, 5, 0x30000});
        r.ccr(1, k.CCR);
        // Two blocks would be 512 bytes, and 600 units leave room for both. Stopping at 256 is
        // therefore the channel's own doing and not a lack of steps.
        r.m->dmac.step(600);
        EXPECT_EQ(r.port.log.size(), 256u);
        EXPECT_EQ(r.ch(1).CSR, COC);
        EXPECT_EQ(r.ch(1).MAR, 0x20100u);
        // The array load moves BAR past one 6-byte entry, to 0x30006, and the linked load sets it
        // to the link, 0x30020. BTC keeps its 5 in all four cases.
        EXPECT_EQ(r.ch(1).BAR, k.bar_after);
        EXPECT_EQ(r.ch(1).BTC, 5);
        ASSERT_TRUE(r.irq3());
        EXPECT_EQ(r.take(), 0x41);
        EXPECT_FALSE(r.irq3());
    }
}

// ---- chaining ----

TEST(DmacChain, ArrayChainingRunsBtcEntries) {
    // Channel 1 is left out: it ends after one block whatever its chaining bits say, as the SASI
    // test shows.
    for (int c : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        Rig r;
        r.fill(0x3000, 0x200);
        r.entry(0x2000, 0x3000, 2);
        r.entry(0x2006, 0x3100, 3);
        r.entry(0x200C, 0x3180, 4);  // beyond BTC: never used
        // MTC and MAR are programmed as 0, so the address and count used can only come from the
        // table. Each load moves BAR on by 6 and counts BTC down, so two loads take BAR from
        // 0x2000 to 0x200C and BTC from 2 to 0.
        r.program(c, {0, 0x08, 0x05, 0, 0, kPort, 2, 0x2000});
        r.ccr(c, STR | INT);
        r.run(c, 20);
        EXPECT_EQ(r.written(), r.patterns({0x3000, 0x3001, 0x3100, 0x3101, 0x3102}));
        EXPECT_EQ(r.ch(c).CSR, COC);
        EXPECT_EQ(r.ch(c).BTC, 0);
        EXPECT_EQ(r.ch(c).BAR, 0x200Cu);
        EXPECT_EQ(bool(r.ch(c).CCR & STR), c != 3);  // channel 3 also clears STR
        if (c == 0) {
            EXPECT_EQ(r.fdc.terminal_counts, 1);
            EXPECT_FALSE(r.irq3());
        } else {
            ASSERT_TRUE(r.irq3());
            EXPECT_EQ(r.take(), 0x40 + c);
        }
    }
}

TEST(DmacChain, LinkedArrayChainingFollowsLinksUntilZero) {
    for (int c : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        Rig r;
        r.fill(0x3000, 0x300);
        r.entry(0x2000, 0xFF003000, 2, 0x2020, true);  // top byte cut on the first load
        r.entry(0x2020, 0x3100, 1, 0x2040, true);
        r.entry(0x2040, 0x3200, 2, 0, true);
        // BTC is 0 and does not end a linked chain; the zero link in the third entry does.
        r.program(c, {0, 0x0C, 0x05, 0, 0, kPort, 0, 0x2000});
        r.ccr(c, STR | INT);
        // The entry's address 0xFF003000 is cut to 0x3000 on loading, and the start's own unit
        // then counts it up by one.
        EXPECT_EQ(r.ch(c).MAR, 0x3001u);
        r.run(c, 20);
        EXPECT_EQ(r.written(), r.patterns({0x3000, 0x3001, 0x3100, 0x3200, 0x3201}));
        EXPECT_EQ(r.ch(c).CSR, COC);
        EXPECT_EQ(r.ch(c).BAR, 0u);
        EXPECT_EQ(r.irq3(), c != 0);
    }
}

TEST(DmacChain, ArrayChainingWithBtcZeroCompletesAtTheStart) {
    for (bool with_int : {false, true}) {
        Rig r;
        r.fill(0x3000, 0x10);
        r.entry(0x2000, 0x3000, 4);
        r.program(2, {0, 0x08, 0x05, 0, 0, kPort, 0, 0x2000});
        r.ccr(2, uint8_t(STR | (with_int ? INT : 0)));
        EXPECT_TRUE(r.port.log.empty());
        // The first entry is loaded even so, as MAR and MTC show, but the channel completes before
        // moving a unit, and later steps find it finished.
        EXPECT_EQ(r.ch(2).CSR, COC);
        EXPECT_EQ(r.ch(2).MAR, 0x3000u);
        EXPECT_EQ(r.ch(2).MTC, 4);
        EXPECT_EQ(r.irq3(), with_int);
        r.m->dmac.step(10);
        EXPECT_TRUE(r.port.log.empty());
    }
}

// ---- continue mode ----

TEST(DmacContinue, Channel2RunsTheNextBlockThenCompletesWithASecondInterrupt) {
    Rig r;
    r.fill(0x1000, 0x200);
    // BTC and BAR hold the block to run next: 3 bytes at 0x1100. The start moves the first of the
    // two bytes of the current block, and step(1) ends it.
    r.program(2, {0, 0x00, 0x05, 2, 0x1000, kPort, 3, 0x1100});
    r.ccr(2, STR | CNT | INT);
    r.m->dmac.step(1);
    // First block done: BLC, an interrupt, and the next block loaded.
    EXPECT_EQ(r.ch(2).CSR, BLC | ACT);
    EXPECT_EQ(r.ch(2).MAR, 0x1100u);
    EXPECT_EQ(r.ch(2).MTC, 3);
    // Loading the next block zeroes BAR and BTC, which is how the end of that block knows that
    // nothing follows, unless the guest has written new values.
    EXPECT_EQ(r.ch(2).BAR, 0u);
    EXPECT_EQ(r.ch(2).BTC, 0);
    ASSERT_TRUE(r.irq3());
    EXPECT_EQ(r.take(), 0x42);
    r.m->dmac.step(10);
    EXPECT_EQ(r.written(), r.patterns({0x1000, 0x1001, 0x1100, 0x1101, 0x1102}));
    EXPECT_EQ(r.ch(2).CSR, BLC | COC);
    // BLC is still set from the first block, as the guest never cleared it, and the completion
    // interrupt comes all the same.
    ASSERT_TRUE(r.irq3());
    EXPECT_EQ(r.take(), 0x42);
}

TEST(DmacContinue, Channel2WithoutANextBlockCompletes) {
    // Either a zero address or a zero count means there is no next block. BLC is then set together
    // with COC, in contrast to an ordinary completion.
    for (auto [bar, btc] : {std::pair<uint32_t, uint16_t>{0, 3}, {0x1100, 0}}) {
        Rig r;
        r.program(2, {0, 0x00, 0x05, 2, 0x1000, kPort, btc, bar});
        r.ccr(2, STR | CNT);
        r.m->dmac.step(10);
        EXPECT_EQ(r.port.log.size(), 2u);
        EXPECT_EQ(r.ch(2).CSR, BLC | COC);
    }
}

TEST(DmacContinue, Channel3WaitsWithMtcZeroUntilTheGuestContinues) {
    Rig r;
    r.fill(0x1000, 0x300);
    r.program(3, {0, 0x00, 0x05, 2, 0x1000, 0xE92003});
    r.ccr(3, STR | CNT | INT);
    // The start moved the first of two bytes, so this moves the second and ends the block. Channel
    // 3 stays active instead of completing.
    r.m->dmac.adpcm_step();
    EXPECT_EQ(r.ch(3).CSR, BLC | ACT);
    EXPECT_EQ(r.ch(3).MTC, 0);
    ASSERT_TRUE(r.irq3());
    EXPECT_EQ(r.take(), 0x43);
    // With MTC at 0 the hook has nothing to move, and the count must not wrap round from 0.
    r.m->dmac.adpcm_step();
    EXPECT_EQ(r.port.log.size(), 2u);

    r.m->bus.write32(Rig::reg(3, 0x1C), 0x1200);
    r.m->bus.write16(Rig::reg(3, 0x1A), 2);
    // A marker value: the continue has to clear it, as a start does.
    r.ch(3).CER = 0x5A;
    r.ccr(3, CNT | INT);              // STR is still stored
    EXPECT_EQ(r.ch(3).MAR, 0x1201u);  // loaded, and the continue moved one byte
    EXPECT_EQ(r.ch(3).MTC, 1);
    EXPECT_EQ(r.ch(3).BAR, 0u);
    EXPECT_EQ(r.ch(3).BTC, 0);
    EXPECT_EQ(r.ch(3).CER, 0);
    // Moves the last byte. CNT is still set, so the channel goes back to waiting, active and
    // without COC.
    r.m->dmac.adpcm_step();
    EXPECT_EQ(r.written(), r.patterns({0x1000, 0x1001, 0x1200, 0x1201}));
    EXPECT_EQ(r.ch(3).CSR & (ACT | COC), ACT);
}

TEST(DmacContinue, ContinueWithAZeroAddressSetsBlc) {
    Rig r;
    // STR is stored directly, so that the write of CNT below counts as a continue and not as the
    // error of continuing a channel never started.
    r.ch(3).CCR = STR;
    r.program(3, {0, 0x00, 0x05, 0, 0, 0xE92003, 2, 0});
    r.ccr(3, CNT | INT);
    EXPECT_EQ(r.ch(3).CSR & (BLC | ACT), BLC | ACT);
    EXPECT_TRUE(r.irq3());
}

TEST(DmacContinue, ContinueStepsChannel2AndItsMercuryHook) {
    struct Case {
        uint32_t dar;
        uint16_t mtc;  // after the continue: one unit by step, or two by the Mercury hook
    };
    const Case cases[] = {{kPort, 4}, {0xECC000, 3}};
    for (const Case& k : cases) {
        Rig r;
        r.ch(2).CCR = STR;
        // MTC is 0 and the next block is 5 words at 0x1000, so the continue loads it and moves
        // units at once. With kPort one word moves, leaving MTC 4 and MAR 0x1002; at the Mercury
        // port two move, leaving 3 and 0x1004.
        r.program(2, {0x08, 0x10, 0x05, 0, 0, k.dar, 5, 0x1000});
        r.ccr(2, CNT);
        EXPECT_EQ(r.ch(2).MTC, k.mtc) << std::hex << k.dar;
        EXPECT_EQ(r.ch(2).MAR, 0x1000u + 2u * (5u - k.mtc));
    }
}

// ---- start, halt, errors ----

TEST(DmacControl, StartMovesOneUnitAtOnceAndClearsCer) {
    // All four channels move here because the fake floppy and SASI requests are on from the start.
    for (int c = 0; c < 4; ++c) {
        Rig r;
        r.ch(c).CER = 0x0A;
        r.program(c, {0, 0x00, 0x05, 10, 0x1000, kPort});
        r.ccr(c, STR);
        EXPECT_EQ(r.ch(c).MTC, 9) << c;
        EXPECT_EQ(r.ch(c).CSR, ACT) << c;
        EXPECT_EQ(r.ch(c).CER, 0) << c;
    }
}

// Each case puts a channel in a given state, writes one value to CCR and checks CSR, CER and CCR
// afterwards. The values all carry INT, so an interrupt must be pending exactly when the case is
// an error.
TEST(DmacControl, ErrorsAndAbortSetErrAndCer) {
    struct Case {
        const char* name;
        uint8_t csr, ccr, ocr;
        uint16_t mtc;
        uint8_t value;
        uint8_t csr_after, cer_after, ccr_after;
        bool error;
    };
    const uint8_t keep = 0x5A;  // CER before: kept when nothing fails
    // An error sets ERR, takes ACT and STR away and leaves bits such as CNT and a pending COC. A
    // halt takes ACT away too, but keeps STR and is no error. An abort counts only on a channel
    // that is started or finished; on an idle one it does nothing, not even to CER.
    const Case cases[] = {
        {"start with COC pending", COC, 0, 0, 5, STR | INT, COC | ERR, 0x02, INT, true},
        {"start with BLC pending", BLC, 0, 0, 5, STR | INT, BLC | ERR, 0x02, INT, true},
        {"start with ERR pending", ERR, 0, 0, 5, STR | INT, ERR, 0x02, INT, true},
        {"start with bit 5 set", 0x20, 0, 0, 5, STR | INT, 0x20 | ERR, 0x02, INT, true},
        {"start while active", ACT, STR, 0, 5, STR | INT, ERR, 0x02, INT, true},
        {"continue on a chained channel", ACT, STR, 0x08, 0, CNT | INT, ERR, 0x01, CNT | INT, true},
        {"continue on a linked chain", ACT, STR, 0x0C, 0, CNT | INT, ERR, 0x01, CNT | INT, true},
        {"continue without start", 0, 0, 0, 0, CNT | INT, ERR, 0x02, CNT | INT, true},
        {"software abort", ACT, STR, 0, 5, SAB | INT, ERR, 0x11, INT, true},
        {"software abort, finished channel", COC, STR, 0, 0, SAB | INT, COC | ERR, 0x11, INT, true},
        {"abort of an idle channel", 0, 0, 0, 5, SAB | INT, 0, keep, INT, false},
        {"halt", ACT, STR, 0, 5, HLT | INT, 0, keep, STR | HLT | INT, false},
        {"continue with MTC left", ACT, STR, 0, 5, CNT | INT, ACT, keep, STR | CNT | INT, false},
    };
    for (int c = 0; c < 4; ++c) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "channel " << c << ": " << k.name);
            Rig r;
            // The registers are programmed first and the state is put in directly afterwards, so
            // that no earlier start or error can disturb it.
            r.program(c, {0, k.ocr, 0x05, k.mtc, 0x1000, kPort});
            r.ch(c).CSR = k.csr;
            r.ch(c).CCR = k.ccr;
            r.ch(c).CER = keep;
            r.ccr(c, k.value);
            EXPECT_EQ(r.ch(c).CSR, k.csr_after);
            EXPECT_EQ(r.ch(c).CER, k.cer_after);
            EXPECT_EQ(r.ch(c).CCR, k.ccr_after);
            // No unit may move, not even in the start cases, since a refused start must not reach
            // the device.
            EXPECT_TRUE(r.port.log.empty());
            ASSERT_EQ(r.irq3(), k.error);
            if (k.error) {
                EXPECT_EQ(r.m->dmac.irq_channel, c);
                EXPECT_EQ(r.take(), 0x50 + c);
            }
        }
    }
}

TEST(DmacControl, ErrorsWithoutIntRaiseNothing) {
    Rig r;
    r.ch(1).CSR = COC;
    r.ccr(1, STR);
    EXPECT_EQ(r.ch(1).CER, 0x02);
    EXPECT_EQ(r.ch(1).CSR, COC | ERR);
    EXPECT_FALSE(r.irq3());
}

TEST(DmacControl, HaltStopsTransfersAndAStartResumes) {
    Rig r;
    r.program(2, {0, 0x00, 0x05, 10, 0x1000, kPort});
    r.ccr(2, STR);
    EXPECT_EQ(r.ch(2).MTC, 9);
    // The halt takes ACT away, so the start below is not taken as a start of an active channel. It
    // also replaces the stored HLT and goes on from the 9 units left.
    r.ccr(2, HLT);
    r.m->dmac.step(5);
    EXPECT_EQ(r.ch(2).MTC, 9);
    r.ccr(2, STR);
    EXPECT_EQ(r.ch(2).MTC, 8);
    EXPECT_EQ(r.ch(2).CSR, ACT);
}

TEST(DmacControl, SoundHooksSkipAHaltedChannel) {
    struct Case {
        int channel;
        uint32_t dar;
        bool halted;
    };
    // Unhalted, mercury_step(2) takes channel 2 from 5 to 3, and adpcm_step takes channel 3 from 5
    // to 4. Halted, both stay at 5.
    const Case cases[] = {{2, 0xECC000, false}, {2, 0xECC000, true}, {3, 0xE92003, false}, {3, 0xE92003, true}};
    for (const Case& k : cases) {
        Rig r;
        r.program(k.channel, {0, 0x00, 0x05, 5, 0x1000, k.dar});
        r.ch(k.channel).CSR = ACT;  // active with HLT stored, as after a continue
        r.ch(k.channel).CCR = uint8_t(STR | (k.halted ? HLT : 0));
        if (k.channel == 2)
            r.m->dmac.mercury_step(2);
        else
            r.m->dmac.adpcm_step();
        const uint16_t expected = k.halted ? 5 : (k.channel == 2 ? 3 : 4);
        EXPECT_EQ(r.ch(k.channel).MTC, expected) << k.channel << (k.halted ? " halted" : "");
    }
}

TEST(DmacControl, NothingMovesOnAnEmptyCount) {
    struct Case {
        const char* name;
        uint8_t OCR;
        uint16_t MTC;
        uint32_t BAR;
    };
    // These channels start and then wait for ever: a count of 0 is neither taken as 65536 nor seen
    // as a completion, so ACT stays and COC does not appear.
    const Case cases[] = {
        {"MTC 0", 0x00, 0, 0},
        {"chain entry with count 0", 0x0C, 0, 0x2000},
        {"odd chain table", 0x0C, 0, 0x2001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        // The entry has count 0 and links to itself, so a channel that went looking for a
        // non-empty entry would never come back.
        r.entry(0x2000, 0x3000, 0, 0x2000, true);
        r.program(2, {0, k.OCR, 0x05, k.MTC, 0x1000, kPort, 0, k.BAR});
        r.ccr(2, STR);
        r.m->dmac.step(100);
        EXPECT_TRUE(r.port.log.empty());
        EXPECT_EQ(r.ch(2).CSR, ACT);
        EXPECT_EQ(r.ch(2).MTC, 0);
    }
}

// ---- bus faults ----

TEST(DmacFaults, Channel3StopsWithBusErrorOnAnyFault) {
    struct Case {
        const char* name;
        bool to_memory;
        uint32_t mar;
        bool refuse;  // the ADPCM port refuses the access
    };
    const Case cases[] = {
        {"memory read in A00000", false, 0xA00000, false},     {"memory write in A00000", true, 0xA00000, false},
        {"memory write to the CG ROM", true, 0xF00000, false}, {"device refuses the write", false, 0x1000, true},
        {"device refuses the read", true, 0x1000, true},
    };
    for (bool with_int : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << (with_int ? " with INT" : ""));
            Rig r;
            if (k.refuse) r.port.refuse = 0xE92003;
            r.program(3, {0, uint8_t(k.to_memory ? DIR : 0), 0x05, 3, k.mar, 0xE92003});
            r.ccr(3, uint8_t(STR | (with_int ? INT : 0)));
            // When the memory read faults, the device is never touched. In the other direction the
            // port is read first, so its log is not empty although the memory write fails.
            if (!k.to_memory && !k.refuse) {
                EXPECT_TRUE(r.port.log.empty());
            }
            EXPECT_EQ(r.ch(3).CER, 0x0A);
            EXPECT_EQ(r.ch(3).CSR, ERR);
            EXPECT_EQ(r.ch(3).CCR & STR, 0);
            // The unit that faulted is not counted, so all three are still there for the guest to
            // see.
            EXPECT_EQ(r.ch(3).MTC, 3);
            ASSERT_EQ(r.irq3(), with_int);
            if (with_int) {
                EXPECT_EQ(r.take(), 0x53);
            }
            // Once stopped, the channel must not try the device again on the next sample.
            const size_t accesses = r.port.log.size();
            r.m->dmac.adpcm_step();
            EXPECT_EQ(r.port.log.size(), accesses);
        }
    }
}

TEST(DmacFaults, Channel2CountsOnThroughFaults) {
    struct Case {
        const char* name;
        uint8_t DCR, OCR;
        uint32_t mar;
    };
    // The word and long cases fault because their addresses are odd, not because nothing is there.
    const Case cases[] = {
        {"unmapped memory", 0x00, 0x00, 0xA00000},
        {"odd word address", 0x08, 0x10, 0x1001},
        {"odd long address", 0x08, 0x20, 0x1003},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        // SCR 0x00 counts neither address, so each of the three units meets the same fault. Unlike
        // channel 3, channel 2 goes on to a normal completion without ERR or an error code.
        r.program(2, {k.DCR, k.OCR, 0x00, 3, k.mar, kPort});
        r.ccr(2, STR | INT);
        r.m->dmac.step(3);
        EXPECT_TRUE(r.port.log.empty());  // the faulting read skips the write
        EXPECT_EQ(r.ch(2).MTC, 0);
        EXPECT_EQ(r.ch(2).CSR, COC);
        EXPECT_EQ(r.ch(2).CER, 0);
        ASSERT_TRUE(r.irq3());
        EXPECT_EQ(r.take(), 0x42);
    }
}

TEST(DmacFaults, TransferFaultsDoNotLeakIntoTheCpuOrTheCaller) {
    Rig r;
    test::FaultRecorder sink;
    // From here on a fault that reached the CPU's side would be recorded. The two starts below are
    // themselves bus writes, and the faults happen inside them, so the outer write must still end
    // as a good one.
    r.m->bus.set_fault_sink(&sink);
    // Device to memory into A00000: every unit ends in a write fault.
    r.program(2, {0, DIR, 0x05, 4, 0xA00000, kPort});
    r.program(3, {0, DIR, 0x05, 4, 0xA00000, 0xE92003});
    r.m->bus.write8(Rig::reg(2, 0x07), STR);
    r.m->bus.write8(Rig::reg(3, 0x07), STR);
    EXPECT_TRUE(sink.faults.empty());
    EXPECT_EQ(r.ch(2).MTC, 3);
    EXPECT_EQ(r.ch(3).CER, 0x0A);
    // The step's transfer faults inside, yet the caller must find the status it had before.
    r.m->bus.status = kBusOk;
    r.m->dmac.step(1);
    EXPECT_EQ(r.m->bus.status, kBusOk);
    EXPECT_EQ(r.ch(2).MTC, 2);
    // The hook moves channel 2 only at the Mercury port, so the address is changed in place to
    // take the same fault along that path.
    r.m->dmac.channel[2].DAR = 0xECC000;
    r.m->dmac.mercury_step(1);
    EXPECT_EQ(r.m->bus.status, kBusOk);
    EXPECT_EQ(r.ch(2).MTC, 1);
}

// ---- the Mercury unit's port ----

TEST(DmacMercury, Channel2AtTheMercuryPortMovesOnlyThroughItsHook) {
    struct Case {
        uint32_t dar;
        bool mercury;
    };
    // Four addresses count as the Mercury port: ECC000, ECC080 and the odd byte behind each. The
    // comparison uses all 32 bits of DAR, so 0x01ECC000 is an ordinary device address although the
    // bus would take it to the same place.
    const Case cases[] = {
        {0xECC000, true},  {0xECC001, true},  {0xECC080, true},    {0xECC081, true},
        {0xECC002, false}, {0xECC100, false}, {0x01ECC000, false}, {kPort, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.dar);
        Rig r;
        r.program(2, {0, 0x00, 0x04, 10, 0x1000, k.dar});
        r.ccr(2, STR);
        r.m->dmac.step(5);
        // At the Mercury port neither the start nor step moves anything, so 10 are left and the
        // hook takes 4. Elsewhere the start and step(5) take 6, and the hook leaves the other 4
        // alone.
        EXPECT_EQ(r.ch(2).MTC, k.mercury ? 10 : 4);
        r.m->dmac.mercury_step(4);
        EXPECT_EQ(r.ch(2).MTC, k.mercury ? 6 : 4);
    }
}

// ---- interrupts ----

TEST(DmacIrq, AcknowledgeGivesTheLastRaisingChannelsVector) {
    struct Case {
        const char* name;
        int first, second;  // channels raising, in order (-1: none)
        bool clear_err;     // the guest clears ERR before the CPU takes it
        int vector;
    };
    // Channel 1 ends with an error (start with COC pending), channel 2 completes.
    const Case cases[] = {
        {"error", 1, -1, false, 0x51},
        {"completion", 2, -1, false, 0x42},
        {"error then completion", 1, 2, false, 0x42},
        {"completion then error", 2, 1, false, 0x51},
        {"error cleared before the acknowledge", 1, -1, true, 0x41},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig r;
        // With COC already set, starting channel 1 ends at once with an error. Channel 2 has a
        // single unit, so starting it completes at once. Both therefore raise level 3 from inside
        // the CCR write.
        r.ch(1).CSR = COC;
        r.program(2, {0, 0x00, 0x05, 1, 0x1000, kPort});
        for (int c : {k.first, k.second}) {
            if (c < 0) continue;
            r.ccr(c, STR | INT);
        }
        EXPECT_EQ(r.m->dmac.irq_channel, k.second >= 0 ? k.second : k.first);
        // The vector is chosen when the CPU takes the interrupt and not when it is raised: with
        // ERR gone, channel 1 gives its normal vector 0x41.
        if (k.clear_err) r.w8(1, 0x00, ERR);
        ASSERT_TRUE(r.irq3());
        EXPECT_EQ(r.m->cpu.ctx.irq_level, 3u);
        EXPECT_EQ(r.take(), k.vector);
        EXPECT_FALSE(r.irq3());
        EXPECT_EQ(r.m->cpu.ctx.irq_level, 0u);
    }
}

TEST(DmacIrq, OtherLevelsGetTheAutovectorAndAreCleared) {
    for (int level : {1, 2, 4, 5, 6, 7}) {
        Rig r;
        r.m->irq.raise(level, r.m->dmac.ack_routine());
        // -1 asks for the autovector. The acknowledge also has to clear the level, or the same
        // interrupt would be taken again.
        EXPECT_EQ(r.m->dmac.irq_ack(level), -1) << level;
        EXPECT_FALSE(r.m->irq.pending(level)) << level;
    }
}

// ---- guest nonsense ends ----

TEST(DmacRobustness, SelfLinkedChainOnAutoRequestEndsEachStep) {
    Rig r;
    // The link points back at the entry itself, so the chain has no end. The test finishes only if
    // the start and each step stop after a bounded amount of work.
    r.entry(0x2000, 0x40000, 0xFFFF, 0x2000, true);
    r.program(2, {0, 0x0D, 0x05, 0, 0, 0x100000, 0, 0x2000});  // linked, auto-request, memory to memory
    r.ccr(2, STR);
    r.m->dmac.step(2);
    EXPECT_EQ(r.ch(2).CSR, ACT);
    EXPECT_EQ(r.ch(2).MAR, 0x40000u);  // reloaded from the entry at the end of each block
    EXPECT_EQ(r.ch(2).MTC, 0xFFFF);
}

TEST(DmacRobustness, TransferIntoItsOwnCounterStillEnds) {
    Rig r;
    for (uint32_t a = 0x10000; a < 0x50000; ++a) r.m->bus.write8(a, 0xFF);
    // Every unit rewrites MTC's high byte with 0xFF, so the block never runs out.
    r.program(2, {0, 0x01, 0x04, 0xFFFF, 0x10000, Rig::reg(2, 0x0A)});
    // The high byte goes back to 0xFF with each unit while the low byte counts down. At 0xFF00 the
    // count gives 0xFEFF, the lowest value reached, and the next unit lifts it to 0xFFFF again, so
    // MTC never gets to 0.
    r.ccr(2, STR);
    r.m->dmac.step(2);
    EXPECT_EQ(r.ch(2).CSR & ACT, ACT);
    // The start and the two steps may each move at most 0x10000 units. The source filled above is
    // four times that long, so the bytes read are 0xFF throughout.
    EXPECT_LE(r.ch(2).MAR - 0x10000u, 3u * 0x10000u);
    EXPECT_GE(r.ch(2).MTC, 0xFEFF);  // high byte rewritten, then counted down once
}

TEST(DmacRobustness, TransferIntoItsOwnControlRegisterEndsWithATimingError) {
    Rig r;
    // The byte to be moved is a start command, and the device address is the channel's own CCR.
    // The first unit therefore starts a channel that is already active, which is the timing error
    // 0x02.
    r.m->bus.write8(0x1000, STR);
    r.program(3, {0, 0x00, 0x04, 3, 0x1000, Rig::reg(3, 0x07)});
    r.ccr(3, STR);
    EXPECT_EQ(r.ch(3).CER, 0x02);
    EXPECT_EQ(r.ch(3).CSR & (ERR | ACT), ERR);
}

TEST(DmacRobustness, ChannelsStartingEachOtherEnd) {
    Rig r;
    // Channel 1 writes STR into channel 2's CCR and channel 2 writes it into
    // channel 1's: every start steps again from inside a transfer.
    for (uint32_t a = 0x1000; a < 0x1100; ++a) r.m->bus.write8(a, STR);
    r.program(1, {0, 0x00, 0x04, 0x80, 0x1000, Rig::reg(2, 0x07)});
    r.program(2, {0, 0x00, 0x04, 0x80, 0x1000, Rig::reg(1, 0x07)});
    r.ccr(1, STR);
    r.m->dmac.step(0x200);
    // A start that reaches a channel still active is an error and takes its ACT away, which breaks
    // the ring. Both channels have to end inactive, at least one of them with ERR.
    for (int c : {1, 2}) EXPECT_EQ(r.ch(c).CSR & ACT, 0) << c;
    EXPECT_TRUE((r.ch(1).CSR | r.ch(2).CSR) & ERR);
}

// ---- channel 2's auto-requested transfers on the clock ----

// The timing tests open a scanline as the scheduler does, the CPU given its budget
// and the clock's line begun; `spend` stands for the instructions the CPU runs.
struct TimedRig : Rig {
    // The budget is far larger than the time the tests hold the bus or run the CPU, so only the
    // test that opens a short line itself runs past the end of one.
    TimedRig() { open_line(1000000); }
    void open_line(int32_t budget) {
        m->cpu.ctx.cycles = budget;
        m->cpu.ctx.parked_cycles = 0;
        m->clock.begin_line(Clock::kUnitMhz);
    }
    // Taking cycles off the budget is what moves now() forward.
    void spend(int32_t cycles) { m->cpu.ctx.cycles -= cycles; }
    uint64_t now() const { return m->clock.now(); }
    // The CPU runs on a cycle at a time, the DMAC catching up after each, until `until`.
    void run_until(uint64_t until) {
        // catch_up may hold the bus for a burst and so move now() by more than one clock. `spent`
        // counts only the CPU's own cycles, which lets a test tell the two apart.
        while (now() < until) {
            spend(1);
            ++spent;
            m->dmac.catch_up();
        }
    }
    uint64_t spent = 0;  // by run_until
    // Starts channel 2 as the guest's CCR write does, without the CPU's bus cycle.
    void start2() { m->dmac.write(reg(2, 0x07), STR); }
};

// One operand's bus clocks: `cycles` read cycles and as many write cycles of four
// clocks, their wait states, and the microcode's step.
constexpr uint32_t operand(uint32_t cycles, uint32_t read_waits, uint32_t write_waits) {
    // operand(2, 0, 0) is a long on a 16-bit port, two word cycles a side: 2 * 8 = 16 clocks plus
    // kOperandClocks. On an 8-bit port a long needs four byte cycles a side, so 32 plus the same
    // step.
    return cycles * (2 * bus_timing::kBusCycleClocks + read_waits + write_waits) + Dmac::kOperandClocks;
}
// Paid once each time the DMAC takes the bus: once for a whole block at the maximum rate, once a
// burst at the limited rate.
constexpr uint32_t kHandover = Dmac::kGrantClocks + Dmac::kReleaseClocks;
// OCR bits: the first two go in the request field and the other three in the size field, so a case
// joins one of each with |.
constexpr uint8_t kMaximumRate = 0x01, kLimitedRate = 0x00, kLong16 = 0x20, kWord16 = 0x10, kByte = 0x00;

TEST(DmacTiming, MaximumRateHoldsTheBusForTheWholeBlockAndTheCpuWaits) {
    using namespace bus_timing;
    struct Case {
        const char* what;
        uint8_t DCR, OCR;
        uint32_t from, to;
        uint16_t units;
        uint32_t clocks;  // one operand's
    };
    // With DIR clear the data is read at `from` and written at `to`, so wait states of the source
    // go in as read waits and those of the target as write waits.
    const Case cases[] = {
        {"long, main memory to main memory", 0x08, kLong16, 0x10000, 0x20000, 128, operand(2, 0, 0)},
        {"word, SRAM to main memory", 0x08, kWord16, 0xED0000, 0x20000, 100, operand(1, kSlowMemoryWaits, 0)},
        {"word, main memory to graphic VRAM", 0x08, kWord16, 0x10000, 0xC00000, 100, operand(1, 0, kVramDmaWaits)},
        {"byte, 16-bit port", 0x08, kByte, 0x10000, 0x20000, 60, operand(1, 0, 0)},
        {"long, 8-bit port: four byte cycles a side", 0x00, kLong16, 0x10000, 0x20000, 40, operand(4, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TimedRig r;
        r.program(2, {k.DCR, uint8_t(k.OCR | kMaximumRate), 0x05, k.units, k.from, k.to});
        const uint64_t t0 = r.now();
        const int32_t budget = r.m->cpu.ctx.cycles;
        r.start2();
        // Every operand moved at once; the CPU lost the bus for all of them.
        EXPECT_EQ(r.ch(2).MTC, 0);
        EXPECT_EQ(r.ch(2).CSR, COC);
        // The first case holds the bus for kHandover + 128 * (16 + kOperandClocks) clocks. The
        // clock and the CPU's budget must both show that same figure.
        const uint64_t held = kHandover + uint64_t(k.units) * k.clocks;
        EXPECT_EQ(r.now() - t0, held);
        EXPECT_EQ(uint64_t(budget - r.m->cpu.ctx.cycles), held);
    }
}

TEST(DmacTiming, ABlockLongerThanTheLineStallsTheNextLinesToo) {
    TimedRig r;
    r.program(2, {0x08, uint8_t(kLong16 | kMaximumRate), 0x05, 200, 0x10000, 0x20000});
    // Opened after the registers are programmed, so the start finds exactly 1000 cycles in hand,
    // far fewer than 200 longs need.
    r.open_line(1000);
    r.start2();
    EXPECT_EQ(r.ch(2).MTC, 0);
    // The line's room and one cycle beyond, so that its run ends; the rest is owed.
    EXPECT_EQ(r.m->cpu.ctx.cycles, -1);
    // The CPU went from 1000 to -1 and so paid 1001 clocks; the bus keeps the remainder to charge
    // to later lines.
    EXPECT_EQ(r.m->bus.stall_owed(), kHandover + 200u * operand(2, 0, 0) - 1001u);
}

TEST(DmacTiming, LimitedRateTakesABurstEverySampleInterval) {
    struct Case {
        const char* what;
        uint8_t GCR, OCR;
        uint32_t clocks;  // one operand's
        uint32_t burst_time, interval;
    };
    // In these GCR values bits 2-3 choose the burst time and bits 0-1 the share of the bus. The
    // interval is the burst time divided by the share: 16 at 50% gives 32, 16 at 6.25% gives 256,
    // and 32 at 25% gives 128.
    const Case cases[] = {
        {"BT 16, 50%, longs: one operand runs past the burst time", 0x00, kLong16, operand(2, 0, 0), 16, 32},
        {"BT 128, 50%, longs: as many as fit", 0x0C, kLong16, operand(2, 0, 0), 128, 256},
        {"BT 16, 6.25%", 0x03, kLong16, operand(2, 0, 0), 16, 256},
        {"BT 16, 50%, bytes: a second would run past it", 0x00, kByte, operand(1, 0, 0), 16, 32},
        {"BT 32, 25%, bytes: two fit", 0x05, kByte, operand(1, 0, 0), 32, 128},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Dmac::burst_time(k.GCR), k.burst_time);
        EXPECT_EQ(Dmac::sample_interval(k.GCR), k.interval);
        TimedRig r;
        r.m->dmac.GCR = k.GCR;
        r.program(2, {0x08, uint8_t(k.OCR | kLimitedRate), 0x05, 1000, 0x10000, 0x40000});
        const uint64_t t0 = r.now();
        r.start2();
        // Only whole operands that fit in the burst time are moved, but always at least one;
        // otherwise a long, which takes more than 16 clocks, would never move at the shortest
        // burst.
        const uint32_t per_burst = std::max(1u, k.burst_time / k.clocks);
        // From one burst's start to the next: the handover, the operands, the turnaround and then
        // the sample interval.
        const uint64_t period = kHandover + per_burst * k.clocks + Dmac::kTurnaroundClocks + k.interval;
        EXPECT_EQ(1000 - r.ch(2).MTC, int(per_burst)) << "the start's burst";
        for (int bursts = 2; bursts <= 6; ++bursts) {
            // Checked one clock early and then on the clock itself, so a burst that comes a single
            // clock too soon or too late fails. The start's burst is the first, so burst 2 is due
            // one period after t0.
            r.run_until(t0 + uint64_t(bursts - 1) * period - 1);
            EXPECT_EQ(1000 - r.ch(2).MTC, int(per_burst) * (bursts - 1)) << "before burst " << bursts;
            r.run_until(t0 + uint64_t(bursts - 1) * period);
            EXPECT_EQ(1000 - r.ch(2).MTC, int(per_burst) * bursts) << "burst " << bursts;
        }
        // The CPU had the bus for the rest of the time.
        EXPECT_EQ(r.spent, r.now() - t0 - 6 * (kHandover + per_burst * k.clocks));
    }
}

TEST(DmacTiming, ARegisterAccessInTheGapPutsTheNextBurstBack) {
    TimedRig r;
    r.program(2, {0x08, uint8_t(kLong16 | kLimitedRate), 0x05, 100, 0x10000, 0x40000});
    const uint64_t t0 = r.now();
    r.start2();
    // With GCR at 0 a long fills the burst alone, so one operand moves each period.
    const uint64_t period = kHandover + operand(2, 0, 0) + Dmac::kTurnaroundClocks + Dmac::sample_interval(0);
    r.run_until(t0 + 40);
    (void)r.m->dmac.read(Rig::reg(2, 0x00));  // the CPU reads CSR
    // The read delays the next burst by exactly kRegisterAccessClocks: one clock before that only
    // the start's unit has moved, leaving 99.
    r.run_until(t0 + period + Dmac::kRegisterAccessClocks - 1);
    EXPECT_EQ(r.ch(2).MTC, 99);
    r.run_until(t0 + period + Dmac::kRegisterAccessClocks);
    EXPECT_EQ(r.ch(2).MTC, 98);
}

TEST(DmacTiming, DevicePacedChannelsKeepTheirPaceAndTakeNoBusTime) {
    TimedRig r;
    // Channel 0 while the floppy controller requests, channel 2 on external requests.
    r.program(0, {0, DIR, 0x04, 100, 0x10000, 0xE94003});
    // REQG 0x02 takes its pace from outside requests, so unlike the two auto-request rates it must
    // not be charged to the CPU.
    r.program(2, {0, 0x02, 0x05, 100, 0x10000, kPort});
    r.ccr(0, STR);
    r.ccr(2, STR);
    // Taken after both starts, so that only the ten units of the tick are measured.
    const int32_t before = r.m->cpu.ctx.cycles;
    r.m->dmac.tick(10 * Dmac::kUnitTime);
    // Each start also stepped the others once.
    EXPECT_EQ(r.ch(0).MTC, 100 - 2 - 10);
    // Channel 0 moved once at its own start and once at channel 2's, so it ends at 88. Channel 2
    // was not yet running at channel 0's start and ends at 89.
    EXPECT_EQ(r.ch(2).MTC, 100 - 1 - 10);
    EXPECT_EQ(r.m->cpu.ctx.cycles, before);
}

}  // namespace
}  // namespace mivoda
