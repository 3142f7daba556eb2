/*
 * Shows the emulated picture in a widget and hands keyboard and mouse events to a DisplayInput.
 * show_picture() copies the pixels into an image the widget owns, and paintEvent() draws that
 * image where content_rect() puts it, followed by the passing message and the floppy band. The
 * setters store their state and request a repaint, most of them only when something changed. The
 * input is a plain pointer that is not owned: it must outlive its use here or be cleared with
 * set_input(nullptr).
 */
#include "frontend/qt/display_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "machine/machine_control.h"
#include "frontend/common/window_layout.h"

namespace mivoda {

namespace {
QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.w, r.h); }
}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background of an opaque widget, so paintEvent() has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // moves without a button held count too
    message_timer_ = new QTimer(this);
    message_timer_->setSingleShot(true);
    connect(message_timer_, &QTimer::timeout, this, [this] {
        message_.clear();
        update();
    });
}

// Starting a running timer again restarts it, so a new message replaces the old one and gets its
// full time.
void DisplayWidget::show_message(const QString& text, int ms) {
    message_ = text;
    message_timer_->start(ms);
    update();
}

// The stride counts pixels, not bytes: with a stride of 1024, x 16 and y 2, the first row starts
// at pixel 2064. Rows are copied one at a time because the image pads its lines to four bytes, so
// a width of 511 takes 1022 bytes of a 1024-byte line. The caller must keep the rectangle inside
// the buffer. An empty size leaves the last picture up.
void DisplayWidget::show_picture(const uint16_t* pixels, int stride, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (picture_.width() != w || picture_.height() != h) picture_ = QImage(w, h, QImage::Format_RGB16);
    for (int row = 0; row < h; ++row)
        std::memcpy(picture_.scanLine(row), pixels + size_t(y + row) * size_t(stride) + size_t(x), size_t(w) * 2);
    update();
}

void DisplayWidget::set_picture_size(PictureSize base, int scale) {
    // The scale is made valid before the comparison, so an invalid value that maps to the current
    // scale causes no new layout.
    scale = valid_scale(scale);
    if (base == base_ && scale == scale_) return;
    base_ = base;
    scale_ = scale;
    updateGeometry();
    update();
}

void DisplayWidget::set_canvas_mode(bool on) {
    if (on == canvas_) return;
    canvas_ = on;
    update();
}

// The state is kept outside canvas mode too, so switching to full screen shows the current drives
// at once.
void DisplayWidget::set_band(bool on, const FloppyIndicators& drives) {
    if (on == band_ && drives == band_drives_) return;
    band_ = on;
    band_drives_ = drives;
    if (canvas_) update();
}

QRect DisplayWidget::canvas_rect() const { return qrect(fit_canvas(width(), height())); }

QRect DisplayWidget::content_rect() const {
    if (base_.w <= 0 || base_.h <= 0) return rect();
    int area_h = height();
    if (band_shown()) {
        // Above the band, whose top is where the scaled canvas puts it.
        const QRect canvas = canvas_rect();
        // With a canvas 1080 high at y 0, the band's top at 556 of 600 becomes 1000.8, cut to
        // 1000, and the picture gets the 1000 rows above it.
        area_h = canvas.y() + int(double(kBandTop) * canvas.height() / kCanvasHeight);
    }
    return qrect(place_picture(width(), area_h, base_, scale_));
}

QSize DisplayWidget::sizeHint() const {
    if (base_.w <= 0 || base_.h <= 0) return QSize(MachineControl::kMaxContentWidth, MachineControl::kMaxContentHeight);
    // A fitted picture has no size of its own, so it asks for its 1x size.
    const int n = scale_ == kScaleFit ? 1 : scale_;
    return QSize(base_.w * n, base_.h * n);
}

void DisplayWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect target = content_rect();
    // Black around the picture (and everywhere before the first one).
    const QRegion around = QRegion(rect()).subtracted(picture_.isNull() ? QRegion() : QRegion(target));
    for (const QRect& r : around) p.fillRect(r, Qt::black);
    if (!picture_.isNull()) p.drawImage(target, picture_);
    if (!message_.isEmpty()) {
        // White on a dark strip along the picture's bottom.
        const QRect area = target.intersected(rect());
        // QRect's bottom() is the last row inside, hence the + 1: for an area of rows 0 to 399 and
        // a strip 20 high, the strip starts at row 380.
        const int h = p.fontMetrics().height() + 8;
        const QRect strip(area.left(), area.bottom() - h + 1, area.width(), h);
        p.fillRect(strip, QColor(0, 0, 0, 180));
        p.setPen(Qt::white);
        p.drawText(strip.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(message_, Qt::ElideMiddle, strip.width() - 16));
    }
    if (band_shown()) {
        // The band is drawn in canvas coordinates and scaled with the canvas.
        const QRect canvas = canvas_rect();
        p.save();
        p.translate(canvas.topLeft());
        p.scale(double(canvas.width()) / kCanvasWidth, double(canvas.height()) / kCanvasHeight);
        paint_floppy_band(p, band_drives_);
        p.restore();
    }
}

void DisplayWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watch_screen();
}

// The native window may not exist yet, so this is tried at each show event until it does. The flag
// then keeps later shows from connecting a second time, which would emit the signal twice per
// change.
void DisplayWidget::watch_screen() {
    QWindow* w = window()->windowHandle();
    if (screen_watched_ || !w) return;
    screen_watched_ = true;
    connect(w, &QWindow::screenChanged, this, [this] { emit surface_recreated(); });
}

}  // namespace mivoda

namespace mivoda {

bool DisplayWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // The key comes to us as a key press instead of firing a shortcut (or a menu's
        // Alt+letter): the window finds its own host shortcuts among the keys.
        e->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys are taken before QWidget::event() can use Tab to move the focus. Auto-repeated
        // presses arrive here as well, and the input can tell them by the event's isAutoRepeat().
        if (input_) input_->display_key(*static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        e->accept();
        return true;
    default: break;
    }
    return QWidget::event(e);
}

void DisplayWidget::mouseMoveEvent(QMouseEvent* e) {
    if (input_) input_->display_mouse(*e);
}

void DisplayWidget::mousePressEvent(QMouseEvent* e) {
    if (input_) input_->display_mouse(*e);
}

void DisplayWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (input_) input_->display_mouse(*e);
}

// After the focus is gone, key releases go elsewhere, so the input is told here that it may not
// see them.
void DisplayWidget::focusOutEvent(QFocusEvent* e) {
    if (input_) input_->display_focus_lost();
    QWidget::focusOutEvent(e);
}

}  // namespace mivoda
