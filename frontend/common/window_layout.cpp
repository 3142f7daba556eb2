/*
 * Computes where windows and pictures go, in whole pixels and without touching any window.
 * base_picture gives the unscaled size of a picture, which place_picture then scales and centres
 * in an area; fit_canvas and keep_on_screen stand alone.
 */
#include "frontend/common/window_layout.h"

#include <algorithm>
#include <cmath>

namespace mivoda {

int keep_on_screen(int position, int window, int origin, int screen) {
    // A window larger than the screen is centred and sticks out on both sides: 1200 on 1000 starts
    // at origin - 100.
    if (screen < window) return origin + (screen - window) / 2;
    if (position < origin) return origin;
    if (position + window > origin + screen) return origin + screen - window;
    return position;
}

Rect fit_canvas(int width, int height) {
    if (width <= 0 || height <= 0) return Rect{0, 0, 0, 0};
    // The axis that runs out first sets the scale.
    int w = width, h = height;
    // Compares the two aspect ratios by cross-multiplying, which avoids rounding; 64 bits keep the
    // products from overflowing.
    if (int64_t(width) * kCanvasHeight <= int64_t(height) * kCanvasWidth)
        h = int(int64_t(width) * kCanvasHeight / kCanvasWidth);
    else
        w = int(int64_t(height) * kCanvasWidth / kCanvasHeight);
    return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

// A scale out of range becomes 1 rather than the nearest limit.
int valid_scale(int scale) { return scale >= kScaleFit && scale <= kMaxScale ? scale : 1; }

PictureSize base_picture(int content_w, int content_h, int shown_w, int shown_h, double pixel_aspect,
                         bool monitor_shape) {
    const PictureSize content{std::max(content_w, 0), std::max(content_h, 0)};
    // Written as !(pixel_aspect > 0) so that NaN is turned away too.
    if (!monitor_shape || content.w == 0 || content.h == 0 || shown_w <= 0 || shown_h <= 0 || !(pixel_aspect > 0))
        return content;
    const double shape = double(shown_w) * pixel_aspect / double(shown_h);
    // One axis grows, so the picture never loses a row or a column it had.
    if (double(content.w) < double(content.h) * shape) return {int(std::lround(content.h * shape)), content.h};
    return {content.w, int(std::lround(content.w / shape))};
}

Rect place_picture(int area_w, int area_h, PictureSize base, int scale) {
    if (area_w <= 0 || area_h <= 0 || base.w <= 0 || base.h <= 0) return Rect{0, 0, 0, 0};
    int w = 0, h = 0;
    // For a 640x480 base in 1500x1100 at scale 3, 1920 is too wide, so 2 is taken: 1280x960 at
    // (110, 70). A scale below 1 skips the loop and goes straight to fitting.
    scale = valid_scale(scale);
    // The largest whole multiple up to `scale` that fits.
    for (int n = scale; n >= 1 && w == 0; --n) {
        if (int64_t(base.w) * n <= area_w && int64_t(base.h) * n <= area_h) {
            w = base.w * n;
            h = base.h * n;
        }
    }
    if (w == 0) {
        // Fitted: the axis that runs out first sets the size.
        if (int64_t(area_w) * base.h <= int64_t(area_h) * base.w) {
            w = area_w;
            h = std::max(1, int(std::lround(double(area_w) * base.h / base.w)));
        } else {
            h = area_h;
            w = std::max(1, int(std::lround(double(area_h) * base.w / base.h)));
        }
    }
    return Rect{(area_w - w) / 2, (area_h - h) / 2, w, h};
}

}  // namespace mivoda
