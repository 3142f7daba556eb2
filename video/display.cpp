#include "video/display.h"

#include "core/machine.h"

namespace mivoda {

void Display::relayout_display() {}

void Display::present() { ++presented_frames; }

void Display::clear_startup_picture() {}

}  // namespace mivoda
