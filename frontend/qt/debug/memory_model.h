// What the memory window shows: rows of bytes from an address, which may follow a
// register; and the edits. A device's registers are read only when asked for, as
// reading some of them changes the device (a controller's data register, a status
// that clears when read).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frontend/qt/debug/debug_session.h"
#include "machine/debugger.h"

namespace mivoda {

class MemoryModel final : public DebugModel {
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 16;
    static constexpr int kBytes = kColumns * kRows;

    // What a shown byte is.
    enum class Cell : uint8_t {
        kValue,     // read as the CPU would read it
        kDevice,    // a device's register, not read
        kBusError,  // the CPU would take a bus error
    };

    void capture(Machine& machine) override;

    // The first address shown: a row's start (a multiple of kColumns).
    uint32_t base() const { return base_; }
    // The byte `n` places after base() (wrapping at the bus's 24 bits).
    uint32_t address(int n) const { return (base_ + uint32_t(n)) & debug::kAddressMask; }
    Cell cell(int n) const { return cells_[size_t(n)]; }
    uint8_t value(int n) const { return values_[size_t(n)]; }
    // The byte the followed register points at, or -1.
    int marked() const { return marked_; }

    // Where the view starts: at `address` (its row), or at a register's value at
    // every capture; go_to stops the following.
    void go_to(uint32_t address);
    void follow(std::optional<debug::Register> r);
    std::optional<debug::Register> followed() const { return follow_; }
    // Moves the view by whole rows (negative: back).
    void scroll(int rows);
    void read_devices(bool on) { read_devices_ = on; }
    bool reads_devices() const { return read_devices_; }

    // ---- Edits, on the machine's thread ----
    // Each byte written as the CPU would write it, from `address` on; how many
    // were written before one was refused (a ROM, a bus error).
    static int write(Machine& machine, uint32_t address, const uint8_t* bytes, int count);

private:
    static uint32_t row_of(uint32_t address) { return address & debug::kAddressMask & ~uint32_t(kColumns - 1); }

    uint32_t base_ = 0;
    std::optional<debug::Register> follow_;
    bool read_devices_ = false;
    int marked_ = -1;
    std::array<Cell, kBytes> cells_{};
    std::array<uint8_t, kBytes> values_{};
};

}  // namespace mivoda
