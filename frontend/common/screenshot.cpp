/*
 * Converts 16-bit pixels to 8-bit RGB one row at a time and hands each row to libpng. write_png
 * owns the file and the libpng structures, and each of its exits after the file is opened closes
 * and frees them.
 */
#include "frontend/common/screenshot.h"

#include <bit>
#include <cstdio>
#include <png.h>
#include <vector>

namespace mivoda {

namespace {

// Scales by max with rounding, so a full channel gives exactly 255. For mask 0xF800 the shift is
// 11 and max is 31; a value of 16 gives (4080 + 15) / 31 = 132. The mask's bits must be adjacent.
uint8_t channel(uint16_t pixel, uint16_t mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    uint32_t v = (pixel & mask) >> shift;
    uint32_t max = (1u << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

}  // namespace

void host_pixel_to_rgb(uint16_t pixel, const PixelFormat& format, uint8_t rgb[3]) {
    rgb[0] = channel(pixel, format.red_mask);
    rgb[1] = channel(pixel, format.green_mask);
    rgb[2] = channel(pixel, format.blue_mask);
}

bool write_png(const std::filesystem::path& path, const uint16_t* pixels, int stride, int width, int height,
               const PixelFormat& format) {
    // Checked before fopen, which would empty a file already at that path.
    if (width <= 0 || height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // Built before setjmp, so the error path returns through its destructor and the row is freed.
    std::vector<uint8_t> row(size_t(width) * 3);
    // libpng reports errors by longjmp; nothing here owns resources across it but f.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) host_pixel_to_rgb(src[x], format, &row[size_t(x) * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0;
}

}  // namespace mivoda
