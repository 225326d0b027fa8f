/*
 * Loads a PNG into a cairo image surface that the object owns and answers size and colour queries
 * from it; a failed load still gives a surface, in an error state, so ok() has to hold before
 * width(), height() or At() mean anything.
 */
#pragma once

// A PNG file read back with cairo, pixel by pixel, in straight (not premultiplied) colours.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "calc/picture/picture.h"

namespace zorvale::testing {

class PngPixels {
  public:
    explicit PngPixels(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}

    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }

    Rgba At(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const std::uint32_t word = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        const std::uint8_t alpha = word >> 24;
        auto straight = [&](int shift) -> std::uint8_t {
            const std::uint32_t v = (word >> shift) & 0xFF;
            // Undoes the premultiplication, rounding to nearest: 64 stored at alpha 128 gives (64
            // * 255 + 64) / 128 = 128. Alpha 0 is split off because it would divide by zero.
            return alpha == 0 ? 0 : static_cast<std::uint8_t>((v * 255 + alpha / 2) / alpha);
        };
        return {straight(16), straight(8), straight(0), alpha};
    }

  private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

}  // namespace zorvale::testing
