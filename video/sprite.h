// Sprite and BG controller (EB0000-EBFFFF).
#pragma once

#include <array>
#include <cstdint>

namespace mivoda {

class Machine;

class Sprite {
public:
    explicit Sprite(Machine& machine) : machine_(machine) {}

    void reset();
    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);

    // Fills the compositor's SpriteLine for a sprite raster and ORs bit 1 into its
    // LayerFlags where a sprite or BG pixel is opaque.
    void build_sprite_line(uint32_t raster);

    // EB0800-EB0811 in bus order; EB080D (horizontal display position), EB080F
    // (vertical display position) and EB0811 (resolution) feed the offsets below.
    std::array<uint8_t, 18> SpriteCtrlRegs{};
    int32_t SpriteOffsetX = 0;
    int32_t SpriteOffsetY = 0;

private:
    [[maybe_unused]] Machine& machine_;
};

}  // namespace mivoda
