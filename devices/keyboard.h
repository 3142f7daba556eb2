// The keyboard: host keys translated through the key assignment table into the
// machine's key codes, delivered over the MFP's serial line.
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Keyboard {
public:
    explicit Keyboard(Machine& machine) : machine_(machine) {}

    // Hands the next queued key code to the MFP, every (VTotal / 4) + 1 scanlines.
    void key_deliver();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
