// HD63450 DMA controller (E84000).
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Dmac {
public:
    explicit Dmac(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Runs the channels for the elapsed time (in units of 3.2 us: t / 32).
    void dmac_step(int32_t units);
    // Pulled by the sound devices: channel 2 when it points at the Mercury unit's
    // port, channel 3 one unit for the ADPCM.
    void dmac_mercury_step(int32_t units);
    void dmac_adpcm_step();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
