// The ADPCM window's model: whether the voice plays, its sample rate, the
// decoder's predictor and step, what waits for the mixer, the output it holds,
// and the DMAC channel that feeds it.
#pragma once

#include <QCoreApplication>

#include "devices/dmac.h"
#include "frontend/qt/debug/device_model.h"
#include "sound/stereo_frame.h"

namespace mivoda {

class AdpcmModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::AdpcmModel)
public:
    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    bool playing() const { return playing_; }
    // The sample rate in Hz.
    double rate() const { return double(rate12_) / 12.0; }

private:
    bool playing_ = false;
    int32_t predictor_ = 0;
    int step_index_ = 0;
    uint32_t rate12_ = 0;
    uint32_t buffered_ = 0;
    uint32_t output_rate_ = 0;
    StereoFrame output_{};
    DmacChannel channel_{};
};

}  // namespace mivoda
