#include "calc/picture/cell_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "calc/picture/colour_ramp.h"
#include "calc/picture/picture_scale.h"

namespace zorvale {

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

void CellReduction::Add(const float* cells, std::size_t count) {
    if (count > columns_ * rows_ - position_) {
        throw std::logic_error("more cells than the grid holds");
    }
    const std::uint64_t height = static_cast<std::uint64_t>(height_);
    float lowest = lowest_;
    float highest = highest_;
    std::uint64_t withData = 0;
    while (count > 0) {
        const std::uint64_t row = position_ / columns_;
        const std::uint64_t column = position_ % columns_;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, columns_ - column));
        const std::size_t line = static_cast<std::size_t>(row * height / rows_) * width_;
        double* sums = sums_.data() + line;
        std::uint32_t* counts = counts_.data() + line;
        const std::uint32_t* pixelOf = pixelOfColumn_.data() + column;
        for (std::size_t i = 0; i < run; ++i) {
            const float value = cells[i];
            if (value == noData_ || !std::isfinite(value)) continue;
            const std::uint32_t pixel = pixelOf[i];
            sums[pixel] += value;
            ++counts[pixel];
            ++withData;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        cells += run;
        count -= run;
        position_ += run;
    }
    lowest_ = lowest;
    highest_ = highest;
    cellsWithData_ += withData;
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
