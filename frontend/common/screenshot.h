// Writing a 16-bit host picture as an 8-bit RGB PNG.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/host.h"

namespace mivoda {

// `pixels` holds `height` rows of `stride` pixels in `format`; the `width` x `height`
// picture from its top-left corner is written. False when the file cannot be written.
bool write_png(const std::filesystem::path& path, const uint16_t* pixels, int stride, int width, int height,
               const PixelFormat& format);

// One host pixel as 8-bit R, G, B (each channel widened to the full 0-255 range).
void host_pixel_to_rgb(uint16_t pixel, const PixelFormat& format, uint8_t rgb[3]);

}  // namespace mivoda
