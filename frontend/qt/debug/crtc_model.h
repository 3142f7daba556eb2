// The CRTC window's model: R00-R23 with what each holds, the display timing and
// geometry taken from them, the scroll positions and the operation port.
#pragma once

#include <QCoreApplication>
#include <array>
#include <cstdint>

#include "frontend/qt/debug/device_model.h"
#include "video/crtc.h"

namespace mivoda {

class CrtcModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::CrtcModel)
public:
    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    // Register n as written (its high byte first).
    uint16_t reg(int n) const { return uint16_t(regs_[size_t(2 * n)] << 8 | regs_[size_t(2 * n + 1)]); }

private:
    std::array<uint8_t, Crtc::kRegisterBytes> regs_{};
    uint16_t h_disp_start_ = 0, h_disp_end_ = 0, v_total_ = 0, cycles_per_line_ = 0;
    uint16_t v_disp_start_ = 0, v_disp_end_ = 0, raster_irq_line_ = 0;
    uint32_t screen_width_ = 0, screen_height_ = 0, current_line_ = 0;
    uint8_t v_step_ = 0, op_port_ = 0, fast_clear_count_ = 0;
    uint32_t text_scroll_x_ = 0, text_scroll_y_ = 0;
    std::array<uint32_t, 4> gr_scroll_x_{}, gr_scroll_y_{};
};

}  // namespace mivoda
