// Text VRAM (E00000-E7FFFF): four 128 KB bit planes, byte-pair swapped.
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Tvram {
public:
    static constexpr uint32_t kSize = 0x80000;

    explicit Tvram(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Re-expands the pixel cache of one 4-line block after a raster copy.
    void rebuild_text_cache_block(uint32_t block);

    // The store, for instruction fetch: bus address E00000 + A is store()[A ^ 1].
    const uint8_t* store() const { return store_.data(); }
    uint8_t* store() { return store_.data(); }

private:
    [[maybe_unused]] Machine& machine_;
    std::array<uint8_t, kSize> store_{};
};

}  // namespace mivoda
