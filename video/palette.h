// Video controller and palette (E82000): palettes, screen mode and priority registers.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Palette {
public:
    explicit Palette(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
