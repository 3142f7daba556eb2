// Sprite and BG controller (EB0000-EBFFFF).
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Sprite {
public:
    explicit Sprite(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
