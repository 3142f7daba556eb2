/*
 * Puts a row of three check boxes over the device tree. A click goes out as the switched signal
 * and changes nothing in the machine here; each refresh sets the boxes from the captured switches.
 */
#include "frontend/qt/debug/layers_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mivoda {

LayersWindow::LayersWindow(DebugSession& session, QWidget* parent)
    : DeviceWindow(session, model_, tr("Layers"), "debug_layers", parent) {
    auto* row = new QHBoxLayout;
    const std::array<const char*, LayersModel::kLayers> names = {"debug_layer_text", "debug_layer_graphic",
                                                                 "debug_layer_sprite"};
    const std::array<QString, LayersModel::kLayers> texts = {tr("&Text"), tr("&Graphic"), tr("&Sprites and BG")};
    for (int l = 0; l < LayersModel::kLayers; ++l) {
        auto* box = new QCheckBox(texts[size_t(l)], this);
        box->setObjectName(names[size_t(l)]);
        box->setChecked(true);
        const auto layer = LayersModel::Layer(l);
        // clicked does not fire on the setChecked calls in shown; toggled would, and would send
        // the machine's state back out as a switch.
        connect(box, &QCheckBox::clicked, this, [this, layer](bool on) { emit switched(layer, on); });
        boxes_[size_t(l)] = box;
        row->addWidget(box);
    }
    row->addStretch();
    // Index 0 places the row above the tree, which the base constructor has already added.
    body_layout()->insertLayout(0, row);
}

void LayersWindow::shown() {
    for (int l = 0; l < LayersModel::kLayers; ++l) boxes_[size_t(l)]->setChecked(model_.on(LayersModel::Layer(l)));
}

}  // namespace mivoda
