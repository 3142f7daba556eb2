/*
 * Reads and sets the compositor's three layer switches and describes them beside what the guest's
 * video state enables. capture and sections serve the window, while set changes the compositor
 * itself and can redraw a standing picture. The captured copy follows a switch only at the next
 * capture.
 */
#include "frontend/qt/debug/layers_model.h"

#include <algorithm>

#include "machine/machine.h"

namespace mivoda {

namespace {

// Returns a reference so that set can compare and write the same switch.
bool& switch_of(Compositor& c, LayersModel::Layer layer) {
    switch (layer) {
    case LayersModel::Layer::kText: return c.text_layer_on;
    case LayersModel::Layer::kGraphic: return c.graphic_layer_on;
    case LayersModel::Layer::kSprite: break;
    }
    return c.sprite_layer_on;
}

}  // namespace

void LayersModel::capture(Machine& machine) {
    for (int l = 0; l < kLayers; ++l) on_[size_t(l)] = get(machine, Layer(l));
    vcr2_ = machine.palette.VcR2;
    sprite_display_ = machine.sprite.display_on();
}

bool LayersModel::get(const Machine& machine, Layer layer) {
    const Compositor& c = machine.compositor;
    switch (layer) {
    case Layer::kText: return c.text_layer_on;
    case Layer::kGraphic: return c.graphic_layer_on;
    case Layer::kSprite: break;
    }
    return c.sprite_layer_on;
}

void LayersModel::set(Machine& machine, Layer layer, bool on, bool recompose) {
    Compositor& c = machine.compositor;
    bool& s = switch_of(c, layer);
    // An unchanged switch ends here, even with recompose asked for, and costs no redraw.
    if (s == on) return;
    s = on;
    c.mark_all_lines_dirty();
    if (!recompose) return;
    // Lines from kUsableLines on are not rendered, however tall the CRTC's screen is.
    const int lines = int(std::min<uint32_t>(machine.crtc.screen_height, Compositor::kUsableLines));
    for (int n = 0; n < lines; ++n) c.render_line(n);
    c.frame_drawn = true;
    machine.display.present();
}

std::vector<DeviceSection> LayersModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection s{tr("Shown by the guest")};
    QStringList pages;
    // Example: with the bits for slots 0 and 2 set the list reads "0 2"; the 1024 entry, if shown,
    // comes after them.
    for (int slot = 0; slot < 4; ++slot)
        if (vcr2_ & (Palette::kShowSlot0 << slot)) pages << QString::number(slot);
    if (vcr2_ & Palette::kShow1024) pages << "1024";
    s.add(tr("Text"), on_off(vcr2_ & Palette::kShowText));
    s.add(tr("Graphic"), pages.isEmpty() ? on_off(false) : tr("pages %1").arg(pages.join(' ')));
    // Sprites count as shown only when both the register's bit and the sprite unit's own display
    // state are on.
    s.add(tr("Sprites and BG"), on_off((vcr2_ & Palette::kShowSprite) && sprite_display_));
    out.push_back(s);
    DeviceSection d{tr("Switches")};
    d.add(tr("Text"), on_off(on_[size_t(Layer::kText)]));
    d.add(tr("Graphic"), on_off(on_[size_t(Layer::kGraphic)]));
    d.add(tr("Sprites and BG"), on_off(on_[size_t(Layer::kSprite)]));
    out.push_back(d);
    return out;
}

}  // namespace mivoda
