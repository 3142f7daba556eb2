#include "video/display.h"

#include <algorithm>

#include "core/settings.h"
#include "video/compositor.h"
#include "video/crtc.h"
#include "video/palette.h"

namespace mivoda {

namespace {

constexpr int kBorder = Compositor::kBorder;
constexpr int kStride = Compositor::kBackBufferWidth;

// WinStretch: the window content at the screen's own size, always at the largest
// size, or small screens doubled.
constexpr int32_t kStretchNone = 0;
constexpr int32_t kStretchFixed = 1;
constexpr int32_t kStretchAuto = 2;

// A GRBI colour word from its red, green and blue components.
constexpr uint16_t grbi(unsigned r, unsigned g, unsigned b) {
    constexpr unsigned m = Palette::kGrbiComponentMask;
    return uint16_t((g & m) << Palette::kGrbiGreenShift | (r & m) << Palette::kGrbiRedShift |
                    (b & m) << Palette::kGrbiBlueShift);
}

// The start-up picture: a framed blue panel with a white "M" over an orange bar.
std::array<uint16_t, Display::kStartupPictureWidth * Display::kStartupPictureHeight> make_startup_picture() {
    constexpr int w = Display::kStartupPictureWidth;
    constexpr int h = Display::kStartupPictureHeight;
    std::array<uint16_t, w * h> pic{};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint16_t c = grbi(2, 4, unsigned(8 + y * 16 / h));
            const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // The letter: two 6-pixel legs and two diagonals meeting in the middle.
            const int lx = x - 12, ly = y - 16;
            bool letter = false;
            if (ly >= 0 && ly < 40 && lx >= 0 && lx < 40) {
                const bool leg = lx < 6 || lx >= 34;
                const int d = ly < 20 ? ly : -1;
                const bool diagonal = d >= 0 && ((lx >= d && lx < d + 6) || (lx <= 39 - d && lx > 33 - d));
                letter = leg || diagonal;
            }
            const bool bar = y >= 64 && y < 72 && x >= 12 && x < 52;
            // clang-format off
            if (frame) c = grbi(31, 31, 31);
            else if (letter) c = grbi(30, 30, 30);
            else if (bar) c = grbi(31, 18, 2);
            // clang-format on
            pic[size_t(y * w + x)] = c;
        }
    }
    return pic;
}

// The monitor's picture is 4:3. Across its width it shows a fixed part of each
// scanline's time, and down its height a fixed number of scanlines: at 31 kHz what
// the 768-dot mode displays of its 1104-dot line and 512 scanlines, at 15 kHz what
// the 256-dot mode displays of its 304-dot line and 240 scanlines (the standard
// modes fill the screen). A pixel is one dot of the line wide and 2 / v_step
// scanlines high.
constexpr double kMonitorAspect = 4.0 / 3.0;
struct MonitorScan {
    double shown_dots, line_dots;  // the part of a scanline the width shows
    double shown_lines;            // scanlines the height shows
};
constexpr MonitorScan kMonitor31kHz{768, 1104, 512};
constexpr MonitorScan kMonitor15kHz{256, 304, 240};
constexpr double kMinPixelAspect = 0.25;
constexpr double kMaxPixelAspect = 4.0;

}  // namespace

Display::Display(HostDisplay& host, Palette& palette, Compositor& compositor, const Crtc& crtc,
                 const Settings& settings)
    : host_(host),
      palette_(palette),
      compositor_(compositor),
      crtc_(crtc),
      settings_(settings),
      startup_picture_(make_startup_picture()) {}

bool Display::init() {
    window_content_w = 0;
    window_content_h = 0;
    if (!host_.display_init()) return false;
    palette_.build_colour_table(host_.pixel_format());
    return true;
}

void Display::release() { host_.display_release(); }

