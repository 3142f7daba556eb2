// The palette window's model: the video controller's registers spelt out (the
// graphic colour mode, the layers' priorities and page order, what is shown and
// the special priority and half-tone bits), and the 256 graphic and 256 text and
// sprite palette entries as the guest wrote them.
#pragma once

#include <QCoreApplication>
#include <array>
#include <cstdint>

#include "frontend/qt/debug/device_model.h"
#include "video/palette.h"

namespace mivoda {

class PaletteModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::PaletteModel)
public:
    static constexpr int kEntries = 256;
    enum class Bank { kGraphic, kText };

    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    // Entry `index` of a bank, a GRBI word.
    uint16_t entry(Bank bank, int index) const;
    uint16_t VcR0() const { return vcr_[0]; }
    uint16_t VcR1() const { return vcr_[1]; }
    uint16_t VcR2() const { return vcr_[2]; }
    // A GRBI word as 8-bit red, green and blue (0xRRGGBB): each 5-bit component
    // with the intensity bit below it, widened.
    static uint32_t rgb(uint16_t grbi);

private:
    std::array<uint8_t, Palette::kPaletteBytes> ram_{};
    std::array<uint16_t, 3> vcr_{};
};

}  // namespace mivoda
