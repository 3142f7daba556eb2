// System port (E8E000): SRAM write enable, clock mode and the stored control bytes.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

struct Settings;

// Registers at the odd addresses E8E001-E8E00F. What the guest writes is kept
// (masked to the bits the port has) and read back; E8E009 and the rest of the page
// read 0xFF, E8E00B reports the CPU clock. A machine reset keeps the registers.
class SysPort {
public:
    static constexpr uint8_t kSramUnlock = 0x31;  // E8E00D value that allows SRAM writes

    // The clock mode it reports is the settings' XVIMode.
    explicit SysPort(const Settings& settings) : settings_(settings) {}

    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Sram::write consults this before storing anything.
    bool sram_write_enabled() const { return regs_[kSramWriteEnable] == kSramUnlock; }

    template <class S>
    void serialize(S& s) {
        s.io(regs_);
    }

private:
    // Register index: (address & 0x0F) >> 1 for the odd addresses E8E001-E8E00F.
    enum : int {
        kContrast = 0,         // E8E001
        kDisplayControl = 1,   // E8E003: TV / 3D scope control
        kImageUnit = 2,        // E8E005: colour image unit
        kKeyboardNmi = 3,      // E8E007: keyboard enable, NMI reset
        kAccessWait = 4,       // E8E009: write-only on the machine, reads 0xFF
        kClockMode = 5,        // E8E00B: read-only CPU clock
        kSramWriteEnable = 6,  // E8E00D
        kPowerOff = 7,         // E8E00F
    };

    const Settings& settings_;
    std::array<uint8_t, 8> regs_{};
};

}  // namespace mivoda
