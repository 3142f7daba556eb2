#include "devices/rtc.h"

#include "core/host.h"

namespace mivoda {

void Rtc::reset() {
    mode_ = 0x00;
    test_ = 0x00;
    reset_control_ = 0x0C;
}

uint8_t Rtc::read(uint32_t address) {
    uint32_t a = address & 0x1F;
    if (!(a & 1)) return 0;  // the chip sits on the low byte of the data bus
    int r = int(a >> 1);
    switch (r) {
    case 13: return mode_;
    case 14: return test_;
    case 15: return reset_control_;
    default: break;
    }
    LocalTime t = clock_.local_time();
    // The chip counts years from 1980; a host clock before that reads as 1980.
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
    case 12: value = (years / 10) & 0x0F; break;
    }
    return uint8_t(value);
}

void Rtc::write(uint32_t, uint8_t) {}

}  // namespace mivoda
