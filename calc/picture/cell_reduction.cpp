#include "calc/picture/cell_reduction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "calc/picture/colour_ramp.h"
#include "calc/picture/picture_scale.h"

namespace zorvale {
namespace {

// Where a run of cells is summed: the sums and counts of the map rows from `firstLine` on.
struct Sums {
    double* sums;
    std::uint32_t* counts;
    std::size_t firstLine;
    std::uint64_t withData = 0;
    float lowest;
    float highest;
};

// The temperature a line of a temperature grid holds, as the float the grid's value is: the
// common form of a whole number of hundredths first (a sign or a blank, digits, a point and one
// or two more, a blank), read as the float nearest to them as the grid's values are, any other
// number by its text. `end` is at the line's CR.
float LineValue(const char* p, const char* end) {
    const char* q = p + 1;
    std::uint32_t whole = 0;
    int digits = 0;
    while (q != end && *q >= '0' && *q <= '9' && digits < 8) {
        whole = whole * 10 + static_cast<std::uint32_t>(*q++ - '0');
        ++digits;
    }
    std::uint32_t hundredths = whole * 100;
    bool fraction = false;  // a number below one is written from its point: ".25"
    if (q != end && *q == '.') {
        ++q;
        fraction = q != end && *q >= '0' && *q <= '9';
        if (q != end && *q >= '0' && *q <= '9') hundredths += 10U * (*q++ - '0');
        if (q != end && *q >= '0' && *q <= '9') hundredths += *q++ - '0';
    }
    if ((digits != 0 || fraction) && (*p == ' ' || *p == '-') && q + 1 == end && *q == ' ') {
        const double value = *p == '-' ? -double(hundredths) : double(hundredths);
        return static_cast<float>(value / 100.0);
    }
    while (p != end && *p == ' ') ++p;
    while (end != p && end[-1] == ' ') --end;
    float value = std::numeric_limits<float>::quiet_NaN();
    const auto read = std::from_chars(p, end, value);
    return read.ec == std::errc() && read.ptr == end ? value
                                                     : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

CellReduction::CellReduction(std::uint64_t columns, std::uint64_t rows, int width, int height,
                             float noData)
    : columns_(columns),
      rows_(rows),
      width_(width),
      height_(height),
      noData_(noData),
      sums_(static_cast<std::size_t>(width) * height, 0.0),
      counts_(static_cast<std::size_t>(width) * height, 0) {
    if (columns == 0 || rows == 0 || width < 1 || height < 1 ||
        static_cast<std::uint64_t>(width) > columns || static_cast<std::uint64_t>(height) > rows) {
        throw std::invalid_argument("a map has at least one pixel and no more than cells");
    }
    // Column c falls in pixel floor(c * width / columns).
    pixelOfColumn_.resize(static_cast<std::size_t>(columns));
    for (std::uint64_t column = 0; column < columns; ++column) {
        pixelOfColumn_[static_cast<std::size_t>(column)] =
            static_cast<std::uint32_t>(column * static_cast<std::uint64_t>(width) / columns);
    }
}

namespace {

// Adds `count` cells from the grid's cell `position` on to `to`.
void Reduce(std::uint64_t columns, std::uint64_t rows, int width, int height, float noData,
            const std::uint32_t* pixelOfColumn, std::uint64_t position, const float* cells,
            std::size_t count, Sums& to) {
    float lowest = to.lowest;
    float highest = to.highest;
    std::uint64_t withData = 0;
    while (count > 0) {
        const std::uint64_t row = position / columns;
        const std::uint64_t column = position % columns;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, columns - column));
        const std::size_t line =
            (static_cast<std::size_t>(row * static_cast<std::uint64_t>(height) / rows) -
             to.firstLine) *
            static_cast<std::size_t>(width);
        double* sums = to.sums + line;
        std::uint32_t* counts = to.counts + line;
        const std::uint32_t* pixelOf = pixelOfColumn + column;
        for (std::size_t i = 0; i < run; ++i) {
            const float value = cells[i];
            if (value == noData || !std::isfinite(value)) continue;
            const std::uint32_t pixel = pixelOf[i];
            sums[pixel] += value;
            ++counts[pixel];
            ++withData;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        cells += run;
        count -= run;
        position += run;
    }
    to.lowest = lowest;
    to.highest = highest;
    to.withData += withData;
}

}  // namespace

void CellReduction::Add(const float* cells, std::size_t count) {
    if (count > columns_ * rows_ - position_) {
        throw std::logic_error("more cells than the grid holds");
    }
    Sums sums{sums_.data(), counts_.data(), 0, 0, lowest_, highest_};
    Reduce(columns_, rows_, width_, height_, noData_, pixelOfColumn_.data(), position_, cells,
           count, sums);
    position_ += count;
    lowest_ = sums.lowest;
    highest_ = sums.highest;
    cellsWithData_ += sums.withData;
}

void CellReduction::Begin(MapPart& part, std::uint64_t firstCell, std::uint64_t cells) const {
    if (firstCell > columns_ * rows_ || cells > columns_ * rows_ - firstCell) {
        throw std::logic_error("more cells than the grid holds");
    }
    part.first_ = firstCell;
    part.cells_ = cells;
    part.added_ = 0;
    part.withData_ = 0;
    part.lowest_ = std::numeric_limits<float>::infinity();
    part.highest_ = -std::numeric_limits<float>::infinity();
    const auto lineOf = [&](std::uint64_t cell) {
        return static_cast<std::size_t>(cell / columns_ * static_cast<std::uint64_t>(height_) /
                                        rows_);
    };
    part.firstLine_ = lineOf(firstCell);
    const std::size_t lines = cells == 0 ? 0 : lineOf(firstCell + cells - 1) - part.firstLine_ + 1;
    part.sums_.assign(lines * static_cast<std::size_t>(width_), 0.0);
    part.counts_.assign(lines * static_cast<std::size_t>(width_), 0);
}

void CellReduction::AddTo(MapPart& part, const float* cells, std::size_t count) const {
    if (count > part.cells_ - part.added_) throw std::logic_error("more cells than the part holds");
    Sums sums{part.sums_.data(), part.counts_.data(), part.firstLine_, 0,
              part.lowest_,      part.highest_};
    Reduce(columns_, rows_, width_, height_, noData_, pixelOfColumn_.data(),
           part.first_ + part.added_, cells, count, sums);
    part.added_ += count;
    part.lowest_ = sums.lowest;
    part.highest_ = sums.highest;
    part.withData_ += sums.withData;
}

void CellReduction::AddLinesTo(MapPart& part, const char* text, std::size_t size,
                               std::string_view noDataLine) const {
    // The lines are read into values a few thousand at a time, then added as values.
    constexpr std::size_t kChunk = 4096;
    float values[kChunk];
    std::size_t held = 0;
    const char* p = text;
    const char* const end = text + size;
    while (p != end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\r', end - p));
        if (lineEnd == nullptr) throw std::logic_error("a grid line without its end");
        if (static_cast<std::size_t>(end - p) >= noDataLine.size() &&
            std::memcmp(p, noDataLine.data(), noDataLine.size()) == 0) {
            values[held++] = std::numeric_limits<float>::quiet_NaN();
        } else {
            values[held++] = LineValue(p, lineEnd);
        }
        p = std::min(end, lineEnd + 2);  // over CR LF
        if (held == kChunk) {
            AddTo(part, values, held);
            held = 0;
        }
    }
    AddTo(part, values, held);
}

void CellReduction::Take(const MapPart& part) {
    if (part.first_ != position_ || part.added_ != part.cells_) {
        throw std::logic_error("a part of the map out of reading order");
    }
    const std::size_t from = part.firstLine_ * static_cast<std::size_t>(width_);
    for (std::size_t i = 0; i < part.sums_.size(); ++i) {
        sums_[from + i] += part.sums_[i];
        counts_[from + i] += part.counts_[i];
    }
    position_ += part.added_;
    if (part.withData_ != 0) {
        lowest_ = std::min(lowest_, part.lowest_);
        highest_ = std::max(highest_, part.highest_);
        cellsWithData_ += part.withData_;
    }
}

RgbaImage CellReduction::Image(const PictureScale& scale) const {
    RgbaImage image{width_, height_, std::vector<std::uint8_t>(sums_.size() * 4, 0)};
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        if (counts_[i] == 0) continue;
        const Rgba colour = RampColour(ScaleFraction(scale, sums_[i] / counts_[i]));
        image.bytes[i * 4] = colour.red;
        image.bytes[i * 4 + 1] = colour.green;
        image.bytes[i * 4 + 2] = colour.blue;
        image.bytes[i * 4 + 3] = colour.alpha;
    }
    return image;
}

}  // namespace zorvale
