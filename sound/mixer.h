// The sound mixer: each scanline's share of output frames from every generator,
// and the service of the host's two-half looping buffer.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Mixer {
public:
    explicit Mixer(Machine& machine) : machine_(machine) {}

    // Produces the frames that t (100 ns units) of emulated time owes.
    void generate(uint32_t t);
    // Once per frame: fills the half of the host buffer that is not playing.
    void service_buffer();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
