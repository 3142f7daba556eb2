#include "frontend/qt/display_widget.h"

#include <QPainter>
#include <QRegion>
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

void DisplayWidget::set_content_size(int w, int h) {
    const QSize size(w > 0 ? w : 0, h > 0 ? h : 0);
    if (size == content_) return;
    content_ = size;
    updateGeometry();
    update();
}

QRect DisplayWidget::content_rect() const {
    if (content_.isEmpty()) return rect();
    const QRect r((width() - content_.width()) / 2, (height() - content_.height()) / 2, content_.width(),
                  content_.height());
    return r.intersected(rect());
}

QSize DisplayWidget::sizeHint() const { return content_.isEmpty() ? QSize(768, 512) : content_; }

void DisplayWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect target = content_rect();
    // Black around the picture (and everywhere before the first one).
    const QRegion around = QRegion(rect()).subtracted(picture_.isNull() ? QRegion() : QRegion(target));
    for (const QRect& r : around) p.fillRect(r, Qt::black);
    if (!picture_.isNull()) p.drawImage(target, picture_);
}

}  // namespace mivoda
