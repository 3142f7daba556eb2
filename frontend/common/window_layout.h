// Geometry of the main window, free of any toolkit: where a window of a given size
// may stand on the screen, the picture's size and shape and where it goes in the
// window or on the screen, and the 800 x 600 full-screen canvas the floppy band is
// drawn on.
#pragma once

#include "core/host.h"

namespace mivoda {

// The full-screen canvas, whatever the real screen: the picture centred in it and
// the floppy status band along its bottom.
inline constexpr int kCanvasWidth = 800;
inline constexpr int kCanvasHeight = 600;
inline constexpr int kBandTop = 556;

// One axis of a window's placement: a window larger than the screen is centred
// (its position goes negative); otherwise it is pulled back inside the screen.
// `origin` is where the usable screen area starts on this axis.
int keep_on_screen(int position, int window, int origin, int screen);

// The canvas scaled to a screen of `width` x `height` with its 4:3 shape kept,
// centred; black bars fill the rest.
Rect fit_canvas(int width, int height);

// A picture's size in window pixels.
struct PictureSize {
    int w = 0;
    int h = 0;
    bool operator==(const PictureSize&) const = default;
};

// WinScale: 1 to kMaxScale times the picture's size, or kScaleFit, as large as the
// window (or the screen) lets it be. Anything else counts as 1.
inline constexpr int kScaleFit = 0;
inline constexpr int kMaxScale = 4;
int valid_scale(int scale);

// The picture at 1x: the content size the stretch mode gives (`content_w` x
// `content_h`). With `monitor_shape` it grows along one axis until it has the shape
// the shown part of the screen (`shown_w` x `shown_h` emulated pixels, each
// `pixel_aspect` as wide as high) has on the machine's monitor; otherwise it is
// the content size as it stands.
PictureSize base_picture(int content_w, int content_h, int shown_w, int shown_h, double pixel_aspect,
                         bool monitor_shape);

// Where a picture of `base` goes in an area of `area_w` x `area_h`, centred: at
// `scale` times its size where that fits, else at the largest whole multiple that
// fits, else shrunk with its shape kept until it fits; with kScaleFit as large as
// fits with its shape kept.
Rect place_picture(int area_w, int area_h, PictureSize base, int scale);

}  // namespace mivoda
