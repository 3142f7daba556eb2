// The OPM window's model: each channel's algorithm, feedback, outputs, pitch and
// modulation sensitivities, and its four operators' settings (taken back from
// what the chip keeps of its registers) with their envelopes; the timer flags and
// the CT outputs.
#pragma once

#include <QCoreApplication>
#include <array>

#include "frontend/qt/debug/device_model.h"
#include "sound/opm.h"

namespace mivoda {

class OpmModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::OpmModel)
public:
    // An operator's register fields as the guest wrote them.
    struct Fields {
        uint32_t dt1 = 0, mul = 0, tl = 0, ks = 0, ar = 0, d1r = 0, d2r = 0, rr = 0, d1l = 0, dt2 = 0;
        bool ams_en = false;
    };

    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    const OpmChannel& channel(int ch) const { return channels_[size_t(ch & 7)]; }
    const OpmOperator& op(int slot) const { return ops_[size_t(slot & 31)]; }
    Fields fields(int slot) const;
    // FB of channel ch (its M1's feedback).
    uint32_t feedback(int ch) const;

private:
    std::array<OpmChannel, Opm::kChannels> channels_{};
    std::array<OpmOperator, Opm::kOperators> ops_{};
    std::array<uint32_t, 16> sustain_levels_{};
    uint8_t status_ = 0;
    bool ct1_ = false, ct2_ = false;
};

}  // namespace mivoda
