// The RP5C15 clock: BCD digits of the host's local time, its mirrors, the control
// bytes, and writes that change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "machine/machine.h"
#include "support/machine_fixture.h"
#include "support/test_support.h"

namespace mivoda {
namespace {

constexpr uint32_t kRtcBase = 0xE8A000;

struct TimeCase {
    const char* name;
    LocalTime time;                     // year, month, day, weekday, hour, minute, second
    std::array<uint8_t, 13> registers;  // registers 0-12, worked out by hand
};

const TimeCase kTimes[] = {
    {"Saturday 2000-08-12 21:07:45", {2000, 8, 12, 6, 21, 7, 45}, {5, 4, 7, 0, 1, 2, 6, 2, 1, 8, 0, 0, 2}},
    {"Monday 2019-03-04 09:30:05", {2019, 3, 4, 1, 9, 30, 5}, {5, 0, 0, 3, 9, 0, 1, 4, 0, 3, 0, 9, 3}},
    {"Friday 1999-12-31 23:59:59", {1999, 12, 31, 5, 23, 59, 59}, {9, 5, 9, 5, 3, 2, 5, 1, 3, 2, 1, 9, 1}},
    {"Tuesday 1980-01-01 00:00:00", {1980, 1, 1, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 0, 0, 0}},
    {"Thursday 2079-10-20 10:20:30", {2079, 10, 20, 4, 10, 20, 30}, {0, 3, 0, 2, 0, 1, 4, 0, 2, 0, 1, 9, 9}},
    {"Monday 2080-01-01 00:00:00", {2080, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 10}},
    // The tens of years keep four bits.
    {"Sunday 2140-06-07 12:34:56", {2140, 6, 7, 0, 12, 34, 56}, {6, 5, 4, 3, 2, 1, 0, 7, 0, 6, 0, 0, 0}},
};

// Register 0 at each offset, across the whole page.
const uint32_t kMirrors[] = {0x0000, 0x0020, 0x00E0, 0x1000, 0x1FE0};

class RtcTest : public test::MachineTest {
protected:
    void SetUp() override { m->rtc.reset(); }
    uint8_t reg(int r, uint32_t mirror = 0) { return m->bus.read8(kRtcBase + mirror + 1 + 2 * uint32_t(r)); }
};

TEST_F(RtcTest, ReadsTheHostTimeAtEveryRead) {
    // One machine for all cases: each read must see the host clock as it is now.
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.name);
        rec.now = c.time;
        for (uint32_t mirror : kMirrors)
            for (int r = 0; r < 13; ++r)
                EXPECT_EQ(reg(r, mirror), c.registers[size_t(r)]) << "register " << r << " mirror +" << mirror;
        // The chip is on the low byte: a word read has 0 above the digit.
        EXPECT_EQ(m->bus.read16(kRtcBase), c.registers[0]);
    }
}

TEST_F(RtcTest, ControlBytesAreSetByTheReset) {
    struct Case {
        int r;
        uint8_t value;
    };
    const Case kCases[] = {{13, 0x00}, {14, 0x00}, {15, 0x0C}};
    auto fresh = std::make_unique<Machine>(host, dir.path());
    fresh->bus.allocate_stores();
    fresh->full_reset();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "register " << c.r);
        for (uint32_t mirror : kMirrors) {
            EXPECT_EQ(reg(c.r, mirror), c.value);
            EXPECT_EQ(fresh->bus.read8(kRtcBase + mirror + 1 + 2 * uint32_t(c.r)), c.value);
        }
    }
}

TEST_F(RtcTest, EvenAddressesReadZero) {
    const uint32_t kAddresses[] = {0xE8A000, 0xE8A002, 0xE8A00C, 0xE8A01A, 0xE8A01E, 0xE8A020, 0xE8B000, 0xE8BFFE};
    rec.now = kTimes[2].time;  // every digit non-zero would show through
    for (uint32_t address : kAddresses) EXPECT_EQ(m->bus.read8(address), 0) << std::hex << address;
}

