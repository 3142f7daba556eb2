// The layer switches: the compositor's debug switches of the text, graphic and
// sprite/BG layers (which nothing the guest does changes), and what the guest
// itself shows of each; and the switching.
#pragma once

#include <QCoreApplication>
#include <array>

#include "frontend/qt/debug/device_model.h"

namespace mivoda {

class LayersModel final : public DeviceModel {
    Q_DECLARE_TR_FUNCTIONS(mivoda::LayersModel)
public:
    enum class Layer { kText, kGraphic, kSprite };
    static constexpr int kLayers = 3;

    void capture(Machine& machine) override;
    std::vector<DeviceSection> sections() const override;

    bool on(Layer layer) const { return on_[size_t(layer)]; }

    // On the machine's thread: the layer's switch, and every line is composed
    // again. A machine that stands still (`recompose`) has its picture composed
    // and shown at once from the video state as it stands; a running one shows the
    // change from its next frame on.
    static void set(Machine& machine, Layer layer, bool on, bool recompose);
    static bool get(const Machine& machine, Layer layer);

private:
    std::array<bool, kLayers> on_{true, true, true};
    uint16_t vcr2_ = 0;
    bool sprite_display_ = false;
};

}  // namespace mivoda
