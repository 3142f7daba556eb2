/*
 * Presents a clock to the guest as decimal digits, one per register, worked out from now() when a
 * digit is read. Time comes from the host until start_at is called; from then on it is a stored
 * base plus the emulated time elapsed since. Calendar dates and seconds since 1970 are converted
 * by a pair of inverse functions, which parse_time also uses to fill in the weekday.
 */
#include "devices/rtc.h"

namespace mivoda {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2079;

// Days from 1970-01-01 of a Gregorian date, for any year (eras of 400 years).
int64_t days_from_civil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: March is month 0, and (153 * month + 2) / 5 gives the days
    // before it, such as 31 for April and 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself, era 4 and day 135080 add up to 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1-12, since it indexes the table; parse_time checks it beforehand.
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// Exactly `digits` decimal digits at text[at].
bool digits_at(std::string_view text, size_t at, size_t digits, int& value) {
    if (at + digits > text.size()) return false;
    // A failure further on leaves a partly built number here, so callers must discard it.
    value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

void Rtc::reset() {
    // The time base is left alone, so a reset does not disturb the running time.
    mode_ = 0x00;
    test_ = 0x00;
    reset_control_ = 0x0C;
}

int64_t Rtc::to_seconds(const LocalTime& t) {
    return days_from_civil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime Rtc::from_seconds(int64_t seconds) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1,
    // second 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // The inverse of days_from_civil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, so the year stays within 0-399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    LocalTime t;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(yoe + era * 400 + (t.month <= 2));
    // 1970-01-01 was a Thursday.
    t.weekday = int(((days % 7) + 7 + 4) % 7);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

std::optional<LocalTime> Rtc::parse_time(std::string_view text) {
    // YYYY-MM-DD HH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    LocalTime t;
    if (!digits_at(text, 0, 4, t.year) || !digits_at(text, 5, 2, t.month) || !digits_at(text, 8, 2, t.day) ||
        !digits_at(text, 11, 2, t.hour) || !digits_at(text, 14, 2, t.minute) || !digits_at(text, 17, 2, t.second))
        return std::nullopt;
    if (t.year < kFirstYear || t.year > kLastYear || t.month < 1 || t.month > 12) return std::nullopt;
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
    // No lower bounds are needed, because digits_at accepts no sign.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return from_seconds(to_seconds(t));  // fills in the weekday
}

void Rtc::anchor(const LocalTime& t) {
    int64_t seconds = to_seconds(t);
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    // Both bases are set together, as now() adds the time since base_time_ to base_seconds_.
    base_seconds_ = seconds;
    base_time_ = clock_.now();
}

void Rtc::start_at(const LocalTime& start) {
    emulated_ = true;
    anchor(start);
}

LocalTime Rtc::now() const {
    if (!emulated_) return host_clock_.local_time();
    const uint64_t at = clock_.now();
    // The subtraction is unsigned, so a clock reading behind the base counts as no time elapsed
    // instead of wrapping.
    const uint64_t elapsed = at > base_time_ ? at - base_time_ : 0;
    return from_seconds(base_seconds_ + int64_t(elapsed / Clock::kUnitsPerSecond));
}

uint8_t Rtc::read(uint32_t address) {
    // Only the low five address bits count: 0x1B is odd and selects register 13.
    uint32_t a = address & 0x1F;
    if (!(a & 1)) return 0;  // the chip sits on the low byte of the data bus
    int r = int(a >> 1);
    switch (r) {
    case 13: return mode_;
    case 14: return test_;
    case 15: return reset_control_;
    default: break;
    }
    LocalTime t = now();
    // The chip counts years from 1980; a clock before that reads as 1980.
    int years = t.year >= 1980 ? t.year - 1980 : 0;
    int value = 0;
    switch (r) {
    case 0: value = t.second % 10; break;
    case 1: value = t.second / 10; break;
    case 2: value = t.minute % 10; break;
    case 3: value = t.minute / 10; break;
    case 4: value = t.hour % 10; break;
    case 5: value = t.hour / 10; break;
    case 6: value = t.weekday; break;
    case 7: value = t.day % 10; break;
    case 8: value = t.day / 10; break;
    case 9: value = t.month % 10; break;
    case 10: value = t.month / 10; break;
    case 11: value = years % 10; break;
    // For 1995, years is 15, so register 11 reads 5 and this one 1.
    case 12: value = (years / 10) & 0x0F; break;
    }
    return uint8_t(value);
}

// Writes are dropped, so the guest cannot set the time or the mode.
void Rtc::write(uint32_t, uint8_t) {}

}  // namespace mivoda
