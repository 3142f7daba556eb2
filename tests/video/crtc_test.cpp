// The CRTC: register read-back, the values derived from each register, reset, the
// text raster copy, the graphic fast clear, and guest-programmed nonsense.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/fault_recorder.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

// Drives the CRTC of an emulated machine with guest bus writes, to the register bytes from
// kCrtcBase and to the port at kOpPort, and compares what the chip computes from them with worked
// values. Rig carries the bus and memory access, while Derived snapshots the computed state, so a
// test can show what a write changes and also what it leaves alone. Video memory is mostly filled
// and read directly, behind the bus, so that the chip's own copies and clears stand out. Frame
// ends and reset are called by hand at the point where a test needs them.
constexpr uint32_t kCrtcBase = 0xE80000;
constexpr uint32_t kOpPort = 0xE80481;
constexpr uint32_t kPlaneSize = 0x20000;
// One raster copy block is 512 bytes, four text lines of 128 bytes each. 256 such blocks fill a
// plane exactly (256 x 512 = 0x20000), so a block number fits one byte of R22.
constexpr uint32_t kBlockSize = 512;

// Everything the CRTC derives, plus the sprite offsets it recomputes.
struct Derived {
    // The member order here is the order of the positional initialiser in Rig::derived(). A field
    // added or moved in one place must be moved in the other, because neighbours of the same type
    // would swap without a compile error.
    uint16_t h_disp_start, h_disp_end, v_total, cycles_per_line, v_disp_start, v_disp_end;
    uint32_t screen_width, screen_height;
    uint8_t v_step;
    uint16_t raster_irq_line;
    uint32_t text_scroll_x, text_scroll_y;
    std::array<uint32_t, 4> gr_scroll_x, gr_scroll_y;
    uint8_t op_port, fast_clear_count;
    uint16_t fast_clear_mask;
    bool r22_high_written, r22_low_written;
    int32_t sprite_offset_x, sprite_offset_y;
    // The defaulted comparison covers each member, so a new field takes part in the "nothing else
    // changed" checks as soon as it is declared.
    bool operator==(const Derived&) const = default;
};

// Gives the comparisons of whole snapshots a readable failure message, since Derived has no stream
// output of its own. A field missing here would still be compared, but a mismatch in it would not
// show in the text.
std::string describe(const Derived& d) {
    std::string s;
    // Widening to int64_t lets one helper take the flags, the 8-bit counters and the signed sprite
    // offsets alike, and prints them all as numbers.
    auto add = [&s](const char* name, int64_t v) { s += std::string(name) + "=" + std::to_string(v) + " "; };
    add("h_disp_start", d.h_disp_start);
    add("h_disp_end", d.h_disp_end);
    add("v_total", d.v_total);
    add("cycles_per_line", d.cycles_per_line);
    add("v_disp_start", d.v_disp_start);
    add("v_disp_end", d.v_disp_end);
    add("screen_width", d.screen_width);
    add("screen_height", d.screen_height);
    add("v_step", d.v_step);
    add("raster_irq_line", d.raster_irq_line);
    add("text_scroll_x", d.text_scroll_x);
    add("text_scroll_y", d.text_scroll_y);
    for (int k = 0; k < 4; ++k) {
        add(("gr_scroll_x" + std::to_string(k)).c_str(), d.gr_scroll_x[k]);
        add(("gr_scroll_y" + std::to_string(k)).c_str(), d.gr_scroll_y[k]);
    }
    add("op_port", d.op_port);
    add("fast_clear_count", d.fast_clear_count);
    add("fast_clear_mask", d.fast_clear_mask);
    add("r22_high_written", d.r22_high_written);
    add("r22_low_written", d.r22_low_written);
    add("sprite_offset_x", d.sprite_offset_x);
    add("sprite_offset_y", d.sprite_offset_y);
    return s;
}

// One machine with a recorder attached to its bus. The tests make a new Rig for each case where
// power-on state matters, because an unchanged register byte is ignored and leftovers from an
// earlier case would hide a write.
class Rig : public test::MachineFixture {
public:
    Rig() { m->bus.set_fault_sink(&sink); }
    // Runs when the local rig goes out of scope, also after a failed ASSERT has left the test
    // early, so each test checks for bus faults without asking.
    ~Rig() { EXPECT_TRUE(sink.faults.empty()) << "the CRTC page never faults"; }

    Crtc& crtc() { return m->crtc; }
    // Register n occupies two bytes at offset 2n, high byte at the even address and low byte at
    // the odd one. R22, for example, is at E8002C and E8002D.
    void reg(int n, uint16_t value) { m->bus.write16(kCrtcBase + 2 * uint32_t(n), value); }
    void reg_high(int n, uint8_t value) { m->bus.write8(kCrtcBase + 2 * uint32_t(n), value); }
    void reg_low(int n, uint8_t value) { m->bus.write8(kCrtcBase + 2 * uint32_t(n) + 1, value); }
    void op(uint8_t value) { m->bus.write8(kOpPort, value); }
    uint8_t read(uint32_t address) { return m->bus.read8(address); }

    // Needed right before the write under test: the set-up writes to registers mark lines too and
    // would be counted with it.
    void clear_dirty() { m->compositor.line_dirty.fill(0); }
    std::vector<uint32_t> dirty_lines() const {
        std::vector<uint32_t> lines;
        for (uint32_t i = 0; i < m->compositor.line_dirty.size(); ++i)
            if (m->compositor.line_dirty[i]) lines.push_back(i);
        return lines;
    }
    bool all_dirty() const { return dirty_lines().size() == m->compositor.line_dirty.size(); }

    // Text VRAM in bus terms: bus byte E00000 + a is store byte a ^ 1.
    uint8_t text_bus_byte(uint32_t a) const { return m->tvram.store()[a ^ 1]; }
    // Writes the store directly, which neither marks lines dirty nor updates the text_pixels
    // cache. A test that looks at the cache has to write through the bus instead.
    void set_text_bus_byte(uint32_t a, uint8_t v) { m->tvram.store()[a ^ 1] = v; }
    std::vector<uint8_t> text_store() const {
        return std::vector<uint8_t>(m->tvram.store(), m->tvram.store() + Tvram::kSize);
    }

    // Graphic VRAM words: the bus word at C00000 + 2k is the native word at store offset 2k.
    uint16_t gr_word(uint32_t k) const {
        uint16_t w;
        std::memcpy(&w, m->gvram.store() + 2 * k, 2);
        return w;
    }
    void set_gr_word(uint32_t k, uint16_t w) { std::memcpy(m->gvram.store() + 2 * k, &w, 2); }
    void fill_gr_pattern() {
        for (uint32_t k = 0; k < Gvram::kSize / 2; ++k) set_gr_word(k, gr_pattern(k));
    }
    // Every eighth word, starting with word 0, is forced to FFFF so that each bit of a clear mask
    // has a set bit to act on. The others vary with k: word 1 is 40503 + 0xACE1 cut to 16 bits,
    // which is 0x4B18.
    static uint16_t gr_pattern(uint32_t k) { return uint16_t(k * 40503u + 0xACE1u) | ((k & 7) == 0 ? 0xFFFF : 0); }

