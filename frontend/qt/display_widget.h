// The emulated screen: the presented part of the back buffer, scaled without
// smoothing to its size at 1x (the stretch mode's content size, shaped as the
// machine's monitor shows it or with square pixels) times the scale, or fitted to
// the widget, centred with black around it (frontend/common/window_layout). In full
// screen the floppy status band runs along the bottom, drawn on the 800 x 600
// canvas scaled to the screen with its shape kept, and the picture goes above it.
// Sizes are in the toolkit's logical pixels, so on a high-DPI screen the picture
// grows with the device pixel ratio instead of shrinking.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "frontend/common/window_layout.h"
#include "frontend/qt/floppy_status.h"

class QKeyEvent;
class QTimer;
class QMouseEvent;

namespace mivoda {

// Where the emulated screen sends the keyboard and mouse while it has the focus.
class DisplayInput {
public:
    virtual void display_key(const QKeyEvent& event, bool down) = 0;
    virtual void display_mouse(const QMouseEvent& event) = 0;
    virtual void display_focus_lost() = 0;

protected:
    ~DisplayInput() = default;
};

class DisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit DisplayWidget(QWidget* parent = nullptr);

    void show_picture(const uint16_t* pixels, int stride, int x, int y, int w, int h);
    const QImage& picture() const { return picture_; }

    // The picture's size at 1x and the scale (1-4, or kScaleFit); 0 x 0 (before the
    // first layout) fills the widget.
    void set_picture_size(PictureSize base, int scale);
    PictureSize picture_base() const { return base_; }
    int scale() const { return scale_; }
    // Where the picture goes in the widget (place_picture over the widget, in full
    // screen over the part above the band).
    QRect content_rect() const;
    QSize sizeHint() const override;

    void set_input(DisplayInput* input) { input_ = input; }

    // A passing message over the bottom of the picture for `ms` milliseconds (while
    // the window has no status bar to show it).
    void show_message(const QString& text, int ms);
    const QString& message() const { return message_; }

    // Full screen: the canvas layout and, when `band` is on, the floppy band.
    void set_canvas_mode(bool on);
    bool canvas_mode() const { return canvas_; }
    QRect canvas_rect() const;
    void set_band(bool on, const FloppyIndicators& drives);
    bool band_shown() const { return canvas_ && band_; }

signals:
    // The widget's pixels were lost (shown on another screen, a new pixel ratio):
    // the owner has every line redrawn.
    void surface_recreated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Every key goes to the input while the screen has the focus: Tab does not move
    // the focus and no toolkit shortcut fires (the window matches its own).
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void watch_screen();

    DisplayInput* input_ = nullptr;
    QImage picture_;
    QString message_;
    QTimer* message_timer_ = nullptr;
    PictureSize base_{};
    int scale_ = 1;
    bool canvas_ = false;
    bool band_ = false;
    FloppyIndicators band_drives_{};
    bool screen_watched_ = false;
};

}  // namespace mivoda
