// 8255 PPI (E9A000): joystick ports.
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

    // Reads the host joysticks once per frame.
    void joystick_poll();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
