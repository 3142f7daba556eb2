// RP5C15 real-time clock (E8A000), a read-only view of a clock the guest cannot set:
// the host's local time, or a clock started at a given time that advances with the
// emulated machine's time (reproducible runs).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "core/host.h"

namespace mivoda {

// Bank 0 only: register r at E8A001 + 2r, repeating every 32 bytes through the page.
// Every read of a time register reads the clock, so the guest always sees it as it
// is and can neither set it nor use the alarm or timer.
class Rtc {
public:
    // The host's local time, or (when it follows emulated time) the machine's clock.
    Rtc(HostClock& host_clock, const Clock& clock) : host_clock_(host_clock), clock_(clock) {}

    void reset();  // sets the MODE, TEST and RESET registers
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);  // ignored: the guest cannot set the clock

    // From now on the clock reads `start` and advances with emulated time, whatever
    // the host's clock does.
    void start_at(const LocalTime& start);
    // From now on the clock advances with emulated time from what it shows now (a
    // clock just loaded from a state: the time it was saved at).
    void follow_emulated_time() { emulated_ = true; }
    bool follows_emulated_time() const { return emulated_; }
    // What a read of the time registers sees now.
    LocalTime now() const;

    // "YYYY-MM-DD HH:MM:SS" with a real date from 1980 to 2079 (the years the chip
    // counts) and a time of day; the weekday is worked out. nullopt otherwise.
    static std::optional<LocalTime> parse_time(std::string_view text);
    // Seconds since 1970-01-01 00:00:00 of a calendar time, and back (proleptic
    // Gregorian calendar, no time zone: the clock shows local time as it is).
    static int64_t to_seconds(const LocalTime& t);
    static LocalTime from_seconds(int64_t seconds);

    // Save state: the control bytes and the clock as a time and the emulated time it
    // was read at. A save made on the host's clock records the host time then, so
    // a state always carries a clock; a machine on the emulated clock continues from
    // it after a load, one on the host's clock goes on showing the host's time.
    template <class S>
    void serialize(S& s) {
        if constexpr (!S::kLoading) {
            if (!emulated_) anchor(host_clock_.local_time());
        }
        s.io(mode_);
        s.io(test_);
        s.io(reset_control_);
        s.io(base_seconds_, kMaxSeconds);
        s.io(base_time_);
    }

private:
    // 9999-12-31 23:59:59.
    static constexpr int64_t kMaxSeconds = 253402300799;

    void anchor(const LocalTime& t);

    HostClock& host_clock_;
    const Clock& clock_;
    uint8_t mode_ = 0;           // register 13
    uint8_t test_ = 0;           // register 14
    uint8_t reset_control_ = 0;  // register 15
    bool emulated_ = false;      // set by start_at; the front end's choice, not state
    int64_t base_seconds_ = 0;   // the clock read this ...
    uint64_t base_time_ = 0;     // ... at this emulated time
};

}  // namespace mivoda
