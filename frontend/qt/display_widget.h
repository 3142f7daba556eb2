// The emulated screen. In a window: the presented part of the back buffer, scaled
// without smoothing to the content size the stretch mode gives
// (Display::window_content_w/h), centred in the widget with black around it.
// In full screen: the 800 x 600 canvas, with the picture centred in it and the
// floppy status band along its bottom, scaled to the screen with its shape kept.
// Sizes are in the toolkit's logical pixels, so on a high-DPI screen the picture
// grows with the device pixel ratio instead of shrinking.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "frontend/qt/floppy_status.h"

class QKeyEvent;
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

    // The size the picture is shown at; 0 x 0 (before the first layout) fills the widget.
    void set_content_size(int w, int h);
    QSize content_size() const { return content_; }
    // Where the picture goes in the widget: in a window the content size, centred
    // (and cut to the widget); in full screen its place in the scaled canvas.
    QRect content_rect() const;
    QSize sizeHint() const override;

    void set_input(DisplayInput* input) { input_ = input; }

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
    QSize content_{0, 0};
    bool canvas_ = false;
    bool band_ = false;
    FloppyIndicators band_drives_{};
    bool screen_watched_ = false;
};

}  // namespace mivoda
