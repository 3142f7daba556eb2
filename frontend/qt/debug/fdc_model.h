// The FDC window's model: the controller's phase and the sector it works on, and
// each drive: its disk (or the one on its way in), write protection, the eject
// lock and the lamps; which drive is selected for access.
#pragma once

#include <QCoreApplication>
#include <array>

#include "devices/fdc.h"
#include "devices/floppy_drives.h"
#include "frontend/qt/debug/device_model.h"

namespace mivoda {

class FdcModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::FdcModel)
public:
    struct Drive {
        std::array<char, kImagePathMax> image{};
        std::array<char, kImagePathMax> pending{};
        ImageType type = ImageType::None;
        bool write_protect = false;
        bool eject_inhibit = false;
        bool led_blink = false;
        uint8_t access_lamp = 0;
        bool eject_lamp = false;
    };

    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    Fdc::Mode mode() const { return mode_; }
    const Drive& drive(int d) const { return drives_[size_t(d & 3)]; }

private:
    Fdc::Mode mode_ = Fdc::Mode::Idle;
    SectorAddress sector_{};
    uint16_t sector_length_ = 0;
    std::array<Drive, FloppyDrives::kDrives> drives_{};
    uint8_t access_drive_ = 0;
    uint8_t countdown_ = 0;
};

}  // namespace mivoda
