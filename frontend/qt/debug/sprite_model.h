// The sprite and BG window's model: the controller's registers (display on, the
// two BG layers with their maps and scroll positions, the resolution and display
// position), and every sprite that is shown (a priority other than 0) with its
// place, pattern, colour block, flips and priority.
#pragma once

#include <QCoreApplication>
#include <array>
#include <cstdint>

#include "frontend/qt/debug/device_model.h"
#include "video/sprite.h"

namespace mivoda {

class SpriteModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::SpriteModel)
public:
    // A sprite record's words.
    struct Record {
        uint16_t x = 0, y = 0, attributes = 0, priority = 0;
    };
    // The attribute word: flips, colour block, pattern.
    static constexpr uint16_t kVFlip = 0x8000, kHFlip = 0x4000;
    static constexpr unsigned kColourShift = 8;
    static constexpr uint16_t kColourMask = 0x0F, kPatternMask = 0xFF;
    static constexpr uint16_t kPositionMask = 0x3FF;
    static constexpr uint16_t kPriorityMask = 0x03;

    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    Record record(int n) const;
    // How many sprites have a priority other than 0.
    int shown() const;

private:
    std::array<uint16_t, Sprite::kSpriteRegBytes / 2> regs_{};
    std::array<uint8_t, Sprite::kCtrlBytes> ctrl_{};
    std::array<uint32_t, 2> scroll_x_{}, scroll_y_{};
    std::array<bool, 2> bg_on_{};
    uint32_t tile_size_ = 0;
};

}  // namespace mivoda
