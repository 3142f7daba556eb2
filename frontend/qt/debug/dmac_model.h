// The DMAC window's model: each channel's registers with their bits spelt out
// (status, the transfer's direction, size, request mode and chaining, the counts
// and addresses) and GCR.
#pragma once

#include <QCoreApplication>
#include <array>

#include "devices/dmac.h"
#include "frontend/qt/debug/device_model.h"

namespace mivoda {

class DmacModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::DmacModel)
public:
    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    const DmacChannel& channel(int c) const { return channels_[size_t(c & 3)]; }

private:
    std::array<DmacChannel, 4> channels_{};
    uint8_t gcr_ = 0;
    uint8_t irq_channel_ = 0;
};

}  // namespace mivoda
