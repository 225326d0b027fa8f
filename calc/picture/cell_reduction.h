#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// One month's grid reduced to a map of `width` x `height` pixels as its cells arrive in reading
// order: each cell falls in the pixel that covers it, and a pixel is the mean of the cells with
// a temperature that fell in it. Every row and every column counts; none is skipped. Holds a
// sum and a count per pixel, whatever the size of the grid.
class CellReduction {
  public:
    CellReduction(std::uint64_t columns, std::uint64_t rows, int width, int height, float noData);

    // The next `count` cells in reading order. A cell equal to the no-data value, or not a
    // finite number, has no temperature. Cells beyond the last of the grid are a mistake of the
    // caller and throw std::logic_error.
    void Add(const float* cells, std::size_t count);

    bool hasData() const { return cellsWithData_ > 0; }
    // The lowest and highest temperatures added; only when hasData().
    float lowest() const { return lowest_; }
    float highest() const { return highest_; }
    std::uint64_t cellsAdded() const { return position_; }

    // The mean temperature of each pixel in colours of `scale`; a pixel with no cell of data is
    // transparent.
    RgbaImage Image(const PictureScale& scale) const;

  private:
    std::uint64_t columns_, rows_;
    int width_, height_;
    float noData_;
    std::vector<double> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> pixelOfColumn_;  // the map column of each grid column
    std::uint64_t position_ = 0;
    std::uint64_t cellsWithData_ = 0;
    // Meaningful once a cell with data was added.
    float lowest_ = std::numeric_limits<float>::infinity();
    float highest_ = -std::numeric_limits<float>::infinity();
};

}  // namespace zorvale
