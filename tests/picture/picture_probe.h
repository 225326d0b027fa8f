#pragma once

// Reading a finished picture as a test needs it: its texts, and grids made cell by cell.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "calc/picture/picture.h"
#include "calc/picture/picture_builder.h"

namespace zorvale {

// How a test's failure shows a colour.
inline void PrintTo(const Rgba& c, std::ostream* out) {
    *out << "rgba(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ","
         << int(c.alpha) << ")";
}

}  // namespace zorvale

namespace zorvale::testing {

inline std::vector<std::string> Texts(const Picture& picture) {
    std::vector<std::string> texts;
    for (const DrawItem& item : picture.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) texts.push_back(text->text);
    }
    return texts;
}

inline bool HasGradient(const Picture& picture) {
    for (const DrawItem& item : picture.items) {
        if (std::holds_alternative<GradientItem>(item)) return true;
    }
    return false;
}

// The colour a cell of a grid of `columns` x `rows` takes: the middle pixel of its part of the
// map, whether the map reduces the grid or the cell covers several pixels.
inline Rgba CellColour(const Picture& picture, std::size_t map, int columns, int rows, int column,
                       int row) {
    const RgbaImage& image = picture.maps.at(map);
    return image.At((2 * column + 1) * image.width / (2 * columns),
                    (2 * row + 1) * image.height / (2 * rows));
}

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A grid of `columns` x `rows` cells whose values `cell(row, column)` gives, in reading order.
inline std::vector<float> Grid(int columns, int rows, const std::function<float(int, int)>& cell) {
    std::vector<float> cells;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) cells.push_back(cell(row, column));
    }
    return cells;
}

inline PictureCaption Caption(std::vector<int> months, double temperature = 15.0,
                              double elevation = 1200.0) {
    PictureCaption caption;
    caption.stationTemperatures.assign(months.size(), temperature);
    caption.months = std::move(months);
    caption.stationElevation = elevation;
    return caption;
}

// The picture of one month of cells, added in runs of `run` cells.
inline Picture OneMonth(int columns, int rows, const std::vector<float>& cells, int longSide = 400,
                        float noData = -9999.0F, std::size_t run = 0) {
    PictureBuilder builder(columns, rows, longSide, Caption({7}), noData);
    if (run == 0) run = cells.size();
    for (std::size_t at = 0; at < cells.size(); at += run) {
        builder.Add(0, cells.data() + at, std::min(run, cells.size() - at));
    }
    return builder.Finish();
}

}  // namespace zorvale::testing
