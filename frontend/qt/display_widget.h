// The emulated screen: the presented part of the back buffer, scaled without
// smoothing to the content size the stretch mode gives (Display::window_content_w/h),
// centred in the widget with black around it.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace mivoda {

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QSize content_{0, 0};
};

}  // namespace mivoda
