// Battery-backed SRAM (ED0000-ED3FFF), 16 KB, byte-pair swapped.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Sram {
public:
    static constexpr uint32_t kSize = 0x4000;

    explicit Sram(Machine& machine) : machine_(machine) {}

    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    void load();   // sram_load: start-up
    void save();   // sram_save: shutdown
    void check();  // sram_check: every full reset

    // The store, for instruction fetch: bus address ED0000 + A is store()[A ^ 1].
    const uint8_t* store() const { return store_.data(); }

private:
    [[maybe_unused]] Machine& machine_;
    std::array<uint8_t, kSize> store_{};
};

}  // namespace mivoda
