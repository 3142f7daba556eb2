// The host file system bridge port (E9E000-E9FFFF): the guest's remote-drive driver
// detects it by reading 'W' from E9F000 and sends one command per byte written there.
// Placeholder: only the entry points the machine calls exist yet; they do nothing.
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class WinDrv {
public:
    explicit WinDrv(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

private:
    void execute(uint8_t command);

    Machine& machine_;
};

}  // namespace mivoda
