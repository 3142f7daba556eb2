// The palette window: the video controller's registers, and the graphic and the
// text and sprite palettes as swatches, each with its GRBI word.
#pragma once

#include "frontend/qt/debug/device_window.h"
#include "frontend/qt/debug/palette_model.h"

class QTableWidget;

namespace mivoda {

class PaletteWindow final : public DeviceWindow {
    Q_OBJECT
public:
    static constexpr int kGridColumns = 16;

    PaletteWindow(DebugSession& session, QWidget* parent = nullptr);

    const PaletteModel& model() const { return model_; }
    QTableWidget* swatches(PaletteModel::Bank bank) const {
        return bank == PaletteModel::Bank::kText ? text_ : graphic_;
    }

private:
    void shown() override;

    PaletteModel model_;
    QTableWidget* graphic_ = nullptr;
    QTableWidget* text_ = nullptr;
};

}  // namespace mivoda
