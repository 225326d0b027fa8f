#pragma once

#include <array>
#include <cstdint>

namespace zorvale {

// The centre of a cell in the grid's coordinate system.
struct CellCentre {
    double x;
    double y;
};

// Where the cells of a grid lie: from GDAL's six numbers of the grid, the centre of each cell
// by its index in reading order (row by row from the top, each row from the left).
class CellPlaces {
  public:
    CellPlaces(const std::array<double, 6>& geoTransform, std::uint64_t columns)
        : transform_(geoTransform), columns_(columns == 0 ? 1 : columns) {}

    CellCentre Centre(std::uint64_t cell) const {
        const double column = static_cast<double>(cell % columns_) + 0.5;
        const double row = static_cast<double>(cell / columns_) + 0.5;
        return {transform_[0] + column * transform_[1] + row * transform_[2],
                transform_[3] + column * transform_[4] + row * transform_[5]};
    }

  private:
    std::array<double, 6> transform_;
    std::uint64_t columns_;
};

}  // namespace zorvale
