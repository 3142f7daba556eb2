/*
 * Turns one captured look at the CRTC into titled sections of text rows. capture() copies the raw
 * register bytes, and the values the device keeps beside them, into members while it has the
 * machine. sections() builds its rows from those members alone, so it can run later without the
 * machine. The rows therefore describe the moment of the latest capture, and before the first one
 * they are made from the zero defaults.
 */
#include "frontend/qt/debug/crtc_model.h"

#include "frontend/qt/debug/debug_format.h"
#include "machine/machine.h"

namespace mivoda {

namespace {

// What each register holds.
constexpr const char* kRegisterNotes[Crtc::Reg::Count] = {
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "horizontal total"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "horizontal sync end"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "horizontal display start"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "horizontal display end"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "vertical total"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "vertical sync end"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "vertical display start"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "vertical display end"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "external sync horizontal adjust"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "raster interrupt line"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "text scroll X"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "text scroll Y"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 0 scroll X"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 0 scroll Y"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 1 scroll X"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 1 scroll Y"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 2 scroll X"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 2 scroll Y"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 3 scroll X"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "graphic page 3 scroll Y"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "memory mode and resolution"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "text access planes and copy planes"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "raster copy source and destination"),
    QT_TRANSLATE_NOOP("mivoda::CrtcModel", "text bit mask"),
};

// R20's low byte: HD1-HD0 the horizontal resolution.
constexpr uint8_t kR20HD = 0x03;
// Indexed by the two bits kR20HD keeps, so the index is 0 to 3 and stays inside the table. Values
// 2 and 3 both show 768.
constexpr int kHorizontalDots[4] = {256, 512, 768, 768};

}  // namespace

// Copies plain values and fixed-size arrays, so it allocates nothing, as DebugModel asks of a
// capture. A value that sections() is to show must be copied here first, because that method has
// no machine to read.
void CrtcModel::capture(Machine& machine) {
    const Crtc& c = machine.crtc;
    regs_ = c.crtc_regs;
    h_disp_start_ = c.h_disp_start;
    h_disp_end_ = c.h_disp_end;
    v_total_ = c.v_total;
    cycles_per_line_ = c.cycles_per_line;
    v_disp_start_ = c.v_disp_start;
    v_disp_end_ = c.v_disp_end;
    raster_irq_line_ = c.raster_irq_line;
    screen_width_ = c.screen_width;
    screen_height_ = c.screen_height;
    current_line_ = c.current_line;
    v_step_ = c.v_step;
    op_port_ = c.op_port;
    fast_clear_count_ = c.fast_clear_count;
    text_scroll_x_ = c.text_scroll_x;
    text_scroll_y_ = c.text_scroll_y;
    gr_scroll_x_ = c.gr_scroll_x;
    gr_scroll_y_ = c.gr_scroll_y;
}

// Each section is filled before it is pushed: push_back() copies it, so a row added to the local
// object afterwards would not reach the result.
std::vector<DeviceSection> CrtcModel::sections() const {
    std::vector<DeviceSection> out;
    DeviceSection timing{tr("Timing")};
    const bool hf = (regs_[Crtc::kR20Low] & Crtc::kR20HF) != 0;
    timing.add(tr("Line rate"), hf ? tr("31 kHz") : tr("15 kHz"));
    // The register holds the length in columns less one, hence the added 1: a low byte of 137
    // means 138 columns of Crtc::kColumnPixels dots each.
    timing.add(tr("Line length"), tr("%1 dots").arg((uint32_t(regs_[Crtc::kR00Low]) + 1) * Crtc::kColumnPixels),
               tr("%1 CPU cycles at 10 MHz").arg(cycles_per_line_));
    timing.add(tr("Horizontal display"), tr("columns %1 to %2").arg(h_disp_start_).arg(h_disp_end_));
    timing.add(tr("Lines in a frame"), QString::number(v_total_));
    timing.add(tr("Vertical display"), tr("lines %1 to %2").arg(v_disp_start_).arg(v_disp_end_));
    timing.add(tr("Raster interrupt"), tr("line %1").arg(raster_irq_line_));
    timing.add(tr("Current scanline"), QString::number(current_line_));
    out.push_back(timing);

    DeviceSection mode{tr("Mode")};
    mode.add(tr("Screen"), tr("%1 x %2").arg(screen_width_).arg(screen_height_));
    // The other bits of the byte are masked off before the lookup: 0x16 & 0x03 is 2, which shows
    // 768.
    mode.add(tr("Horizontal resolution"), QString::number(kHorizontalDots[regs_[Crtc::kR20Low] & kR20HD]));
    // This wording stays for a v_step_ that is neither of the two values tested below.
    QString step = tr("one output line per scanline");
    if (v_step_ == Crtc::kStepHalf) step = tr("one output line per two scanlines");
    if (v_step_ == Crtc::kStepDouble) step = tr("two output lines per scanline");
    mode.add(tr("Lines"), step);
    static constexpr const char* kColours[4] = {"16", "256", "256", "65536"};
    const uint8_t r20h = regs_[Crtc::kR20High];
    // The masked value is the index itself, so kR20Col must keep to the two lowest bits. Values 1
    // and 2 both read 256.
    mode.add(tr("Graphic colours"), kColours[r20h & Crtc::kR20Col],
             (r20h & Crtc::kR20Siz) ? tr("1024 x 1024 page") : tr("512 x 512 pages"));
    mode.add(tr("Text mask"), on_off(regs_[Crtc::kR21High] & Crtc::kR21MEN));
    mode.add(tr("Simultaneous text access"), on_off(regs_[Crtc::kR21High] & Crtc::kR21SA));
    out.push_back(mode);

    DeviceSection scroll{tr("Scroll")};
    scroll.add(tr("Text"), QString("%1, %2").arg(text_scroll_x_).arg(text_scroll_y_));
    // The bound matches the four entries of gr_scroll_x_ and gr_scroll_y_.
    for (int p = 0; p < 4; ++p)
        scroll.add(tr("Graphic page %1").arg(p),
                   QString("%1, %2").arg(gr_scroll_x_[size_t(p)]).arg(gr_scroll_y_[size_t(p)]));
    out.push_back(scroll);

    DeviceSection op{tr("Operation port")};
    // A running count takes precedence over the request bit. With a count of 2 the row says busy
    // for 2 frames even if the bit is set; with a count of 0 the bit alone gives "pending", and
    // with neither the note is empty.
    op.add("E80481", hex_text(op_port_, 2),
           fast_clear_count_ ? tr("fast clear busy for %1 frames").arg(fast_clear_count_)
                             : ((op_port_ & Crtc::kOpFastClear) ? tr("fast clear pending") : QString()));
    out.push_back(op);

    DeviceSection regs{tr("Registers")};
    // n indexes the notes directly and the bytes through reg(), which takes 2n and 2n + 1. For R20
    // these are bytes 40 and 41: 0x03 and 0x16 there show as 0316.
    for (int n = 0; n < Crtc::Reg::Count; ++n)
        regs.add(QString("R%1").arg(n, 2, 10, QChar('0')), hex_text(reg(n), 4), tr(kRegisterNotes[n]));
    out.push_back(regs);
    return out;
}

}  // namespace mivoda
