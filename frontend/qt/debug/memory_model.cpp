/*
 * Fills the memory window's bytes through the debugger and writes edits back through it. go_to,
 * follow and scroll only set where the view starts; the bytes change at the next capture.
 */
#include "frontend/qt/debug/memory_model.h"

#include "machine/machine.h"

namespace mivoda {

void MemoryModel::go_to(uint32_t address) {
    follow_.reset();
    base_ = row_of(address);
}

void MemoryModel::follow(std::optional<debug::Register> r) { follow_ = r; }

void MemoryModel::scroll(int rows) {
    follow_.reset();
    // Unsigned wrapping makes going back work: from base 0, -1 row gives 0xFFFFF0.
    base_ = row_of(base_ + uint32_t(rows * kColumns));
}

void MemoryModel::capture(Machine& machine) {
    Debugger& d = machine.debugger;
    marked_ = -1;
    if (follow_) {
        // Example: a register holding 0x1234 puts the base at 0x1230 and marks byte 4.
        const uint32_t at = d.registers().get(*follow_) & debug::kAddressMask;
        base_ = row_of(at);
        marked_ = int(at - base_);
    }
    for (int n = 0; n < kBytes; ++n) {
        const uint32_t a = address(n);
        values_[size_t(n)] = 0;
        // Tested before read_memory, so that a device register is not touched unless asked for.
        if (!read_devices_ && Debugger::is_device_register(a))
            cells_[size_t(n)] = Cell::kDevice;
        else
            cells_[size_t(n)] = d.read_memory(a, values_[size_t(n)]) ? Cell::kValue : Cell::kBusError;
    }
}

int MemoryModel::write(Machine& machine, uint32_t address, const uint8_t* bytes, int count) {
    // Stops at the first refusal; the bytes before it stay written.
    for (int i = 0; i < count; ++i)
        if (!machine.debugger.write_memory((address + uint32_t(i)) & debug::kAddressMask, bytes[i])) return i;
    return count;
}

}  // namespace mivoda
