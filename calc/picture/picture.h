#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zorvale {

// A colour with straight (not premultiplied) alpha.
struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A picture of pixels, row by row from the top, four bytes a pixel in the order of Rgba.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    Rgba At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
};

// A place in the picture, in its pixels from the top left corner.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The temperatures the colours stand for, shared by every map of the picture.
struct PictureScale {
    bool hasData = false;       // some cell of some month holds a temperature
    double lowest = 0.0;        // the lowest cell: the low end of the ramp
    double highest = 0.0;       // the highest cell: the high end (equal to lowest for one value)
    std::vector<double> ticks;  // round values from lowest to highest, ascending
    std::vector<std::string> tickLabels;  // each tick as the colour bar writes it
};

// What the renderers draw, in the order given, each over what is there already.

// A rectangle filled with one colour.
struct FillItem {
    PixelRect place;
    Rgba colour;
};

// One of the picture's maps, drawn over `place` (which has the map's size, one pixel for one, in a
// picture a run made; see PictureForSide) without smoothing, replacing what is under it,
// transparency included: a no-data cell leaves a hole in the picture.
struct ImageItem {
    PixelRect place;
    std::size_t map = 0;  // index into Picture::maps
};

// The colour bar: the ramp's colours evenly from the bottom (low) to the top (high) of `place`,
// blended linearly between neighbours.
struct GradientItem {
    PixelRect place;
    std::vector<Rgba> colours;  // low end first; at least two
};

enum class TextAnchor { Left, Centre, Right };

// One line of text in the picture's font; `x` is where the anchor lies, `baseline` the height of
// the line's baseline, `size` the font's em in pixels.
struct TextItem {
    std::string text;  // UTF-8
    double x = 0.0;
    double baseline = 0.0;
    double size = 0.0;
    TextAnchor anchor = TextAnchor::Left;
    bool bold = false;
    Rgba colour;
};

using DrawItem = std::variant<FillItem, ImageItem, GradientItem, TextItem>;

// A station marked on every map, at its place in the grid's coordinate system.
struct StationMark {
    std::string name;  // UTF-8
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const StationMark&, const StationMark&) = default;
};

// What the picture says besides the colours of its cells: the months, where the temperatures
// come from and how they were made, their unit, and where the grid lies.
struct PictureCaption {
    std::vector<int> months;                  // 1 to 12, in the order asked: one map each
    std::vector<double> stationTemperatures;  // the anchor station's, one per month, in order
    double stationElevation = 0.0;
    // Several stations: the file they come from (the anchor station is then none, and
    // stationTemperatures empty).
    std::string stationsFile;
    std::vector<StationMark> stations;  // those on the grid
    // The model ("banded") and the lapse table ("built-in", a file, "fitted from FILE") the
    // footer names; no footer when the model is empty.
    std::string model;
    std::string lapseTable;
    std::string unit = "\u00B0C";  // the legend's, UTF-8
    // The grid's place, GDAL's six numbers, for the coordinates along the frame and the
    // stations; none: neither. `geographic`: they are degrees of longitude and latitude.
    std::optional<std::array<double, 6>> geoTransform;
    bool geographic = false;
};

// A finished picture of one map or of a page of small maps, described for any renderer: its
// size, the maps as pixels, the shared scale, and the items to draw on a transparent canvas.
struct Picture {
    int width = 0;
    int height = 0;
    std::string fontFamily;
    std::vector<RgbaImage> maps;       // one per month, in the order asked
    std::vector<PixelRect> mapPlaces;  // where each map stands in the picture
    PictureScale scale;
    std::vector<DrawItem> items;
    // What it was made of, to lay it out again at another size.
    std::uint64_t columns = 0, rows = 0;
    PictureCaption caption;
};

}  // namespace zorvale
