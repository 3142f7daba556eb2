// 8255 PPI (E9A000): joystick ports.
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Ppi {
public:
    explicit Ppi(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Port C: ADPCM output enables (bits 0-1) and rate divider (bits 3-2), joystick
    // port masks (bits 4-5). The ADPCM reads it directly.
    uint8_t port_c() const { return port_c_; }

    // Reads the host joysticks once per frame.
    void joystick_poll();

private:
    [[maybe_unused]] Machine& machine_;
    uint8_t port_c_ = 0x0B;
};

}  // namespace mivoda
