// The emulated screen: the presented part of the back buffer, scaled without
// smoothing to the content size the stretch mode gives (Display::window_content_w/h),
// centred in the widget with black around it.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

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
    // Where the picture goes: the content size, centred (and cut to the widget).
    QRect content_rect() const;
    QSize sizeHint() const override;

    void set_input(DisplayInput* input) { input_ = input; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Every key goes to the machine while the screen has the focus: Tab does not move
    // the focus and no host shortcut fires, except the full-screen Alt+Enter.
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    DisplayInput* input_ = nullptr;
    QImage picture_;
    QSize content_{0, 0};
};

}  // namespace mivoda
