// System port (E8E000): SRAM write enable, clock mode and the stored control bytes.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class SysPort {
public:
    explicit SysPort(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
