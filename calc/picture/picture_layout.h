#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// Where everything of a picture stands, decided from the grid's shape, the number of maps and
// the picture's long side alone, before any cell is read: one map with a caption of two lines
// above it, or a page of small maps in rows, each under its month's name, below a caption of one
// line; the colour bar stands right of the maps, as tall as they are. The maps keep the grid's
// proportions and are as large as the long side allows.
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
    double tickLabelX = 0.0;  // where the tick labels start
};

// The smallest and largest long side a picture may have, in pixels.
inline constexpr int kSmallestPictureSide = 200;
inline constexpr int kLargestPictureSide = 20000;
inline constexpr int kDefaultPictureSide = 1600;

// Throws std::invalid_argument for an empty grid, no maps, or a long side out of range.
PictureLayout LayOutPicture(std::uint64_t columns, std::uint64_t rows, std::size_t maps,
                            int longSide);

// The pixels a map's cells are reduced to: its place's, or the grid's own where the grid has
// fewer cells (each cell then covers several pixels of the place).
int MapPixels(int placePixels, std::uint64_t cells);

}  // namespace zorvale
