/*
 * Converts both ways through the host's local time zone and writes the outputs only after every
 * check has passed, so a failed call leaves the caller's values untouched.
 */
#include "windrv/dos_time.h"

namespace mivoda {

namespace {

constexpr int kDosEpochYear = 1980;
// The packed year has seven bits, so 127 is its largest offset.
constexpr int kDosLastYear = kDosEpochYear + 127;

}  // namespace

DosTimeStatus dos_from_host(const struct timespec& host, uint16_t& date, uint16_t& time) {
    std::tm tm{};
    const std::time_t seconds = host.tv_sec;
    if (!localtime_r(&seconds, &tm)) return DosTimeStatus::NoLocalTime;
    const int year = tm.tm_year + 1900;
    if (year < kDosEpochYear || year > kDosLastYear) return DosTimeStatus::OutOfRange;
    date = uint16_t(((year - kDosEpochYear) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Halving fits the seconds into five bits: 59 is stored as 29 and comes back as 58.
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return DosTimeStatus::Ok;
}

bool host_from_dos(uint16_t date, uint16_t time, struct timespec& host) {
    const int day = date & 0x1F, month = (date >> 5) & 0x0F, year = kDosEpochYear + (date >> 9);
    const int seconds = (time & 0x1F) * 2, minute = (time >> 5) & 0x3F, hour = time >> 11;
    // A seconds field of 30 or 31 decodes to 60 or 62 and is refused here.
    if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || seconds > 59) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = seconds;
    // A negative value makes mktime work out daylight saving for that date; 0 would declare
    // standard time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime moves a 31st of a shorter month on into the next; that date did not exist.
    if (t == std::time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) return false;
    host.tv_sec = t;
    host.tv_nsec = 0;
    return true;
}

}  // namespace mivoda
