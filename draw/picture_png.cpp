/*
 * Draws a picture's items in their order onto a Cairo surface in memory, then writes that surface
 * as an RGBA PNG file. Cairo keeps colours premultiplied by alpha and PNG keeps them straight, so
 * SurfaceOf converts maps on the way in and StraightRgba converts the result on the way out. The
 * file is opened only after all drawing has succeeded, so a drawing failure leaves an existing
 * file as it was. Failures of Cairo, libpng and the C library each end as one line in the caller's
 * error text.
 */
#include "draw/picture_png.h"

#include <cairo.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zorvale {
namespace {

// Cairo's create functions return an object in an error state rather than null, and that object
// too is released here. Destroying drops one reference; Cairo may hold others.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

double Unit(std::uint8_t byte) {
    return byte / 255.0;
}

void SetColour(cairo_t* cr, const Rgba& colour) {
    cairo_set_source_rgba(cr, Unit(colour.red), Unit(colour.green), Unit(colour.blue),
                          Unit(colour.alpha));
}

void AddRectangle(cairo_t* cr, const PixelRect& place) {
    cairo_rectangle(cr, place.x, place.y, place.width, place.height);
}

// Cairo's pixels are 32-bit words, alpha in the top byte, colours premultiplied by it.
Surface SurfaceOf(const RgbaImage& image) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
    // A failed surface is returned as it is: used as a source, it puts the context into an error
    // state, which WritePicturePng finds at the end.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y) {
        // The stride counts bytes and may exceed four per pixel, so rows are found by it, not by
        // the width.
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const Rgba c = image.At(x, y);
            // A map's pixels are opaque or transparent; only other alphas need the sums.
            auto premultiplied = [&](std::uint8_t v) -> std::uint32_t {
                // Adding 127 rounds to the nearest: 200 at alpha 128 gives 25727 / 255 = 100.
                return c.alpha == 255 ? v : (v * c.alpha + 127) / 255;
            };
            row[x] = (std::uint32_t{c.alpha} << 24) | (premultiplied(c.red) << 16) |
                     (premultiplied(c.green) << 8) | premultiplied(c.blue);
        }
    }
    // Cairo must be told that its pixels were changed directly, or it may go on using what it knew
    // before.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Called by std::visit with one overload for each kind of item; a new kind without an overload
// does not compile. It only borrows the context and the picture, so both must outlive it.
struct Painter {
    cairo_t* cr;
    const Picture& picture;

    void operator()(const FillItem& fill) const {
        SetColour(cr, fill.colour);
        AddRectangle(cr, fill.place);
        cairo_fill(cr);
    }

    void operator()(const ImageItem& item) const {
        const RgbaImage& image = picture.maps.at(item.map);
        // An empty map draws nothing, and would make the scale below divide by zero.
        if (image.width < 1 || image.height < 1) return;
        const Surface map = SurfaceOf(image);
        cairo_save(cr);
        AddRectangle(cr, item.place);
        // The clip keeps the paint within the item's place: the padded source has no end, and
        // would otherwise replace the whole picture.
        cairo_clip(cr);
        // Moved before scaling, so that the offset counts picture pixels. A map 100 cells wide in
        // a place of 300 pixels is then scaled by 3.
        cairo_translate(cr, item.place.x, item.place.y);
        cairo_scale(cr, double(item.place.width) / image.width,
                    double(item.place.height) / image.height);
        cairo_set_source_surface(cr, map.get(), 0, 0);
        // Nearest keeps each cell's own colour instead of blending neighbours, and padding keeps
        // the map's edges from fading into transparency. Both belong to the source pattern, so
        // they are set after it.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // The map replaces what is under it, so that a cell without data is a hole.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        // Undoes the clip, the scale and the operator, which would otherwise apply to the items
        // that follow.
        cairo_restore(cr);
    }

    void operator()(const GradientItem& bar) const {
        const PixelRect& p = bar.place;
        // Runs from the bottom edge to the top, so the first colour is at the bottom.
        const Pattern gradient(cairo_pattern_create_linear(0, p.y + p.height, 0, p.y));
        // The bar must have at least one colour. Three colours stand at 0, 0.5 and 1; a single one
        // stands at 0, which avoids dividing by zero.
        const std::size_t last = bar.colours.size() - 1;
        for (std::size_t i = 0; i <= last; ++i) {
            const Rgba& c = bar.colours[i];
            cairo_pattern_add_color_stop_rgba(gradient.get(), last == 0 ? 0.0 : double(i) / last,
                                              Unit(c.red), Unit(c.green), Unit(c.blue),
                                              Unit(c.alpha));
        }
        cairo_set_source(cr, gradient.get());
        AddRectangle(cr, p);
        cairo_fill(cr);
    }

