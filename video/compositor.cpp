#include "video/compositor.h"

#include "core/machine.h"

namespace mivoda {

void Compositor::render_line(int32_t output_line) {}

}  // namespace mivoda
