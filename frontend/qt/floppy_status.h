// The floppy status display: for drives 0 and 1 an access lamp, an eject lamp and
// the name of the inserted image. In a window it is the status bar under the
// screen; in full screen a band drawn along the bottom of the 800 x 600 canvas.
#pragma once

#include <QColor>
#include <QStatusBar>
#include <QString>
#include <array>
#include <cstdint>

class QPainter;

namespace mivoda {

struct MachineStatus;

// Lamp colours by index: off, green, red.
enum LampColour : uint8_t { kLampOff = 0, kLampGreen = 1, kLampRed = 2 };
QColor lamp_colour(uint8_t index);

struct FloppyIndicator {
    uint8_t access = kLampOff;  // off, green (disk in), red (being accessed)
    uint8_t eject = kLampOff;   // green while the guest allows ejecting
    QString name;               // the image's file name; empty without a disk
    bool operator==(const FloppyIndicator&) const = default;
};
using FloppyIndicators = std::array<FloppyIndicator, 2>;

// The indicators of drives 0 and 1 as the machine's status shows them.
FloppyIndicators read_floppy_indicators(const MachineStatus& status);

// The band in canvas coordinates: (0, 556)-(800, 600), one row per drive.
void paint_floppy_band(QPainter& p, const FloppyIndicators& drives);

class FloppyStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    // Right edges of the parts: lamp, lamp, name of drive 0, a spacer, the same
    // for drive 1, then the rest of the bar.
    static constexpr std::array<int, 7> kPartEdges{14, 30, 196, 200, 216, 232, 396};
    static constexpr int kLampSize = 8;
    static constexpr int kEjectLampHeight = 4;
    // The narrowest room beside the drives a passing message is shown in.
    static constexpr int kMinMessageWidth = 160;

    explicit FloppyStatusBar(QWidget* parent = nullptr);

    void set_indicators(const FloppyIndicators& drives);
    const FloppyIndicators& indicators() const { return drives_; }
    QSize sizeHint() const override;
    // As narrow as the window's picture: what does not fit is cut at the right.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FloppyIndicators drives_{};
};

}  // namespace mivoda
