#include "frontend/common/window_layout.h"

#include <algorithm>

namespace mivoda {

int keep_on_screen(int position, int window, int origin, int screen) {
    if (screen < window) return origin + (screen - window) / 2;
    if (position < origin) return origin;
    if (position + window > origin + screen) return origin + screen - window;
    return position;
}

Rect fit_canvas(int width, int height) {
    if (width <= 0 || height <= 0) return Rect{0, 0, 0, 0};
    // The axis that runs out first sets the scale.
    int w = width, h = height;
    if (int64_t(width) * kCanvasHeight <= int64_t(height) * kCanvasWidth)
        h = int(int64_t(width) * kCanvasHeight / kCanvasWidth);
    else
        w = int(int64_t(height) * kCanvasWidth / kCanvasHeight);
    return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

Rect canvas_picture_rect(int content_w, int content_h) {
    const int w = std::clamp(content_w, 0, kCanvasWidth);
    const int h = std::clamp(content_h, 0, kCanvasHeight);
    return Rect{(kCanvasWidth - w) / 2, (kCanvasHeight - h) / 2, w, h};
}

}  // namespace mivoda