void Display::relayout() {
    const int sw = int(crtc_.screen_width);
    const int sh = int(crtc_.screen_height);
    int w = window_content_w;
    int h = window_content_h;
    switch (settings_.WinStretch) {
    case kStretchNone:
        w = sw;
        h = sh;
        break;
    case kStretchFixed:
        w = kMaxContentWidth;
        h = kMaxContentHeight;
        break;
    case kStretchAuto:
        w = sw <= kMaxContentWidth / 2 ? 2 * sw : sw;
        h = sh <= kMaxContentHeight / 2 ? 2 * sh : sh;
        break;
    default: break;
    }
    if (w > kMaxContentWidth || w < 0) w = kMaxContentWidth;
    if (h > kMaxContentHeight || h < 0) h = kMaxContentHeight;
    if (w == window_content_w && h == window_content_h) return;
    window_content_w = w;
    window_content_h = h;
    // Placing and sizing the window around the new content is the front end's part.
}

Rect Display::source_rect() const {
    const int sw = int(crtc_.screen_width);
    const int sh = int(crtc_.screen_height);
    const int c = sw > kMaxContentWidth ? (sw - kMaxContentWidth) / 2 : 0;
    const int e = sh > kMaxContentHeight ? (sh - kMaxContentHeight) / 2 : 0;
    const int x0 = kBorder + c;
    const int y0 = kBorder + e;
    // Beyond the back buffer there is nothing the compositor could have written.
    const int x1 = std::min(kBorder + sw - c, Compositor::kBackBufferWidth);
    const int y1 = std::min(kBorder + sh - e, Compositor::kBackBufferHeight);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

double Display::pixel_aspect() const {
    // R00 counts the line in 8-dot character times, less one.
    const double line_dots = double((uint32_t(crtc_.crtc_regs[Crtc::kR00Low]) + 1) * Crtc::kColumnPixels);
    if (line_dots < double(crtc_.screen_width) || crtc_.v_step == 0) return 1.0;
    const MonitorScan& m = crtc_.r20_31khz() ? kMonitor31kHz : kMonitor15kHz;
    const double width = 1.0 / (line_dots * m.shown_dots / m.line_dots);  // of the picture's width
    const double height = (2.0 / crtc_.v_step) / m.shown_lines;           // of its height
    return std::clamp(kMonitorAspect * width / height, kMinPixelAspect, kMaxPixelAspect);
}

void Display::present() {
    Compositor& comp = compositor_;
    if (!comp.frame_drawn) return;
    comp.frame_drawn = false;
    if (startup_picture_frames != 0) {
        const uint16_t* table = palette_.colour_table.data();
        for (int y = 0; y < kStartupPictureHeight; ++y) {
            uint16_t* dst = comp.back_buffer.data() + size_t(kStartupPictureY + y) * kStride + kStartupPictureX;
            const uint16_t* src = startup_picture_.data() + size_t(y) * kStartupPictureWidth;
            for (int x = 0; x < kStartupPictureWidth; ++x) dst[x] = table[src[x]];
        }
    }
    const Rect source = source_rect();
    if (source.w > 0 && source.h > 0) host_.present(comp.back_buffer.data(), kStride, source);
    ++presented_frames;
}

void Display::clear_startup_picture() {
    Compositor& comp = compositor_;
    for (int y = 0; y < kStartupPictureHeight; ++y) {
        uint16_t* dst = comp.back_buffer.data() + size_t(kStartupPictureY + y) * kStride + kStartupPictureX;
        std::fill_n(dst, kStartupPictureWidth, uint16_t(0));
        // The lines under it are composed again, or a screen that stays as it is
        // (a prompt, a state just loaded) would keep the black corner.
        comp.mark_line_dirty(uint32_t(kStartupPictureY + y - kBorder));
    }
    comp.frame_drawn = true;
}

void Display::count_startup_picture_frame() {
    if (startup_picture_frames > 0 && --startup_picture_frames == 0) clear_startup_picture();
}

}  // namespace mivoda
