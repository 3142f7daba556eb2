/*
 * Turns the machine's drive status into lamp colours and image names, and draws them in two
 * places. read_floppy_indicators() makes a plain copy of the status that can be compared.
 * paint_floppy_band() draws it at fixed canvas coordinates and relies on the caller to scale the
 * painter, while FloppyStatusBar keeps its own copy and draws it in widget pixels. Both use
 * lamp_colour(), so the lamps match.
 */
#include "frontend/qt/floppy_status.h"

#include <QFont>
#include <QPainter>

#include "machine/machine_thread.h"
#include "frontend/common/window_layout.h"

namespace mivoda {

namespace {

constexpr int kBandRowStep = 16;
constexpr QColor kBandText(128, 128, 128);

// The drive's parts in the status bar: its access lamp, eject lamp and name.
struct DriveParts {
    int access_left, eject_left, name_left, name_right;
};
// A part's left edge is the right edge of the part before it. Drive 0 starts its parts at 0, 14
// and 30 and its name ends at 196; drive 1 starts at 200, after the spacer, and ends at 396.
constexpr DriveParts kParts[2] = {
    {0, FloppyStatusBar::kPartEdges[0], FloppyStatusBar::kPartEdges[1], FloppyStatusBar::kPartEdges[2]},
    {FloppyStatusBar::kPartEdges[3], FloppyStatusBar::kPartEdges[4], FloppyStatusBar::kPartEdges[5],
     FloppyStatusBar::kPartEdges[6]},
};

}  // namespace

QColor lamp_colour(uint8_t index) {
    switch (index) {
    case kLampGreen: return QColor(0, 192, 0);
    case kLampRed: return QColor(192, 0, 0);
    default: return QColor(1, 1, 1);
    }
}

FloppyIndicators read_floppy_indicators(const MachineStatus& status) {
    FloppyIndicators out{};
    for (int d = 0; d < 2; ++d) {
        const FloppyDriveView s = status.drives[size_t(d)].view();
        FloppyIndicator& i = out[size_t(d)];
        // An access value above red counts as off, so the indicator holds only the three known
        // colours.
        i.access = s.access_lamp <= kLampRed ? s.access_lamp : uint8_t(kLampOff);
        i.eject = uint8_t(s.eject_lamp ? kLampGreen : kLampOff);
        i.name = QString::fromUtf8(s.name.data(), qsizetype(s.name.size()));
    }
    return out;
}

void paint_floppy_band(QPainter& p, const FloppyIndicators& drives) {
    // The band has the colour of an unlit lamp, so a lamp that is off disappears into it.
    p.fillRect(QRect(0, kBandTop, kCanvasWidth, kCanvasHeight - kBandTop), lamp_colour(kLampOff));
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::NoPen);
    for (int d = 0; d < 2; ++d) {
        const FloppyIndicator& i = drives[size_t(d)];
        const int y = d * kBandRowStep;
        p.setBrush(lamp_colour(i.access));
        // A QRect made from two points includes both, so the lamp is 7 pixels wide. Drive 1's lamp
        // lies 16 lower, from 576 to 582.
        p.drawEllipse(QRect(QPoint(4, 560 + y), QPoint(10, 566 + y)));
        p.fillRect(QRect(QPoint(14, 562 + y), QPoint(20, 564 + y)), lamp_colour(i.eject));
        p.setPen(kBandText);
        // The name is put in last, so a percent sign followed by a digit in a file name is not
        // taken for a placeholder.
        p.drawText(QRect(28, 558 + y, kCanvasWidth - 28, kBandRowStep), Qt::AlignLeft | Qt::AlignTop,
                   QString("%1:%2").arg(d).arg(i.name));
        // The text needed a pen; without this reset the next drive's lamp would get an outline.
        p.setPen(Qt::NoPen);
    }
}

FloppyStatusBar::FloppyStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName("floppy_status");
    setSizeGripEnabled(false);
}

void FloppyStatusBar::set_indicators(const FloppyIndicators& drives) {
    // The comparison covers the lamps and names of both drives, so repeated calls with the same
    // status cost no repaint.
    if (drives == drives_) return;
    drives_ = drives;
    update();
}

QSize FloppyStatusBar::sizeHint() const { return QSize(kPartEdges.back(), fontMetrics().height() + 6); }

// Replaces the base class's painting altogether, so the temporary message has to be drawn here as
// well.
void FloppyStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing, true);
    const int h = height();
    for (int d = 0; d < 2; ++d) {
        const FloppyIndicator& i = drives_[size_t(d)];
        const DriveParts& part = kParts[d];
        p.setPen(Qt::NoPen);
        p.setBrush(lamp_colour(i.access));
        p.drawEllipse(QRect(part.access_left + 2, (h - kLampSize) / 2, kLampSize, kLampSize));
        p.fillRect(QRect(part.eject_left + 2, (h - kEjectLampHeight) / 2, kLampSize, kEjectLampHeight),
                   lamp_colour(i.eject));
        // The name box stays one pixel inside its part: drive 0's part from 30 to 196 gives a box
        // at 31 that is 164 wide.
        const QRect name(part.name_left + 1, 2, part.name_right - part.name_left - 2, h - 4);
        p.fillRect(name, palette().button());
        p.setPen(palette().buttonText().color());
        p.drawText(name.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(i.name, Qt::ElideMiddle, name.width() - 2));
    }
    const QString message = currentMessage();
    if (message.isEmpty()) return;
    // A passing message goes in the rest of the bar, right of the drives; where the
    // bar is too narrow for that, over the whole bar until it goes.
    QRect rest(kPartEdges.back() + 4, 0, width() - kPartEdges.back() - 6, h);
    // The room beside the drives is the bar's width less 402, so the message fits there from a
    // width of 562 on. In a narrower bar the fill covers the drives already drawn, which is why
    // the message comes last.
    if (rest.width() < kMinMessageWidth) {
        rest = rect().adjusted(2, 0, -2, 0);
        p.fillRect(rect(), palette().window());
    }
    p.setPen(palette().windowText().color());
    p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(message, Qt::ElideMiddle, rest.width()));
}

}  // namespace mivoda
