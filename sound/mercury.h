// Mercury unit PCM board (ECC000).
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Mercury {
public:
    explicit Mercury(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Advances the Mercury unit sample clock by t (100 ns units).
    void tick(uint32_t t);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
