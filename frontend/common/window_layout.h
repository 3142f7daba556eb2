// Geometry of the main window, free of any toolkit: where a window of a given size
// may stand on the screen, and how the 800 x 600 full-screen canvas and the picture
// in it are laid out on a screen of any size.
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

// Where the content (window_content_w x window_content_h) sits in the canvas: centred.
Rect canvas_picture_rect(int content_w, int content_h);

}  // namespace mivoda
