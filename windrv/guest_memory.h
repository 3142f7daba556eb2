// Guest memory as the host file system bridge sees it: the records and buffers a
// guest hands over are checked to lie wholly inside memory before any byte moves.
// The bridge accepts main memory (the 10 MB data area), graphic VRAM and text VRAM,
// the places a program keeps data or loads pictures into; anything else (device
// registers, ROM, unmapped space, a range running past the 24-bit end) is refused,
// so a guest cannot make the bridge read a device register or wrap round memory.
#pragma once

#include <cstdint>

#include "core/bus.h"

namespace mivoda {

class GuestMemory {
public:
    static constexpr uint32_t kAddressSpace = 0x1000000;
    static constexpr uint32_t kAddressMask = kAddressSpace - 1;
    static constexpr uint32_t kGvramStart = 0xC00000;  // graphic VRAM, then text VRAM
    static constexpr uint32_t kTvramEnd = io_map::kTvram.last + 1;

    explicit GuestMemory(Bus& bus) : bus_(bus) {}

    // True when [address, address + length) lies inside one accepted area.
    static bool valid(uint32_t address, uint32_t length) {
        if (address >= kAddressSpace || length > kAddressSpace - address) return false;
        const uint32_t end = address + length;
        if (end <= Bus::kMainRamData) return true;
        return address >= kGvramStart && end <= kTvramEnd;
    }

    // The accessors below assume the range was checked with `valid`.
    uint8_t read8(uint32_t address) { return bus_.access_read(address); }
    uint16_t read16(uint32_t address) { return uint16_t((read8(address) << 8) | read8(address + 1)); }
    uint32_t read32(uint32_t address) { return (uint32_t(read16(address)) << 16) | read16(address + 2); }
    void write8(uint32_t address, uint8_t value) { bus_.access_write(address, value); }
    void write16(uint32_t address, uint16_t value) {
        write8(address, uint8_t(value >> 8));
        write8(address + 1, uint8_t(value));
    }
    void write32(uint32_t address, uint32_t value) {
        write16(address, uint16_t(value >> 16));
        write16(address + 2, uint16_t(value));
    }
    void read(uint32_t address, uint8_t* out, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) out[i] = read8(address + i);
    }
    void write(uint32_t address, const uint8_t* in, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) write8(address + i, in[i]);
    }

private:
    Bus& bus_;
};

}  // namespace mivoda
