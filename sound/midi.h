// MIDI interface board (EAE000) and host MIDI output.
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Midi {
public:
    explicit Midi(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Advances the MIDI board timers by t (100 ns units), once per scanline.
    void timer_tick(uint32_t t);

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