    // Copies the values out, so a snapshot taken before a write keeps its contents while the
    // machine moves on.
    Derived derived() const {
        const Crtc& c = m->crtc;
        // clang-format off
        return Derived{c.h_disp_start,   c.h_disp_end,      c.v_total,         c.cycles_per_line, c.v_disp_start,
                       c.v_disp_end,     c.screen_width,   c.screen_height,   c.v_step,         c.raster_irq_line,
                       c.text_scroll_x,  c.text_scroll_y,   c.gr_scroll_x,      c.gr_scroll_y,     c.op_port,
                       c.fast_clear_count, c.fast_clear_mask, c.r22_high_written, c.r22_low_written,
                       m->sprite.sprite_offset_x, m->sprite.sprite_offset_y};
        // clang-format on
    }

    test::FaultRecorder sink;
};

// ---- initial values ----

TEST(Crtc, ProgramStartValues) {
    Rig rig;
    const Derived d = rig.derived();
    struct Case {
        const char* name;
        int64_t actual, expected;
    };
    // The 318 cycles per line is a starting value of its own, not a result of the division used
    // later: with 567 lines that gives 317 or 286. It therefore also serves as a sign that no
    // recomputation has happened yet.
    const Case cases[] = {
        // clang-format off
        {"v_total", d.v_total, 567},         {"cycles_per_line", d.cycles_per_line, 318},
        {"screen_width", d.screen_width, 768}, {"screen_height", d.screen_height, 512},
        {"v_step", d.v_step, 2},             {"h_disp_start", d.h_disp_start, 0},
        {"h_disp_end", d.h_disp_end, 0},       {"v_disp_start", d.v_disp_start, 0},
        {"v_disp_end", d.v_disp_end, 0},       {"raster_irq_line", d.raster_irq_line, 0},
        {"op_port", d.op_port, 0},           {"fast_clear_count", d.fast_clear_count, 0},
        {"fast_clear_mask", d.fast_clear_mask, 0}, {"r22_high_written", d.r22_high_written, 0},
        // clang-format on
        {"r22_low_written", d.r22_low_written, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    for (uint32_t i = 0; i < 48; ++i) EXPECT_EQ(rig.read(kCrtcBase + i), 0) << "register byte " << i;
}

// ---- register read-back and the other addresses of the page ----

TEST(Crtc, RegisterBytesReadBackInBusOrder) {
    Rig rig;
    for (int n = 0; n < 24; ++n) {
        // The multiplication binds before the exclusive or, so R00 gets 0x1101 ^ 0x8040 = 0x9141.
        // The two bytes differ, which makes a swapped byte order visible.
        const uint16_t value = uint16_t(0x1101 * (n + 1) ^ 0x8040);
        rig.reg(n, value);
        EXPECT_EQ(rig.crtc().crtc_regs[2 * n], value >> 8) << "R" << n;
        EXPECT_EQ(rig.crtc().crtc_regs[2 * n + 1], value & 0xFF) << "R" << n;
    }
    // A second pass after all 24 writes: a write that spilled into a neighbouring register would
    // pass the check made right after it, but not this one.
    for (int n = 0; n < 24; ++n) {
        const uint16_t value = uint16_t(0x1101 * (n + 1) ^ 0x8040);
        EXPECT_EQ(rig.m->bus.read16(kCrtcBase + 2 * uint32_t(n)), value) << "R" << n;
    }
}

TEST(Crtc, OtherAddressesReadFFAndIgnoreWrites) {
    // The list starts at the first byte after R23, surrounds the port at E80481, and includes
    // addresses that share its low bits, such as E80581 and E81481.
    const uint32_t addresses[] = {
        0xE80030, 0xE80031, 0xE8003F, 0xE80100, 0xE80400, 0xE8047F, 0xE80480, 0xE80482,
        0xE80483, 0xE804FF, 0xE81000, 0xE81FFF, 0xE80081, 0xE80581, 0xE81481};  // no mirrors of the port
    for (uint32_t a : addresses) {
        Rig rig;
        // Gives the snapshot some non-zero contents, and sets both R22 flags, so that an address
        // wrongly decoded as a register or as the port would have something to disturb.
        rig.reg(2, 0x0010);
        rig.reg(22, 0x0102);
        const Derived before = rig.derived();
        const auto regs = rig.crtc().crtc_regs;
        EXPECT_EQ(rig.read(a), 0xFF) << std::hex << a;
        rig.clear_dirty();
        rig.m->bus.write8(a, 0x0A);  // would arm a raster copy and a fast clear at E80481
        EXPECT_EQ(rig.read(a), 0xFF) << std::hex << a;
        EXPECT_EQ(rig.derived(), before) << std::hex << a << ": " << describe(rig.derived());
        EXPECT_EQ(rig.crtc().crtc_regs, regs) << std::hex << a;
        EXPECT_TRUE(rig.dirty_lines().empty()) << std::hex << a;
    }
}

TEST(Crtc, OperationPortReadsBit1OnlyWhileCounting) {
    // Written value, then the byte read back and the stored op_port, before any frame end.
    struct Step {
        uint8_t write, read, stored;
    };
    // The expected store is the written value with bit 1 carried over from before. Writing 01
    // after 02 therefore stores 03, and 04 after FF stores 06. The byte read back is the stored
    // one with bit 1 masked out as long as fast_clear_count is zero.
    const Step steps[] = {
        {0x00, 0x00, 0x00}, {0xF5, 0xF5, 0xF5},
        {0x01, 0x01, 0x01}, {0x02, 0x00, 0x02},  // requested: bit 1 sticks but reads 0 until the frame end
        {0x01, 0x01, 0x03}, {0x00, 0x00, 0x02},
        {0xFF, 0xFD, 0xFF}, {0x04, 0x04, 0x06},
    };
    Rig rig;
    for (const Step& s : steps) {
        rig.op(s.write);
        EXPECT_EQ(rig.read(kOpPort), s.read) << "after writing " << int(s.write);
        EXPECT_EQ(rig.crtc().op_port, s.stored) << "after writing " << int(s.write);
    }
    // R20 is still 0, so this frame end starts a two-frame count. The stored value stays 06, and
    // bit 1 is now let through on reading.
    rig.crtc().end_of_frame();
    EXPECT_EQ(rig.read(kOpPort), 0x06) << "bit 1 reads set once the clear has run";
}

// ---- what each register write derives ----

TEST(Crtc, EachRegisterChangesOnlyItsOwnValues) {
    // A programmed screen to start from: 768 x 512 at 31 kHz, every scroll non-zero,
    // sprite controller display positions 0x30 / 0x40.
    const uint16_t base[24] = {0x0089, 0x000E, 0x001C, 0x007C, 0x0237, 0x0005, 0x0028, 0x0228,
                               0x001B, 0x0010, 0x0007, 0x0009, 0x0001, 0x0002, 0x0003, 0x0004,
                               0x0005, 0x0006, 0x0007, 0x0008, 0x0015, 0x0000, 0x0000, 0x0000};
    // The expect function edits a copy of the state before the write. Whatever it does not mention
    // must stay the same, so an empty body states that the register derives nothing.
    struct Case {
        int n;
        uint16_t value;
        void (*expect)(Derived&);
    };
    // The numbers follow from the base screen. R02 = 0x10 gives (0x7C - 0x10) x 8 = 864 for the
    // width and (0x30 - 0x10 - 4) x 8 = 224 for the sprite offset. R06 = 0x10 gives 0x228 - 0x10 =
    // 536 lines and (0x40 - 0x10) / 2 = 24.
    const Case cases[] = {
        {0, 0x1234, [](Derived&) {}},
        {1, 0xFFFF, [](Derived&) {}},
        // clang-format off
        {2, 0x0010, [](Derived& d) { d.h_disp_start = 0x10; d.screen_width = 864; d.sprite_offset_x = 224; }},
        {3, 0x0050, [](Derived& d) { d.h_disp_end = 0x50; d.screen_width = 416; }},
        {4, 0x0104, [](Derived& d) { d.v_total = 260; d.cycles_per_line = 693; }},
        {5, 0xFFFF, [](Derived&) {}},
        {6, 0x0010, [](Derived& d) { d.v_disp_start = 0x10; d.screen_height = 536; d.sprite_offset_y = 24; }},
        {7, 0x0100, [](Derived& d) { d.v_disp_end = 0x100; d.screen_height = 216; }},
        // clang-format on
        {8, 0xFFFF, [](Derived&) {}},
        {9, 0xFC05, [](Derived& d) { d.raster_irq_line = 5; }},
        {10, 0xFFFF, [](Derived& d) { d.text_scroll_x = 0x3FF; }},
        {11, 0x0401, [](Derived& d) { d.text_scroll_y = 1; }},
        {12, 0xFFFF, [](Derived& d) { d.gr_scroll_x[0] = 0x3FF; }},
        {13, 0x0A00, [](Derived& d) { d.gr_scroll_y[0] = 0x200; }},
        {14, 0xFFFF, [](Derived& d) { d.gr_scroll_x[1] = 0x1FF; }},
        {15, 0x0300, [](Derived& d) { d.gr_scroll_y[1] = 0x100; }},
        {16, 0x0123, [](Derived& d) { d.gr_scroll_x[2] = 0x123; }},
        {17, 0xFFFF, [](Derived& d) { d.gr_scroll_y[2] = 0x1FF; }},
        {18, 0x03FF, [](Derived& d) { d.gr_scroll_x[3] = 0x1FF; }},
        {19, 0x0055, [](Derived& d) { d.gr_scroll_y[3] = 0x55; }},
        // clang-format off
        {20, 0x0010, [](Derived& d) { d.screen_height = 256; d.v_step = 1; }},
        {20, 0x0004, [](Derived& d) { d.cycles_per_line = 286; d.screen_height = 1024; d.v_step = 4; }},
        // clang-format on
        {20, 0x0000, [](Derived& d) { d.cycles_per_line = 286; }},
        {20, 0x0315, [](Derived&) {}},  // high byte: graphic memory mode only
        {21, 0x0F0F, [](Derived&) {}},  // the fast clear mask follows only at a port write
        {22, 0x0102,
         [](Derived& d) {
             d.r22_high_written = true;
             d.r22_low_written = true;
         }},
        {23, 0xFFFF, [](Derived&) {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The sprite registers are set in their array directly, which recomputes nothing. They
        // must be in place before the loop below writes R02 and R06, as those writes work out the
        // offsets.
        rig.m->sprite.sprite_ctrl_regs[0x0D] = 0x30;
        rig.m->sprite.sprite_ctrl_regs[0x0F] = 0x40;
        for (int n = 0; n < 24; ++n) rig.reg(n, base[n]);
        Derived expected = rig.derived();
        // Confirms the starting point before the expectation is built on it: (0x7C - 0x1C) x 8 =
        // 768, 0x228 - 0x28 = 512, and 180300 / 567 rounded down is 317.
        ASSERT_EQ(expected.screen_width, 768u);
        ASSERT_EQ(expected.screen_height, 512u);
        ASSERT_EQ(expected.cycles_per_line, 317);
        c.expect(expected);
        rig.clear_dirty();
        rig.reg(c.n, c.value);
        EXPECT_EQ(rig.derived(), expected) << "R" << c.n << " = " << c.value << "\n got " << describe(rig.derived())
                                           << "\nwant " << describe(expected);
        // Even a register that derives nothing marks the whole screen, because each case changes
        // at least one register byte.
        EXPECT_TRUE(rig.all_dirty()) << "R" << c.n;
    }
}

TEST(Crtc, ChangedByteMarksAllLinesUnchangedByteDoesNothing) {
    Rig rig;
    rig.op(0x08);  // raster copy armed: an R22 change copies, an unchanged R22 byte must not
    for (uint32_t offset = 0; offset < 48; ++offset) {
        // Must never equal the power-on byte 0, or the first write would count as unchanged. It
        // would be 0 only if offset x 13 ended in the byte 0xA5, which no offset below 48 gives.
        const uint8_t value = uint8_t(0xA5 ^ (offset * 13));
        rig.clear_dirty();
        rig.m->bus.write8(kCrtcBase + offset, value);
        EXPECT_TRUE(rig.all_dirty()) << "offset " << offset;

        // Disturbs the text memory between the two identical writes. The copy made by the first
        // R22 write has already left its blocks equal, so without new contents a second copy would
        // change nothing and go unnoticed.
        for (uint32_t a = 0; a < Tvram::kSize; a += 97) rig.set_text_bus_byte(a, uint8_t(a * 7 + offset));
        const auto text = rig.text_store();
        const Derived before = rig.derived();
        rig.clear_dirty();
        rig.m->bus.write8(kCrtcBase + offset, value);
        EXPECT_TRUE(rig.dirty_lines().empty()) << "offset " << offset;
        EXPECT_EQ(rig.derived(), before) << "offset " << offset;
        EXPECT_TRUE(rig.text_store() == text) << "offset " << offset << ": unchanged byte copied";
    }
}

TEST(Crtc, cycles_per_line) {
    struct Step {
        int n;
        uint16_t value;
    };
    struct Case {
        std::vector<Step> writes;
        uint16_t vtotal, cycles;
    };
    // The line length is a dividend over v_total, rounded down: 180300 with R20 bit 4 set and
    // 162700 with it clear. For 260 lines that is 693 or 625. With one or two lines the quotient
    // no longer fits 16 bits and its low part is kept, so 81350 becomes 81350 - 65536 = 15814.
    const Case cases[] = {
        {{{20, 0x0010}, {4, 567}}, 567, 317},
        {{{4, 567}}, 567, 286},
        {{{4, 260}}, 260, 625},
        {{{20, 0x0010}, {4, 260}}, 260, 693},
        {{{4, 260}, {20, 0x0010}}, 260, 693},  // R20 recomputes with the current v_total
        {{{20, 0x0010}, {4, 260}, {20, 0x0000}}, 260, 625},
        {{{20, 0x0010}}, 567, 317},
        {{{20, 0x0100}}, 567, 318},  // high byte: no recomputation
        {{{20, 0x00EF}}, 567, 286},  // every bit but 4
        {{{4, 3}}, 3, 54233},
        {{{4, 2}}, 2, 15814},                // 81350 kept to 16 bits
        {{{4, 1}}, 1, 31628},                // 162700 kept to 16 bits
        {{{20, 0x0010}, {4, 1}}, 1, 49228},  // 180300 kept to 16 bits
        {{{4, 0xFFFF}}, 0xFFFF, 2},
        {{{20, 0x0010}, {4, 0xFFFF}}, 0xFFFF, 2},
        // R04 = 0: a frame of no lines; the line length stays as it was.
        {{{4, 0x0020}, {4, 0}}, 0, 5084},
        {{{4, 0x0020}, {4, 0}, {20, 0x0010}}, 0, 5084},
        {{{4, 0}}, 567, 318},  // unchanged byte after power-on: nothing
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Rig rig;
        // The steps run in the listed order on one machine, since the result can depend on it: R04
        // = 0 leaves whatever length the previous write produced.
        for (const Step& s : cases[i].writes) rig.reg(s.n, s.value);
        EXPECT_EQ(rig.crtc().v_total, cases[i].vtotal) << "case " << i;
        EXPECT_EQ(rig.crtc().cycles_per_line, cases[i].cycles) << "case " << i;
    }
}

TEST(Crtc, WordRegisterRecomputedAtEachByte) {
    // Byte address, value, then v_total and cycles_per_line right after that byte.
    struct Step {
        uint32_t address;
        uint8_t value;
        uint16_t vtotal, cycles;
    };
    // Each byte write combines the new byte with the other one as it stands. From 0x0204 = 516, a
    // low byte of 0x37 makes 567 and 162700 / 567 = 286. An intermediate value is thus used at
    // once, even if the guest meant to write both halves.
    const Step steps[] = {
        {0xE80009, 0x04, 4, 40675},  // low byte first: the high byte is still 0
        {0xE80008, 0x01, 260, 625},  {0xE80008, 0x02, 516, 315}, {0xE80009, 0x37, 567, 286},
        {0xE80009, 0x00, 512, 317},  {0xE80008, 0x00, 0, 317},  // R04 = 0 keeps the last line length
        {0xE80009, 0x10, 16, 10168},
    };
    Rig rig;
    for (const Step& s : steps) {
        rig.m->bus.write8(s.address, s.value);
        EXPECT_EQ(rig.crtc().v_total, s.vtotal) << std::hex << s.address << " = " << int(s.value);
        EXPECT_EQ(rig.crtc().cycles_per_line, s.cycles) << std::hex << s.address << " = " << int(s.value);
    }
}

TEST(Crtc, ScreenHeightAndVStep) {
    struct Case {
        uint8_t r20_low;
        uint16_t r06, r07;
        uint32_t height;
        uint8_t step;
    };
    // The window is R07 - R06. R20 bit 4 alone halves it with step 1, bit 2 alone doubles it with
    // step 4, and both or neither keep it with step 2. For 0x100 - 0x10 = 240 lines that gives
    // 120, 480 or 240. The limit applies after the scaling: 0x300 doubled is 1536 and becomes
    // 1024.
    const Case cases[] = {
        {0x15, 0x28, 0x228, 512, 2},
        {0x10, 0x28, 0x228, 256, 1},
        {0x04, 0x10, 0x100, 480, 4},
        {0x00, 0x10, 0x100, 240, 2},
        {0x14, 0x10, 0x100, 240, 2},
        {0x1C, 0x10, 0x100, 240, 2},
        {0x18, 0x10, 0x100, 120, 1},
        {0x0C, 0x10, 0x100, 480, 4},
        {0xEB, 0x10, 0x100, 240, 2},  // bits 4 and 2 clear
        {0x10, 0x01, 0x200, 255, 1},  // odd window: the half is truncated
        // End before start: an empty window.
        {0x00, 0x100, 0x10, 0, 2},
        {0x04, 0x100, 0x10, 0, 4},
        {0x10, 0x100, 0x10, 0, 1},
        // Oversized windows stop at the 1024 output lines the compositor has.
        {0x00, 0x01, 0xFFFF, 1024, 2},
        {0x10, 0x01, 0xFFFF, 1024, 1},
        {0x04, 0x01, 0x0301, 1024, 4},
        {0x04, 0x01, 0x0201, 1024, 4},
        {0x04, 0x01, 0x0200, 1022, 4},
    };
    for (const Case& c : cases) {
        // Both orders: each of R06, R07 and R20 recomputes from the others' saved values.
        for (int order = 0; order < 2; ++order) {
            Rig rig;
            if (order == 0) {
                rig.reg(20, c.r20_low);
                rig.reg(6, c.r06);
                rig.reg(7, c.r07);
            } else {
                rig.reg(7, c.r07);
                rig.reg(6, c.r06);
                rig.reg(20, c.r20_low);
            }
            EXPECT_EQ(rig.crtc().screen_height, c.height)
                << "R20 low " << int(c.r20_low) << " R06 " << c.r06 << " R07 " << c.r07 << " order " << order;
            EXPECT_EQ(rig.crtc().v_step, c.step)
                << "R20 low " << int(c.r20_low) << " R06 " << c.r06 << " R07 " << c.r07 << " order " << order;
            // The raw positions are kept in full even where the height was cut to 0 or 1024, so a
            // later write can compute from them again.
            EXPECT_EQ(rig.crtc().v_disp_start, c.r06);
            EXPECT_EQ(rig.crtc().v_disp_end, c.r07);
        }
    }
}

TEST(Crtc, screen_width) {
    struct Case {
        uint16_t r02, r03;
        uint32_t width;
    };
    // Each unit is eight pixels: 37 - 5 = 32 units make 256. With a start of 1, an end of 129
    // gives exactly 1024, and 130 would give 1032 and is held at 1024. Without the check for an
    // end before the start, the unsigned width would wrap to a huge number.
    const Case cases[] = {
        {0x1C, 0x7C, 768},   {5, 37, 256},    {0x10, 0x72, 784},             // 784 is passed on; the display clips it
        {0x100, 0x120, 256},                                                 // both bytes of each register count
        {1, 127, 1008},      {1, 129, 1024},  {1, 130, 1024},                // at most one line buffer
        {1, 0xFFFF, 1024},   {0x20, 0x10, 0}, {0xFFFF, 1, 0},    {7, 7, 0},  // end at or before start
    };
    for (const Case& c : cases) {
        for (int order = 0; order < 2; ++order) {
            Rig rig;
            if (order == 0) {
                rig.reg(2, c.r02);
                rig.reg(3, c.r03);
            } else {
                rig.reg(3, c.r03);
                rig.reg(2, c.r02);
            }
            EXPECT_EQ(rig.crtc().screen_width, c.width) << "R02 " << c.r02 << " R03 " << c.r03 << " order " << order;
            EXPECT_EQ(rig.crtc().h_disp_start, c.r02);
            EXPECT_EQ(rig.crtc().h_disp_end, c.r03);
        }
    }
}

TEST(Crtc, SpriteOffsets) {
    struct Case {
        uint8_t h_disp, v_disp, resolution;
        uint16_t r02, r06;
        int32_t x, y;
    };
    // x is (horizontal position - R02 - 4) x 8, so 0x25 and 5 give (37 - 5 - 4) x 8 = 224. y is
    // the vertical position minus R06, halved unless resolution bit 2 is set. The differences must
    // be taken as signed 32-bit values, since 16-bit registers can push x down to -524312.
    const Case cases[] = {
        {0x25, 0x28, 0x00, 5, 0x10, 224, 12},
        {0x25, 0x28, 0x04, 5, 0x10, 224, 24},      // resolution bit 2: no halving
        {0x25, 0x28, 0xFB, 5, 0x10, 224, 12},      // every resolution bit but 2
        {0x00, 0x10, 0x00, 0x1C, 0x13, -256, -1},  // -3 / 2 truncates toward zero
        {0x10, 0x13, 0x00, 0x01, 0x10, 88, 1},
        {0xFF, 0x00, 0x04, 0x100, 0xFFFF, -40, -65535},  // the whole 16-bit R02 and R06
        {0x00, 0x00, 0x00, 0xFFFF, 0xFFFF, -524312, -32767},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.m->sprite.sprite_ctrl_regs[0x0D] = c.h_disp;
        rig.m->sprite.sprite_ctrl_regs[0x0F] = c.v_disp;
        rig.m->sprite.sprite_ctrl_regs[0x11] = c.resolution;
        // These writes trigger the computation, so they come after the three sprite registers.
        // Each R02 and R06 value in the table is non-zero, because writing 0 over the power-on 0
        // would be ignored and compute nothing.
        rig.reg(2, c.r02);
        rig.reg(6, c.r06);
        EXPECT_EQ(rig.m->sprite.sprite_offset_x, c.x) << "h " << int(c.h_disp) << " R02 " << c.r02;
        EXPECT_EQ(rig.m->sprite.sprite_offset_y, c.y)
            << "v " << int(c.v_disp) << " res " << int(c.resolution) << " R06 " << c.r06;
    }
}

// ---- reset ----

TEST(Crtc, ResetClearsRegistersAndScrollsKeepsTheRest) {
    Rig rig;
    rig.m->sprite.sprite_ctrl_regs[0x0D] = 0x30;
    // Gives each register a non-zero value that also leaves its scroll bits non-zero. R14, for
    // instance, gets 0x1111, of which the low nine bits are 0x111.
    for (int n = 0; n < 24; ++n) rig.reg(n, uint16_t(0x0101 * (n + 3)));
    rig.reg(21, 0x0003);
    // The loop changed both halves of R22 while port bit 3 was clear, so both flags are set at
    // this point and need a copy to clear them.
    rig.op(0x08);  // a raster copy clears both R22 flags
    rig.op(0x02);
    rig.crtc().end_of_frame();  // fast clear counting
    // Done after the port went back to bit 3 clear. It leaves the two flags different, so a reset
    // that set or cleared both would be caught.
    rig.reg_high(22, 0x07);     // r22_high_written set, r22_low_written clear
    const Derived before = rig.derived();
    ASSERT_NE(before.fast_clear_count, 0);
    ASSERT_TRUE(before.r22_high_written);

    rig.crtc().reset();
    const Derived after = rig.derived();
    struct Field {
        const char* name;
        int64_t before, after;
        bool cleared;
    };
    const Field fields[] = {
        {"text_scroll_x", before.text_scroll_x, after.text_scroll_x, true},
        {"text_scroll_y", before.text_scroll_y, after.text_scroll_y, true},
        {"GrScrollX0", before.gr_scroll_x[0], after.gr_scroll_x[0], true},
        {"GrScrollX1", before.gr_scroll_x[1], after.gr_scroll_x[1], true},
        {"GrScrollX2", before.gr_scroll_x[2], after.gr_scroll_x[2], true},
        {"GrScrollX3", before.gr_scroll_x[3], after.gr_scroll_x[3], true},
        {"GrScrollY0", before.gr_scroll_y[0], after.gr_scroll_y[0], true},
        {"GrScrollY1", before.gr_scroll_y[1], after.gr_scroll_y[1], true},
        {"GrScrollY2", before.gr_scroll_y[2], after.gr_scroll_y[2], true},
        {"GrScrollY3", before.gr_scroll_y[3], after.gr_scroll_y[3], true},
        {"h_disp_start", before.h_disp_start, after.h_disp_start, false},
        {"h_disp_end", before.h_disp_end, after.h_disp_end, false},
        {"v_total", before.v_total, after.v_total, false},
        {"cycles_per_line", before.cycles_per_line, after.cycles_per_line, false},
        {"v_disp_start", before.v_disp_start, after.v_disp_start, false},
        {"v_disp_end", before.v_disp_end, after.v_disp_end, false},
        {"screen_width", before.screen_width, after.screen_width, false},
        {"screen_height", before.screen_height, after.screen_height, false},
        {"v_step", before.v_step, after.v_step, false},
        {"raster_irq_line", before.raster_irq_line, after.raster_irq_line, false},
        {"op_port", before.op_port, after.op_port, false},
        {"fast_clear_count", before.fast_clear_count, after.fast_clear_count, false},
        {"fast_clear_mask", before.fast_clear_mask, after.fast_clear_mask, false},
        {"r22_high_written", before.r22_high_written, after.r22_high_written, false},
        {"r22_low_written", before.r22_low_written, after.r22_low_written, false},
        {"sprite_offset_x", before.sprite_offset_x, after.sprite_offset_x, false},
        {"sprite_offset_y", before.sprite_offset_y, after.sprite_offset_y, false},
    };
    // A scroll that was 0 to begin with would prove nothing, hence the check of the value before.
    // For the kept fields the point is that they now disagree with the zeroed registers: v_total
    // stays 0x0707 while R04 reads 0. They catch up when a register byte next changes.
    for (const Field& f : fields) {
        if (f.cleared) {
            EXPECT_NE(f.before, 0) << f.name << " was not set up";
            EXPECT_EQ(f.after, 0) << f.name;
        } else {
            EXPECT_EQ(f.after, f.before) << f.name;
        }
    }
    for (uint32_t i = 0; i < 48; ++i) EXPECT_EQ(rig.read(kCrtcBase + i), 0) << "register byte " << i;
}

// ---- raster copy ----

// Fills text VRAM with a pattern that differs in every byte position and plane.
void fill_text_pattern(Rig& rig) {
    // The block number comes from a >> 9, because a x 31 repeats its low byte from one block to
    // the next. The a >> 17 term separates the planes, which would otherwise hold identical bytes.
    for (uint32_t a = 0; a < Tvram::kSize; ++a) rig.set_text_bus_byte(a, uint8_t((a * 31) ^ (a >> 9) ^ (a >> 17)));
}

TEST(Crtc, RasterCopyMovesTheBlockInTheSelectedPlanes) {
    struct Case {
        uint16_t r21;
        uint8_t source, dest;
    };
    // Covers the ends of the block range, a block copied onto itself and an empty plane selection.
    // With R21 = 5 only planes 0 and 2 take part.
    const Case cases[] = {
        {0x000F, 0, 1},   {0x0001, 3, 255}, {0x0002, 255, 0}, {0x0004, 10, 10},
        {0x0008, 128, 7}, {0x0000, 1, 2},   {0x0005, 2, 200}, {0xFFF3, 9, 8},  // only bits 0-3 choose planes
        {0x0130, 5, 6},                                                        // bits 4-7 belong to the text write mode
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.reg(21, c.r21);
        // The source goes in the high byte and the destination in the low one. The port is still 0
        // here, so this write copies nothing and the copy starts with the port write further down.
        rig.reg(22, uint16_t(c.source << 8 | c.dest));
        fill_text_pattern(rig);
        const auto original = rig.text_store();
        auto original_bus = [&original](uint32_t a) { return original[a ^ 1]; };
        rig.op(0x08);
        // Walks the whole of all four planes, not just the destination, so that a copy that runs
        // too long, or lands in an unselected plane, is found. The expected bytes come from the
        // saved original, as the source block in live memory may have been overwritten.
        for (uint32_t p = 0; p < 4; ++p) {
            const bool selected = (c.r21 >> p) & 1;
            for (uint32_t a = p * kPlaneSize; a < (p + 1) * kPlaneSize; ++a) {
                const uint32_t block = (a & (kPlaneSize - 1)) / kBlockSize;
                uint8_t want = original_bus(a);
                if (selected && block == c.dest)
                    want = original_bus(p * kPlaneSize + c.source * kBlockSize + a % kBlockSize);
                if (rig.text_bus_byte(a) != want) {
                    ADD_FAILURE() << "R21 " << c.r21 << " " << int(c.source) << "->" << int(c.dest) << ": plane " << p
                                  << " byte " << std::hex << a;
                    // Leaves only the loop over this plane: one report per plane is enough, and
                    // the remaining planes are still checked.
                    break;
                }
            }
        }
    }
}

TEST(Crtc, RasterCopyRefreshesTheTextPixelsOfTheDestinationBlock) {
    struct Case {
        uint16_t r21;
        uint8_t source, dest;
    };
    const Case cases[] = {{0x000F, 3, 200}, {0x0002, 0, 255}, {0x0009, 255, 1}};
    for (const Case& c : cases) {
        Rig rig;
        // Through the bus, so that the cache is current before the copy.
        for (uint32_t p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < kBlockSize; ++i) {
                const uint32_t base = 0xE00000 + p * kPlaneSize;
                rig.m->bus.write8(base + c.source * kBlockSize + i, uint8_t(i * 37 + p * 101 + 1));
                rig.m->bus.write8(base + c.dest * kBlockSize + i, uint8_t(i * 11 + p * 53 + 7));
            }
        }
        // Set only after the bus writes above, since R21 also holds bits that govern how text
        // writes behave.
        rig.reg(21, c.r21);
        rig.reg(22, uint16_t(c.source << 8 | c.dest));
        // Pixel (x, y) from the planes: bit 7 - x % 8 of plane byte y x 128 + x / 8.
        auto from_planes = [&rig](uint32_t x, uint32_t y) {
            uint8_t v = 0;
            for (uint32_t p = 0; p < 4; ++p)
                if (rig.text_bus_byte(p * kPlaneSize + y * 128 + x / 8) & (0x80 >> (x % 8))) v |= uint8_t(1 << p);
            return v;
        };
        // Four lines to a block, so destination block 200 covers rows 800 to 803.
        const uint32_t first_row = c.dest * 4u;
        const auto planes_before = rig.text_store();
        rig.op(0x08);
        ASSERT_FALSE(rig.text_store() == planes_before) << "the copy changes the planes, so a stale cache shows";
        uint32_t wrong = 0;
        for (uint32_t y = first_row; y < first_row + 4; ++y)
            for (uint32_t x = 0; x < 1024; ++x) wrong += rig.m->tvram.text_pixels[y * 1024 + x] != from_planes(x, y);
        EXPECT_EQ(wrong, 0u) << "R21 " << c.r21 << " " << int(c.source) << "->" << int(c.dest);
    }
}

TEST(Crtc, RasterCopyMarksTheFourDestinationLinesThroughTheScroll) {
    struct Case {
        uint16_t r11;
        uint8_t dest;
        uint32_t first_line;
    };
    const Case cases[] = {
        {0x0000, 1, 4},      {0x0002, 0, 1022},   {0xFC02, 0, 1022},  // only 10 scroll bits
        {0x0000, 255, 1020}, {0x0001, 255, 1019}, {0x03FF, 10, 41},  {0x0100, 0x40, 0}, {0x0000, 0, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.reg(11, c.r11);
        rig.reg(21, 0x000F);
        rig.reg(22, uint16_t(0x0300 | c.dest));
        // The writes to R11 and R22 have marked the whole screen, so the marks are dropped just
        // before the copy.
        rig.clear_dirty();
        rig.op(0x08);
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 4; ++i) want.push_back((c.first_line + i) % 1024);
        // A block that starts at 1022 covers 1022, 1023, 0 and 1, which has to become 0, 1, 1022,
        // 1023 to match the scan.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rig.dirty_lines(), want) << "R11 " << c.r11 << " block " << int(c.dest);
    }
}

// Plane 0 block b holds the byte b everywhere; returns the blocks that differ and
// what they hold, and restores them.
std::vector<std::pair<int, int>> take_copies(Rig& rig) {
    std::vector<std::pair<int, int>> changed;
    for (uint32_t b = 0; b < 256; ++b) {
        const uint8_t v = rig.text_bus_byte(b * kBlockSize);
        bool differs = false;
        // Tests the whole block rather than its first byte, so a partial copy is reported as well.
        for (uint32_t i = 0; i < kBlockSize; ++i) differs |= rig.text_bus_byte(b * kBlockSize + i) != b;
        if (differs) changed.push_back({int(b), int(v)});
        for (uint32_t i = 0; i < kBlockSize; ++i) rig.set_text_bus_byte(b * kBlockSize + i, uint8_t(b));
    }
    return changed;
}

TEST(Crtc, RasterCopyArming) {
    enum Kind { Op, High, Low, Word };
    struct Step {
        Kind kind;
        uint16_t value;
        // The pair is read from R22: low byte is the destination, high byte the source. 0x0708
        // therefore gives block 7 copied to block 8.
        int copied_to, copied_from;  // -1: no copy expected
        bool high_flag, low_flag;
    };
    // A copy through R22 needs port bit 3 set and both halves changed since the last copy, and
    // then clears both flags. High 4 alone waits, and Low 5 completes it as 4 to 5. A port write
    // with bit 3 set copies at once whatever the flags say, and clears them too.
    const Step steps[] = {
        {High, 1, -1, -1, true, false},   {Low, 2, -1, -1, true, true},    // port bit 3 clear: armed only
        {Op, 0x08, 2, 1, false, false},   {Low, 2, -1, -1, false, false},  // unchanged: nothing
        {Op, 0x08, 2, 1, false, false},                                    // every port write with bit 3 copies
        {High, 4, -1, -1, true, false},  // the low byte has not changed since the copy
        {High, 4, -1, -1, true, false},   {Low, 5, 5, 4, false, false},     {Word, 0x0708, 8, 7, false, false},
        {Op, 0x00, -1, -1, false, false}, {Low, 9, -1, -1, false, true},    {High, 3, -1, -1, true, true},
        {Op, 0x0A, 9, 3, false, false},   {Op, 0x00, -1, -1, false, false}, {Low, 9, -1, -1, false, false},
    };
    Rig rig;
    rig.reg(21, 0x0001);
    // On this first call the result is ignored. It is used to stamp each block with its own
    // number, which the later calls compare against.
    take_copies(rig);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        switch (s.kind) {
        case Op: rig.op(uint8_t(s.value)); break;
        case High: rig.reg_high(22, uint8_t(s.value)); break;
        case Low: rig.reg_low(22, uint8_t(s.value)); break;
        case Word: rig.reg(22, s.value); break;
        }
        std::vector<std::pair<int, int>> want;
        // The list is left empty when no copy is expected, so a copy to an unexpected block fails
        // the comparison too.
        if (s.copied_to >= 0) want.push_back({s.copied_to, s.copied_from});
        EXPECT_EQ(take_copies(rig), want) << "step " << i;
        EXPECT_EQ(rig.crtc().r22_high_written, s.high_flag) << "step " << i;
        EXPECT_EQ(rig.crtc().r22_low_written, s.low_flag) << "step " << i;
    }
}

// ---- fast clear ----

TEST(Crtc, FastClearMaskAndTheWordsItClears) {
    struct Case {
        uint16_t r21;
        uint16_t mask;
    };
    // Bit n of R21 clears nibble n of each word, and the mask holds the nibbles that survive. R21
    // = 5 selects nibbles 0 and 2 and leaves F0F0, while R21 = 0 keeps everything.
    const Case cases[] = {
        {0x0000, 0xFFFF}, {0x0001, 0xFFF0}, {0x0002, 0xFF0F}, {0x0005, 0xF0F0},
        {0x0008, 0x0FFF}, {0x000F, 0x0000}, {0x0003, 0xFF00}, {0x000A, 0x0F0F},
        {0x0006, 0xF00F}, {0x0004, 0xF0FF}, {0xFFF4, 0xF0FF}, {0x00E1, 0xFFF0},  // only R21's low nibble counts
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.reg(21, c.r21);
        rig.fill_gr_pattern();
        // The mask is worked out at this port write, so R21 has to be set before it. The memory
        // itself is not touched until end_of_frame().
        rig.op(0x02);
        EXPECT_EQ(rig.crtc().fast_clear_mask, c.mask) << "R21 " << c.r21;
        EXPECT_EQ(rig.gr_word(1), Rig::gr_pattern(1)) << "nothing cleared before the frame ends";
        rig.crtc().end_of_frame();
        uint32_t wrong = 0;
        // Checks each word of graphic memory, since the clear is not limited to the visible
        // window.
        for (uint32_t k = 0; k < Gvram::kSize / 2; ++k)
            if (rig.gr_word(k) != (Rig::gr_pattern(k) & c.mask)) ++wrong;
        EXPECT_EQ(wrong, 0u) << "R21 " << c.r21 << ": words not ANDed with " << std::hex << c.mask;
    }
}

TEST(Crtc, FastClearRunsOnceAndReportsBusyPerHorizontalMode) {
    struct Case {
        uint8_t r20_low;
        int busy_frames;
    };
    // Only R20 bit 4 decides: set gives one busy frame, clear gives two. EF has every other low
    // bit set and still gives two.
    const Case cases[] = {{0x10, 1}, {0x00, 2}, {0x15, 1}, {0x04, 2}, {0xEF, 2}, {0x1F, 1}};
    for (const Case& c : cases) {
        Rig rig;
        rig.reg(20, c.r20_low);
        rig.reg(21, 0x0001);
        rig.fill_gr_pattern();
        rig.op(0x02);
        EXPECT_EQ(rig.read(kOpPort) & 2, 0) << "requested, not yet run";

        rig.clear_dirty();
        rig.crtc().end_of_frame();
        EXPECT_TRUE(rig.all_dirty());
        EXPECT_EQ(rig.gr_word(0), Rig::gr_pattern(0) & 0xFFF0);
        EXPECT_EQ(rig.crtc().fast_clear_count, c.busy_frames) << "R20 low " << int(c.r20_low);
        // Puts the pattern back after the one clear, so a second clear during the busy frames or
        // afterwards would leave a trace.
        rig.fill_gr_pattern();

        // Each further frame end counts down without touching memory or marking lines. The one
        // that reaches zero also drops bit 1 from op_port, which makes the next request possible.
        for (int frame = 0; frame < c.busy_frames; ++frame) {
            EXPECT_EQ(rig.read(kOpPort) & 2, 2) << "R20 low " << int(c.r20_low) << " frame " << frame;
            rig.clear_dirty();
            rig.crtc().end_of_frame();
            EXPECT_TRUE(rig.dirty_lines().empty());
        }
        EXPECT_EQ(rig.read(kOpPort) & 2, 0) << "R20 low " << int(c.r20_low);
        EXPECT_EQ(rig.crtc().op_port & 2, 0) << "R20 low " << int(c.r20_low);
        EXPECT_EQ(rig.crtc().fast_clear_count, 0);
        // An extra frame end after the count has run out. Had bit 1 stayed in op_port, this call
        // would start another clear.
        rig.crtc().end_of_frame();
        EXPECT_EQ(rig.gr_word(0), Rig::gr_pattern(0)) << "idle again: no second clear";
        EXPECT_EQ(rig.gr_word(12345), Rig::gr_pattern(12345));
    }
}

TEST(Crtc, FastClearBitSticksAndLateRequestIsLost) {
    Rig rig;  // 15 kHz: two busy frames
    rig.reg(21, 0x0002);
    rig.op(0x02);
    rig.crtc().end_of_frame();
    ASSERT_EQ(rig.crtc().fast_clear_count, 2);

    rig.op(0x00);
    EXPECT_EQ(rig.crtc().op_port & 2, 2) << "the guest cannot withdraw the request";
    rig.reg(21, 0x000F);
    // A write without bit 1 is enough, because the pending bit is carried over. R21 = F selects
    // all four nibbles, so the mask becomes 0 and any further clear would wipe the memory
    // completely.
    rig.op(0x00);
    EXPECT_EQ(rig.crtc().fast_clear_mask, 0x0000) << "any port write while pending reloads the mask";

    rig.fill_gr_pattern();
    // Bit 1 is already set for the running count, so this request adds nothing to it and is
    // dropped together with it when the count ends.
    rig.op(0x02);  // a new request while counting
    // Two frame ends use up the count of 2, and two more would carry out a queued request if there
    // were one.
    for (int frame = 0; frame < 4; ++frame) rig.crtc().end_of_frame();
    EXPECT_EQ(rig.crtc().op_port & 2, 0);
    uint32_t changed = 0;
    for (uint32_t k = 0; k < Gvram::kSize / 2; ++k) changed += rig.gr_word(k) != Rig::gr_pattern(k);
    EXPECT_EQ(changed, 0u);
}

TEST(Crtc, EndOfFrameWithoutRequestTouchesNothing) {
    Rig rig;
    rig.reg(21, 0x000F);
    // FD includes bit 3, so this write also performs a raster copy and marks lines. The marks are
    // therefore cleared after it, not before.
    rig.op(0xFD);  // everything but bit 1
    rig.fill_gr_pattern();
    rig.clear_dirty();
    rig.crtc().end_of_frame();
    EXPECT_TRUE(rig.dirty_lines().empty());
    EXPECT_EQ(rig.crtc().fast_clear_count, 0);
    uint32_t changed = 0;
    for (uint32_t k = 0; k < Gvram::kSize / 2; ++k) changed += rig.gr_word(k) != Rig::gr_pattern(k);
    EXPECT_EQ(changed, 0u);
}

// ---- guest nonsense ----

TEST(Crtc, AllOnesEverywhere) {
    Rig rig;
    for (int n = 0; n < 24; ++n) rig.reg(n, 0xFFFF);
    struct Case {
        const char* name;
        int64_t actual, expected;
    };
    const Derived d = rig.derived();
    // Equal start and end positions leave an empty screen in both directions. The sprite y offset
    // is (0 - 65535) / 2 = -32767, rounded toward zero, and 180300 / 65535 gives 2 cycles.
    const Case cases[] = {
        // clang-format off
        {"v_total", d.v_total, 0xFFFF},         {"cycles_per_line", d.cycles_per_line, 2},
        {"screen_width", d.screen_width, 0},     {"screen_height", d.screen_height, 0},
        {"v_step", d.v_step, 2},                 {"raster_irq_line", d.raster_irq_line, 0x3FF},
        {"text_scroll_x", d.text_scroll_x, 0x3FF}, {"text_scroll_y", d.text_scroll_y, 0x3FF},
        {"GrScrollX0", d.gr_scroll_x[0], 0x3FF}, {"GrScrollY0", d.gr_scroll_y[0], 0x3FF},
        {"GrScrollX3", d.gr_scroll_x[3], 0x1FF}, {"GrScrollY3", d.gr_scroll_y[3], 0x1FF},
        {"sprite_offset_x", d.sprite_offset_x, -524312}, {"sprite_offset_y", d.sprite_offset_y, -32767},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

    // Block 255 onto itself in all planes, scrolled by 1023 lines; clear every nibble.
    rig.set_text_bus_byte(3 * kPlaneSize + 255 * kBlockSize + 511, 0x5A);
    rig.clear_dirty();
    rig.op(0xFF);
    EXPECT_EQ(rig.dirty_lines(), (std::vector<uint32_t>{0, 1021, 1022, 1023}));
    EXPECT_EQ(rig.text_bus_byte(3 * kPlaneSize + 255 * kBlockSize + 511), 0x5A);
    EXPECT_EQ(rig.crtc().fast_clear_mask, 0x0000);
    // Filling after the port write is fine, because the clear waits for the frame end. The two
    // words checked afterwards are the first and the last, so the clear must reach both ends.
    rig.fill_gr_pattern();
    rig.crtc().end_of_frame();
    EXPECT_EQ(rig.crtc().fast_clear_count, 1);
    EXPECT_EQ(rig.gr_word(Gvram::kSize / 2 - 1), 0);
    EXPECT_EQ(rig.gr_word(0), 0);
}

TEST(Crtc, RandomGuestWritesKeepValuesUsable) {
    // Deterministic xorshift; writes land mostly on R00-R23 and the port, with frame ends between.
    uint32_t x = 0x2545F491;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    Rig rig;
    for (int i = 0; i < 40000; ++i) {
        const uint32_t r = next();
        uint32_t offset;
        // About one write in eight goes to the port and one in eight anywhere in the 8 KB page.
        // The rest hit the 48 register bytes.
        switch (r & 7) {
        case 0: offset = 0x481; break;
        case 1: offset = (r >> 8) & 0x1FFF; break;
        default: offset = (r >> 8) % 48; break;
        }
        // Has to be worked out before the write replaces the old byte. Testing the offset first
        // keeps the array index in range for addresses beyond the registers.
        const bool changed = offset < 48 && rig.crtc().crtc_regs[offset] != uint8_t(r >> 24);
        rig.m->bus.write8(kCrtcBase + offset, uint8_t(r >> 24));

        const Crtc& c = rig.crtc();
        // A changed byte of R02, R03, R04, R06 or R07 hands the whole register on unchanged.
        struct Mirror {
            int n;
            uint16_t value;
        };
        const Mirror mirrors[] = {
            {2, c.h_disp_start}, {3, c.h_disp_end}, {4, c.v_total}, {6, c.v_disp_start}, {7, c.v_disp_end}};
        for (const Mirror& mr : mirrors) {
            // The check is limited to changed bytes because reset() zeroes the registers but keeps
            // the derived values. After a reset the two differ until a byte of that register
            // changes again.
            if (changed && offset / 2 == uint32_t(mr.n)) {
                ASSERT_EQ(mr.value, uint16_t(c.crtc_regs[2 * mr.n] << 8 | c.crtc_regs[2 * mr.n + 1])) << "write " << i;
            }
        }
        // Holds for each possible R04: 0 keeps the previous length, 1 and 2 leave a non-zero low
        // part, and 65535 still gives 2.
        ASSERT_NE(c.cycles_per_line, 0) << "write " << i;
        ASSERT_LE(c.screen_width, 1024u) << "write " << i;
        ASSERT_LE(c.screen_height, 1024u) << "write " << i;
        ASSERT_TRUE(c.v_step == 1 || c.v_step == 2 || c.v_step == 4) << "write " << i;
        ASSERT_LE(c.raster_irq_line, 0x3FF);
        ASSERT_LE(c.text_scroll_x, 0x3FFu);
        ASSERT_LE(c.text_scroll_y, 0x3FFu);
        for (int k = 0; k < 4; ++k) {
            // The first graphic scroll pair has ten bits, the other three have nine.
            ASSERT_LE(c.gr_scroll_x[k], k ? 0x1FFu : 0x3FFu);
            ASSERT_LE(c.gr_scroll_y[k], k ? 0x1FFu : 0x3FFu);
        }
        ASSERT_LE(c.fast_clear_count, 2);

        // Six bits must be zero for a frame end and eight for a reset, so roughly one write in 64
        // and one in 256. Both then fall between arbitrary register writes, including while a fast
        // clear is counting.
        if ((r & 0x3F0) == 0) rig.crtc().end_of_frame();
        if ((r & 0xFF0000) == 0) rig.crtc().reset();
    }
}

}  // namespace
}  // namespace mivoda
