// The MFP window's model: the four timers (mode, prescale, reload value and the
// count left), the sixteen interrupt channels (enabled, pending, in service,
// masked), the vector register, the keyboard's receive side and every register.
#pragma once

#include <QCoreApplication>
#include <array>
#include <cstdint>

#include "devices/mfp.h"
#include "frontend/qt/debug/device_model.h"

namespace mivoda {

class MfpModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::MfpModel)
public:
    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    uint8_t reg(int n) const { return regs_[size_t(n)]; }
    // Timer t's mode bits (TACR, TBCR: 4 bits; C and D: their 3 bits of TCDCR).
    uint8_t timer_control(int t) const;
    // The timer's counts left before it next reaches 0, or 0 when it is stopped.
    uint32_t counts_left(int t) const;

private:
    std::array<uint8_t, Mfp::Reg::Count> regs_{};
    std::array<int32_t, 4> counter_{};
    uint8_t receive_byte_ = 0;
    bool byte_waiting_ = false, key_queue_empty_ = true;
};

}  // namespace mivoda