TEST_F(RtcTest, WritesChangeNothing) {
    const uint8_t kValues[] = {0x00, 0x0F, 0x08, 0x01, 0xFF};  // 0x08 would select bank 1 in the mode register
    rec.now = kTimes[0].time;
    for (uint8_t value : kValues) {
        SCOPED_TRACE(testing::Message() << "value " << int(value));
        for (uint32_t a = 0; a < 0x20; ++a) m->bus.write8(kRtcBase + a, value);
        m->bus.write8(0xE8BFFF, value);
        for (int r = 0; r < 13; ++r) EXPECT_EQ(reg(r), kTimes[0].registers[size_t(r)]) << "register " << r;
        EXPECT_EQ(reg(13), 0x00);
        EXPECT_EQ(reg(14), 0x00);
        EXPECT_EQ(reg(15), 0x0C);
        EXPECT_EQ(m->bus.read8(kRtcBase), 0);
    }
}

// ---- the clock on emulated time ----

TEST_F(RtcTest, StartedAtATimeTheClockFollowsEmulatedTimeNotTheHost) {
    constexpr uint64_t kSecond = 10000000;  // emulated time counts 100 ns
    // Started at kTimes[2], 1999-12-31 23:59:59: a second on, it shows 2000-01-01.
    const std::array<uint8_t, 13> kNewYear = {0, 0, 0, 0, 0, 0, 6, 1, 0, 1, 0, 0, 2};
    struct Step {
        uint64_t elapsed;
        const std::array<uint8_t, 13>& registers;
    };
    const Step steps[] = {
        {0, kTimes[2].registers}, {kSecond - 1, kTimes[2].registers}, {kSecond, kNewYear}, {kSecond * 61, kNewYear}};
    m->rtc.start_at(kTimes[2].time);
    EXPECT_TRUE(m->rtc.follows_emulated_time());
    const uint64_t start = m->clock.now();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "after " << s.elapsed);
        m->clock.set_now(start + s.elapsed);
        rec.now = kTimes[0].time;  // the host's clock is not read
        for (int r = 0; r < 13; ++r) {
            // 61 seconds on it is 00:01:00: only the minute differs from a second on.
            const uint8_t expected = s.elapsed == kSecond * 61 && r == 2 ? 1 : s.registers[size_t(r)];
            EXPECT_EQ(reg(r), expected) << "register " << r;
        }
    }
}

TEST(RtcTime, ParsesTheCommandLineFormWithItsWeekday) {
    struct Case {
        const char* text;
        bool valid;
        LocalTime time;
    };
    const Case cases[] = {
        {"2000-08-12 21:07:45", true, {2000, 8, 12, 6, 21, 7, 45}},
        {"1980-01-01 00:00:00", true, {1980, 1, 1, 2, 0, 0, 0}},
        {"2079-12-31 23:59:59", true, {2079, 12, 31, 0, 23, 59, 59}},
        {"2024-02-29 12:00:00", true, {2024, 2, 29, 4, 12, 0, 0}},
        {"2000-02-29 00:00:00", true, {2000, 2, 29, 2, 0, 0, 0}},
        {"2100-02-28 00:00:00", false, {}},  // past the chip's years
        {"1900-02-29 00:00:00", false, {}},
        {"2023-02-29 00:00:00", false, {}},
        {"2024-04-31 00:00:00", false, {}},
        {"2024-00-10 00:00:00", false, {}},
        {"2024-01-01 23:60:00", false, {}},
        {"2024-01-01 23:00:60", false, {}},
        {"2024-01-01 00:00", false, {}},
        {"2024-01-01 00:00:00 ", false, {}},
        {"2024/01/01 00:00:00", false, {}},
        {"2024-01-01 -1:00:00", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<LocalTime> t = Rtc::parse_time(c.text);
        ASSERT_EQ(t.has_value(), c.valid);
        if (!t) continue;
        EXPECT_EQ(
            std::tie(t->year, t->month, t->day, t->weekday, t->hour, t->minute, t->second),
            std::tie(c.time.year, c.time.month, c.time.day, c.time.weekday, c.time.hour, c.time.minute, c.time.second));
        // And back through seconds, one day later.
        const LocalTime later = Rtc::from_seconds(Rtc::to_seconds(*t) + 86400);
        EXPECT_EQ(later.weekday, (t->weekday + 1) % 7);
        EXPECT_EQ(Rtc::to_seconds(later) - Rtc::to_seconds(*t), 86400);
    }
    EXPECT_EQ(Rtc::to_seconds(LocalTime{1970, 1, 1, 4, 0, 0, 0}), 0);
}

}  // namespace
}  // namespace mivoda
