// The emulated screen: the presented part of the back buffer, scaled to the widget
// without smoothing.
#pragma once

#include <QImage>
#include <QWidget>

namespace mivoda {

class DisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit DisplayWidget(QWidget* parent = nullptr);

    void show_picture(const uint16_t* pixels, int stride, int x, int y, int w, int h);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace mivoda
