#include "calc/picture/cell_reduction.h"

#include <algorithm>
#include <cmath>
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
}

void CellReduction::Add(const float* cells, std::size_t count) {
    if (count > columns_ * rows_ - position_) {
        throw std::logic_error("more cells than the grid holds");
    }
    const std::uint64_t width = static_cast<std::uint64_t>(width_);
    const std::uint64_t height = static_cast<std::uint64_t>(height_);
    while (count > 0) {
        const std::uint64_t row = position_ / columns_;
        const std::uint64_t column = position_ % columns_;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, columns_ - column));
        const std::size_t line = static_cast<std::size_t>(row * height / rows_) * width_;
        double* sums = sums_.data() + line;
        std::uint32_t* counts = counts_.data() + line;
        // Column c falls in pixel floor(c * width / columns); the next pixel begins at the first
        // column past (pixel + 1) * columns / width.
        std::uint64_t pixel = column * width / columns_;
        std::uint64_t nextPixelStarts = ((pixel + 1) * columns_ + width - 1) / width;
        for (std::size_t i = 0; i < run; ++i) {
            if (column + i == nextPixelStarts) {
                ++pixel;
                nextPixelStarts = ((pixel + 1) * columns_ + width - 1) / width;
            }
            const float value = cells[i];
            if (value == noData_ || !std::isfinite(value)) continue;
            sums[pixel] += value;
            ++counts[pixel];
            if (cellsWithData_++ == 0) {
                lowest_ = highest_ = value;
            } else {
                lowest_ = std::min(lowest_, value);
                highest_ = std::max(highest_, value);
            }
        }
        cells += run;
        count -= run;
        position_ += run;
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
