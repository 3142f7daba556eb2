/*
 * Copies the sprite controller's registers, scroll positions and background state, then lists them
 * as text. Sprites are read from the copy as records of four words, and those whose priority bits
 * are 0 are left out of both the count and the list.
 */
#include "frontend/qt/debug/sprite_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

void SpriteModel::capture(Machine& machine) {
    const Sprite& s = machine.sprite;
    regs_ = s.sprite_regs();
    ctrl_ = s.sprite_ctrl_regs;
    scroll_x_ = s.bg_scroll_x;
    scroll_y_ = s.bg_scroll_y;
    bg_on_ = {s.bg_on(0), s.bg_on(1)};
    tile_size_ = s.bg_tile_size;
}

// Sprite n starts at word 4n, so sprite 5 is words 20 to 23, given in the order of Record's
// fields. The number wraps at kSprites, which keeps the reads inside the array.
SpriteModel::Record SpriteModel::record(int n) const {
    const size_t at = 4 * size_t(n & (Sprite::kSprites - 1));
    return Record{regs_[at], regs_[at + 1], regs_[at + 2], regs_[at + 3]};
}

int SpriteModel::shown() const {
    int n = 0;
    for (int i = 0; i < Sprite::kSprites; ++i)
        if (record(i).priority & kPriorityMask) ++n;
    return n;
}

std::vector<DeviceSection> SpriteModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection c{tr("Controller")};
    const uint8_t high = ctrl_[Sprite::kCtrlBgControlHigh], low = ctrl_[Sprite::kCtrlBgControlLow];
    // The two control bytes are joined, high first, to show the guest's 16-bit word.
    c.add(tr("Display"), on_off(high & Sprite::kBgDisplayOn), hex_text(uint32_t(high) << 8 | low, 4));
    c.add(tr("Resolution"), hex_text(ctrl_[Sprite::kCtrlResolution], 2), tr("BG tiles %1 x %1").arg(tile_size_));
    c.add(tr("Display position"), QString("H=%1 V=%2").arg(ctrl_[Sprite::kCtrlHDisp]).arg(ctrl_[Sprite::kCtrlVDisp]));
    for (int b = 0; b < 2; ++b) {
        const uint8_t on_bit = b == 0 ? Sprite::kBg0On : Sprite::kBg1On;
        const unsigned map_shift = b == 0 ? Sprite::kBg0MapShift : Sprite::kBg1MapShift;
        const int map = ((low >> map_shift) & Sprite::kBgMapMask) ? 1 : 0;
        // A background is on only if its bit in the control word is set and the captured bg_on_
        // agrees.
        c.add(tr("BG%1").arg(b), on_off((low & on_bit) && bg_on_[size_t(b)]),
              tr("map %1, scroll %2, %3").arg(map).arg(scroll_x_[size_t(b)]).arg(scroll_y_[size_t(b)]));
    }
    out.push_back(c);

    DeviceSection sprites{tr("Sprites shown: %1").arg(shown())};
    for (int i = 0; i < Sprite::kSprites; ++i) {
        const Record r = record(i);
        // The same test as in shown(), so the number in the heading matches the rows under it.
        if (!(r.priority & kPriorityMask)) continue;
        // Each flip adds its letter with a space before it, so both give ", flipped H V".
        QString flips;
        if (r.attributes & kHFlip) flips += " H";
        if (r.attributes & kVFlip) flips += " V";
        sprites.add(QString("#%1").arg(i), QString("%1, %2").arg(r.x & kPositionMask).arg(r.y & kPositionMask),
                    tr("pattern %1, colour %2, priority %3%4")
                        .arg(hex_text(r.attributes & kPatternMask, 2))
                        .arg((r.attributes >> kColourShift) & kColourMask)
                        .arg(r.priority & kPriorityMask)
                        .arg(flips.isEmpty() ? QString() : tr(", flipped") + flips));
    }
    out.push_back(sprites);
    return out;
}

}  // namespace mivoda
