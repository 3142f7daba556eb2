#include "frontend/qt/display_widget.h"

#include <QPainter>
#include <cstring>

namespace mivoda {

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void DisplayWidget::show_picture(const uint16_t* pixels, int stride, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (picture_.width() != w || picture_.height() != h) picture_ = QImage(w, h, QImage::Format_RGB16);
    for (int row = 0; row < h; ++row)
        std::memcpy(picture_.scanLine(row), pixels + size_t(y + row) * size_t(stride) + size_t(x), size_t(w) * 2);
    update();
}

void DisplayWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (picture_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(rect(), picture_);
}

}  // namespace mivoda
