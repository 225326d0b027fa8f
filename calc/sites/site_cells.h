#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvale {

// The cell of a point on a grid placed by GDAL's six numbers (x0, dx, rotation, y0, rotation,
// dy): the cell of row r and column c covers the points whose pixel coordinates lie in
// [c, c + 1) x [r, r + 1). On a north-up grid that is x in [x0 + c dx, x0 + (c + 1) dx) and y
// in (y0 + (r + 1) dy, y0 + r dy] with dy < 0, each limit computed in double as written: a
// point on the line between two cells lies in the cell east of it, or south of it; the
// grid's west and north edges are inside it, its east and south edges outside.
struct CellPlace {
    std::uint64_t row = 0;  // 0-based
    std::uint64_t column = 0;
};

std::optional<CellPlace> CellOfPoint(const std::array<double, 6>& geoTransform,
                                     std::uint64_t columns, std::uint64_t rows, double x, double y);

// Whether points that missed a grid look like longitude and latitude given for a grid that is
// not in degrees: every point within -180 to 180 east and -90 to 90 north, and some corner of
// the grid beyond -360 to 360 or -90 to 90, where no grid in degrees lies. False for no point.
bool DegreesOffAGridNotInDegrees(const std::array<double, 6>& geoTransform, std::uint64_t columns,
                                 std::uint64_t rows,
                                 const std::vector<std::array<double, 2>>& points);

// The cells a run's sites fall on, each once however many sites share it, in reading order:
// what the run keeps of the grid, a few numbers per cell, whatever its size.
class SiteCells {
  public:
    static constexpr std::size_t kOutside = static_cast<std::size_t>(-1);

    // `cellOfSite[i]`: the cell index (row * columns + column) of site i, or none.
    SiteCells(const std::vector<std::optional<std::uint64_t>>& cellOfSite, std::size_t months);

    // The distinct cells, ascending.
    const std::vector<std::uint64_t>& cells() const { return cells_; }
    // The place in cells() of site i's cell, or kOutside.
    std::size_t slotOfSite(std::size_t site) const { return slotOfSite_[site]; }

    // The elevation of cell slot s as read: the field's text in an ESRI ASCII grid, the value's
    // shortest form from a raster.
    std::string& elevation(std::size_t slot) { return elevations_[slot]; }
    const std::string& elevation(std::size_t slot) const { return elevations_[slot]; }
    // The temperature of cell slot s in month m.
    float& temperature(std::size_t slot, std::size_t month) {
        return temperatures_[slot * months_ + month];
    }
    float temperature(std::size_t slot, std::size_t month) const {
        return temperatures_[slot * months_ + month];
    }

  private:
    std::size_t months_;
    std::vector<std::uint64_t> cells_;
    std::vector<std::size_t> slotOfSite_;
    std::vector<std::string> elevations_;
    std::vector<float> temperatures_;
};

}  // namespace zorvale
