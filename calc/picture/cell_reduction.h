#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// A run of one month's cells reduced on its own, on whichever thread swept them, for the map to
// take in reading order (CellReduction::Take): the sums and counts of the map rows the cells
// fall in, and their range.
class MapPart {
  public:
    std::uint64_t firstCell() const { return first_; }
    std::uint64_t cellsAdded() const { return added_; }

  private:
    friend class CellReduction;
    std::uint64_t first_ = 0;    // the grid's index of the part's first cell
    std::uint64_t cells_ = 0;    // the cells it is for
    std::uint64_t added_ = 0;    // ... and those added so far
    std::size_t firstLine_ = 0;  // the map row of its first cell
    std::vector<double> sums_;   // from map row firstLine_ on
    std::vector<std::uint32_t> counts_;
    std::uint64_t withData_ = 0;
    float lowest_ = std::numeric_limits<float>::infinity();
    float highest_ = -std::numeric_limits<float>::infinity();
};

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

    // The same in parts made side by side: Begin readies `part` for the `cells` cells from the
    // grid's cell `firstCell` on, AddTo and AddLinesTo add them (from any thread, any number of
    // parts at once), and Take adds a part to the map, each part after the one before it in
    // reading order (else std::logic_error, as for cells beyond the grid).
    void Begin(MapPart& part, std::uint64_t firstCell, std::uint64_t cells) const;
    void AddTo(MapPart& part, const float* cells, std::size_t count) const;
    // The cells of grid lines as a temperature grid holds them, one line a cell ending in CR LF:
    // a number, or `noDataLine` (its CR LF included) for a cell without a temperature.
    void AddLinesTo(MapPart& part, const char* text, std::size_t size,
                    std::string_view noDataLine) const;
    // The cells as their temperatures in whole hundredths: `noDataCell` for a cell without
    // one, `otherCell` for one whose value is the next of `others` (which moves on past them).
    void AddHundredthsTo(MapPart& part, const std::int16_t* hundredths, std::size_t count,
                         std::int16_t noDataCell, std::int16_t otherCell,
                         const float*& others) const;
    void Take(const MapPart& part);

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
    std::vector<std::uint64_t> spanEnd_;        // the column after each map column's last
    std::uint64_t position_ = 0;
    std::uint64_t cellsWithData_ = 0;
    // Meaningful once a cell with data was added.
    float lowest_ = std::numeric_limits<float>::infinity();
    float highest_ = -std::numeric_limits<float>::infinity();
};

}  // namespace zorvale
