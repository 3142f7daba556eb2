#include "devices/sysport.h"

#include "core/bus.h"
#include "core/settings.h"

namespace mivoda {

namespace {

// Bits each register keeps of a write; 0 for the two that store nothing.
constexpr uint8_t kWriteMask[8] = {0x0F, 0x0B, 0x1F, 0x0E, 0x00, 0x00, 0xFF, 0x0F};

// The port occupies only E8E001-E8E00F; the rest of its 8 KB page is open bus.
constexpr uint32_t kWindowEnd = 0x10;
int register_index(uint32_t address) {
    uint32_t a = address & Bus::kPageMask;
    return (a & 1) && a < kWindowEnd ? int(a >> 1) : -1;
}

}  // namespace

uint8_t SysPort::read(uint32_t address) {
    int r = register_index(address);
    if (r < 0 || r == kAccessWait) return 0xFF;
    if (r == kClockMode) {
        // 16 MHz and 24 MHz both report the accelerated clock.
        uint8_t mode = settings_.XVIMode;
        return mode == 1 || mode == 2 ? 0xFE : 0xFF;
    }
    return regs_[r];
}

void SysPort::write(uint32_t address, uint8_t value) {
    int r = register_index(address);
    if (r < 0) return;
    regs_[r] = uint8_t(value & kWriteMask[r]);
}

}  // namespace mivoda