    void operator()(const TextItem& text) const {
        cairo_select_font_face(cr, picture.fontFamily.c_str(), CAIRO_FONT_SLANT_NORMAL,
                               text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, text.size);
        // Text is placed by its advance, not by the extent of its ink. With an advance of 40 and x
        // at 100, centred text starts at 80 and right-aligned text at 60.
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.text.c_str(), &extents);
        double x = text.x;
        if (text.anchor == TextAnchor::Centre) x -= extents.x_advance / 2.0;
        if (text.anchor == TextAnchor::Right) x -= extents.x_advance;
        SetColour(cr, text.colour);
        cairo_move_to(cr, x, text.baseline);
        cairo_show_text(cr, text.text.c_str());
    }
};

// The drawn pixels in straight colours, four bytes a pixel in the order of Rgba, row by row.
std::vector<png_byte> StraightRgba(cairo_surface_t* surface) {
    // Finishes any drawing still pending before the pixels are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Widened before multiplying: 30000 by 30000 pixels need 3.6 billion bytes, more than an int
    // holds.
    std::vector<png_byte> rgba(static_cast<std::size_t>(width) * height * 4);
    png_byte* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = row[x];
            const std::uint32_t alpha = word >> 24;
            // Divides the alpha out again, rounding to the nearest. What premultiplying rounded
            // away stays lost: 200 at alpha 128 was stored as 100 and comes back as 199. A fully
            // transparent pixel has no colour to recover and becomes 0.
            auto straight = [&](int shift) -> png_byte {
                const std::uint32_t v = (word >> shift) & 0xFF;
                if (alpha == 255) return static_cast<png_byte>(v);
                return alpha == 0 ? 0 : static_cast<png_byte>((v * 255 + alpha / 2) / alpha);
            };
            *out++ = straight(16);
            *out++ = straight(8);
            *out++ = straight(0);
            *out++ = static_cast<png_byte>(alpha);
        }
    }
    return rgba;
}

// libpng's failures, kept for the message rather than printed.
struct PngFailure {
    char text[128] = "";
};

// libpng requires that its error handler does not return; the jump lands at the setjmp in
// EncodePng. A longer message is cut to fit.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof failure->text, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes the rows into `file`. libpng reports a failure by a long jump back here, so nothing
// in this frame has a destructor. zlib's fastest level: its default level takes several times
// as long as the whole pass over a large grid, for a file only a third smaller.
bool EncodePng(std::FILE* file, const png_byte* rgba, int width, int height, PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng failure comes back to this test as a non-zero setjmp. Both pointers are set
    // before it and unchanged until the writing is done, so they can still be released here.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    // Stores each byte as its difference from the one above, so that rows repeating the row above
    // become zeros, which compress well even at the fastest level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgba + static_cast<std::size_t>(y) * width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the surface as a PNG file at `path`; false with `error` saying why.
bool WritePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
    const std::vector<png_byte> rgba = StraightRgba(surface);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot write the picture (" + std::strerror(errno) + ")";
        return false;
    }
    PngFailure failure;
    // Cleared so that a value found afterwards comes from the writing, and saved right after it,
    // before other calls can change it.
    errno = 0;
    bool written = EncodePng(file, rgba.data(), cairo_image_surface_get_width(surface),
                             cairo_image_surface_get_height(surface), failure);
    int why = errno;
    // Flushed here because buffered bytes may meet a full disk only now.
    written = written && std::fflush(file) == 0 && std::ferror(file) == 0;
    if (!written && why == 0) why = errno;
    // The file is closed in any case, but a failure to close gives the reason only when nothing
    // failed before it.
    if (std::fclose(file) != 0 && written) {
        written = false;
        why = errno;
    }
    if (written) return true;
    // The system's reason comes first, as it is the more exact; then libpng's message, then a
    // fixed text.
    error = path + ": cannot write the picture (" +
            (why != 0               ? std::strerror(why)
             : failure.text[0] != 0 ? failure.text
                                    : "libpng failed") +
            ")";
    return false;
}

}  // namespace

bool WritePicturePng(const Picture& picture, const std::string& path, std::string& error) {
    const Surface surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        const Context cr(cairo_create(surface.get()));
        // A Cairo context keeps its first error and ignores drawing after it, so one check after
        // the last item covers them all.
        for (const DrawItem& item : picture.items) std::visit(Painter{cr.get(), picture}, item);
        status = cairo_status(cr.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot write the picture (" + cairo_status_to_string(status) + ")";
        return false;
    }
    return WritePng(surface.get(), path, error);
}

}  // namespace zorvale
