// The layer switches' window: a switch for each of the text, graphic and
// sprite/BG layers (the Debug menu's three entries do the same), and what the
// guest shows of each.
#pragma once

#include <array>

#include "frontend/qt/debug/device_window.h"
#include "frontend/qt/debug/layers_model.h"

class QCheckBox;

namespace mivoda {

class LayersWindow final : public DeviceWindow {
    Q_OBJECT
public:
    LayersWindow(DebugSession& session, QWidget* parent = nullptr);

    const LayersModel& model() const { return model_; }
    QCheckBox* box(LayersModel::Layer layer) const { return boxes_[size_t(layer)]; }

signals:
    // The user switched a layer.
    void switched(LayersModel::Layer layer, bool on);

private:
    void shown() override;

    LayersModel model_;
    std::array<QCheckBox*, LayersModel::kLayers> boxes_{};
};

}  // namespace mivoda
