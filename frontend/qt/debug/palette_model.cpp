/*
 * Copies the palette memory and the three video controller registers, and decodes both. The
 * registers become rows of text, built from the copy, while single palette entries are handed out
 * as words for a caller to colour through the conversion here, which needs no captured state.
 */
#include "frontend/qt/debug/palette_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// Values 1 and 2 both select 256 colours.
constexpr const char* kColourModes[4] = {"16", "256", "256", "65536"};
// Value 3 is drawn as a middle priority too, with its number added to tell it from 1.
constexpr const char* kPriorities[4] = {
    QT_TRANSLATE_NOOP("mivoda::PaletteModel", "front"),
    QT_TRANSLATE_NOOP("mivoda::PaletteModel", "middle"),
    QT_TRANSLATE_NOOP("mivoda::PaletteModel", "back"),
    QT_TRANSLATE_NOOP("mivoda::PaletteModel", "middle (3)"),
};

}  // namespace

void PaletteModel::capture(Machine& machine) {
    const Palette& p = machine.palette;
    ram_ = p.palette_ram;
    vcr_ = {p.VcR0, p.VcR1, p.VcR2};
}

// Entries are two bytes, high byte first, and the text bank starts at kTextPalette: graphic entry
// 5 is bytes 10 and 11. The index wraps within the bank, so 256 reads entry 0; the mask needs
// kEntries to be a power of two.
uint16_t PaletteModel::entry(Bank bank, int index) const {
    const size_t at = (bank == Bank::kText ? Palette::kTextPalette : 0) + 2 * size_t(index & (kEntries - 1));
    return uint16_t(ram_[at] << 8 | ram_[at + 1]);
}

uint32_t PaletteModel::rgb(uint16_t grbi) {
    const uint32_t i = grbi & Palette::kGrbiIntensity;
    // The intensity bit becomes the lowest of six, and the top two bits are repeated below to fill
    // eight, so 0 stays 0 and 63 becomes 255. A word with only the intensity bit set gives 040404,
    // not black.
    auto widen = [i](uint32_t c5) {
        const uint32_t c6 = c5 << 1 | i;
        return (c6 << 2) | (c6 >> 4);
    };
    const uint32_t g = widen((grbi >> Palette::kGrbiGreenShift) & Palette::kGrbiComponentMask);
    const uint32_t r = widen((grbi >> Palette::kGrbiRedShift) & Palette::kGrbiComponentMask);
    const uint32_t b = widen((grbi >> Palette::kGrbiBlueShift) & Palette::kGrbiComponentMask);
    return r << 16 | g << 8 | b;
}

std::vector<DeviceSection> PaletteModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection regs{tr("Video controller")};
    const uint16_t r0 = vcr_[0], r1 = vcr_[1], r2 = vcr_[2];
    regs.add("VcR0", hex_text(r0, 4),
             tr("%1 colours%2")
                 .arg(kColourModes[r0 & Palette::kVcR0Col])
                 .arg((r0 & Palette::kVcR0Siz) ? tr(", 1024 x 1024") : QString()));
    // VcR1 holds the priorities in its high byte and the page of each slot in its low one, slot 0
    // lowest; a low byte of E4 lists pages 0 1 2 3.
    const uint8_t pri = uint8_t(r1 >> 8);
    auto priority = [pri](int shift) { return tr(kPriorities[(pri >> shift) & Palette::kPriorityMask]); };
    QStringList pages;
    for (int slot = 0; slot < 4; ++slot)
        pages << QString::number((r1 >> (Palette::kSlotBits * slot)) & Palette::kSlotPageMask);
    regs.add("VcR1", hex_text(r1, 4),
             tr("sprites %1, text %2, graphic %3; pages front to back %4")
                 .arg(priority(Palette::kPrioritySpriteShift), priority(Palette::kPriorityTextShift),
                      priority(Palette::kPriorityGraphicShift), pages.join(' ')));
    QStringList shown;
    for (int slot = 0; slot < 4; ++slot)
        if (r2 & (Palette::kShowSlot0 << slot)) shown << tr("graphic %1").arg(slot);
    if (r2 & Palette::kShow1024) shown << tr("graphic 1024");
    if (r2 & Palette::kShowText) shown << tr("text");
    if (r2 & Palette::kShowSprite) shown << tr("sprites");
    QStringList special;
    // The kSpecial masks apply to the high byte alone, hence the shift before the tests.
    const uint8_t hi = uint8_t(r2 >> 8);
    if (hi & Palette::kSpecialExon) special << "EXON";
    if (hi & Palette::kSpecialHP) special << "HP";
    if (hi & Palette::kSpecialBP) special << "BP";
    if (hi & Palette::kSpecialGG) special << "GG";
    if (hi & Palette::kSpecialGT) special << "GT";
    if (hi & Palette::kSpecialAH) special << "AH";
    regs.add("VcR2", hex_text(r2, 4),
             tr("shown: %1%2")
                 .arg(shown.isEmpty() ? tr("nothing") : shown.join(", "))
                 .arg(special.isEmpty() ? QString() : "; " + special.join(' ')));
    out.push_back(regs);
    return out;
}

}  // namespace mivoda
