// uPD72065 floppy disk controller and the drive ports (E94000).
#pragma once

#include <cstdint>

namespace mivoda {

class Machine;

class Fdc {
public:
    explicit Fdc(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The disk-change countdown, once per frame: pending insertions complete at 0.
    void disk_change_countdown();

    // DMAC channel 0: a unit moves only while this is true (the mode is not idle).
    bool dma_request() const;
    // DMAC channel 0's count ran out: write mode flushes the sector buffer, then the
    // command ends normally.
    void terminal_count();

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
