// Graphic VRAM (C00000-DFFFFF): the 512 KB store behind every colour layout.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Gvram {
public:
    static constexpr uint32_t kSize = 0x80000;

    explicit Gvram(Machine& machine) : machine_(machine) {}

    void reset();
    // Byte handlers, given the full bus address C00000-DFFFFF.
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // The store, for instruction fetch: bus address C00000 + A is store()[A ^ 1], A < kSize.
    const uint8_t* store() const { return store_.data(); }
    uint8_t* store() { return store_.data(); }

private:
    [[maybe_unused]] Machine& machine_;
    std::array<uint8_t, kSize> store_{};
};

}  // namespace mivoda
