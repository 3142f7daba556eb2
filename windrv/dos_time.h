// Host time stamps and the guest's packed local date and time (date: years since
// 1980 << 9 | month << 5 | day; time: hour << 11 | minute << 5 | seconds / 2).
#pragma once

#include <cstdint>
#include <ctime>

namespace mivoda {

enum class DosTimeStatus { Ok, NoLocalTime, OutOfRange };

// The host time as local DOS date and time; years outside 1980-2107 cannot be held.
DosTimeStatus dos_from_host(const struct timespec& host, uint16_t& date, uint16_t& time);
// A local DOS date and time as host time; false for a field out of its range.
bool host_from_dos(uint16_t date, uint16_t time, struct timespec& host);

}  // namespace mivoda
