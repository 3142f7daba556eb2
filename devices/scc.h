// Z8530 SCC (E98000): the mouse serial channel.
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Scc {
public:
    explicit Scc(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The mouse interrupt check, every (VTotal / 8) + 1 scanlines.
    void scc_poll();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
