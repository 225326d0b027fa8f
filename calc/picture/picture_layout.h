#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// What a picture makes room for besides its maps, caption and colour bar.
struct PictureRoom {
    // The coordinates along the frames: the characters of the widest label of the left edge,
    // for the room left of the maps; 0 for no coordinates.
    int downLabelCharacters = 0;
    bool footer = false;  // a line under everything (the model and the lapse table)
};

// Where everything of a picture stands, decided from the grid's shape, the number of maps, the
// picture's long side and what else it makes room for alone, before any cell is read: one map
// with a caption of two lines above it, or a page of small maps in rows, each under its month's
// name, below a caption of one line; the colour bar stands right of the maps, as tall as they
// are, under its unit. The maps keep the grid's proportions and are as large as the long side
// allows. With coordinates, the maps of the first column have their labels on the left and each
// map with none below it has its labels underneath.
struct PictureLayout {
    int width = 0;
    int height = 0;
    double textSize = 0.0;               // the em of the captions and labels, in pixels
    double titleSize = 0.0;              // the em of the first caption line
    int margin = 0;                      // the blank around and between things
    double titleBaseline = 0;            // the first caption line
    double secondBaseline = 0;           // the second caption line of a single map
    std::vector<PixelRect> maps;         // in the order of the months
    std::vector<double> labelBaselines;  // a page's month names, centred over their maps
    PixelRect bar;                       // the colour bar
    int tickLength = 0;
    int tickThickness = 0;
    double tickLabelX = 0.0;      // where the tick labels start
    double unitBaseline = 0.0;    // the unit's line, above the bar; it starts at bar.x
    double footerBaseline = 0.0;  // with a footer
    std::size_t across = 1;       // maps in a row of the page
};

// The smallest and largest long side a picture may have, in pixels.
inline constexpr int kSmallestPictureSide = 200;
inline constexpr int kLargestPictureSide = 20000;
inline constexpr int kDefaultPictureSide = 1600;

// Throws std::invalid_argument for an empty grid, no maps, or a long side out of range.
PictureLayout LayOutPicture(std::uint64_t columns, std::uint64_t rows, std::size_t maps,
                            int longSide, const PictureRoom& room = {});

// The width of a label of `characters` characters of an em of `em` pixels, about.
inline double LabelWidth(std::size_t characters, double em) {
    return static_cast<double>(characters) * 0.6 * em;
}

// The em at which a line of `text` (UTF-8) fits across `width` pixels: `em`, or smaller for a
// line too long for it, so that a long caption is shrunk rather than cut off at the picture's
// edge. Bold letters are taken to be wider.
double FittedTextSize(std::string_view text, double em, bool bold, double width);

// The pixels a map's cells are reduced to: its place's, or the grid's own where the grid has
// fewer cells (each cell then covers several pixels of the place).
int MapPixels(int placePixels, std::uint64_t cells);

}  // namespace zorvale
