#include "calc/sites/site_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvale {
namespace {

// The index of a point along one axis of `count` cells starting at `origin`, `step` apart
// (either sign), or none beyond the grid. The pixel coordinate's floor is corrected by the
// cell's limits as computed, so that a point on a limit goes by the limit, not by the
// rounding of the division.
std::optional<std::uint64_t> AxisIndex(double origin, double step, std::uint64_t count, double at) {
    if (step == 0.0 || !std::isfinite(step)) return std::nullopt;
    const double pixel = std::floor((at - origin) / step);
    if (!(pixel >= -1.0 && pixel <= static_cast<double>(count))) return std::nullopt;
    auto index = static_cast<long long>(pixel);
    const auto limit = [&](long long i) { return origin + static_cast<double>(i) * step; };
    // Inside cell i: from limit(i) on, up to but not including limit(i + 1), going by step.
    const auto before = [&](double a, double b) { return step > 0 ? a < b : a > b; };
    if (before(at, limit(index))) --index;
    if (!before(at, limit(index + 1))) ++index;
    if (index < 0 || static_cast<std::uint64_t>(index) >= count) return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

}  // namespace

std::optional<CellPlace> CellOfPoint(const std::array<double, 6>& t, std::uint64_t columns,
                                     std::uint64_t rows, double x, double y) {
    if (t[2] == 0.0 && t[4] == 0.0) {
        const auto column = AxisIndex(t[0], t[1], columns, x);
        const auto row = AxisIndex(t[3], t[5], rows, y);
        if (!column || !row) return std::nullopt;
        return CellPlace{*row, *column};
    }
    // A rotated grid: the pixel coordinates by the inverse of the transform.
    const double determinant = t[1] * t[5] - t[2] * t[4];
    if (determinant == 0.0 || !std::isfinite(determinant)) return std::nullopt;
    const double dx = x - t[0];
    const double dy = y - t[3];
    const double pixel = std::floor((t[5] * dx - t[2] * dy) / determinant);
    const double line = std::floor((t[1] * dy - t[4] * dx) / determinant);
    if (!(pixel >= 0.0 && pixel < static_cast<double>(columns))) return std::nullopt;
    if (!(line >= 0.0 && line < static_cast<double>(rows))) return std::nullopt;
    return CellPlace{static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(pixel)};
}

SiteCells::SiteCells(const std::vector<std::optional<std::uint64_t>>& cellOfSite,
                     std::size_t months)
    : months_(months) {
    for (const auto& cell : cellOfSite) {
        if (cell) cells_.push_back(*cell);
    }
    std::sort(cells_.begin(), cells_.end());
    cells_.erase(std::unique(cells_.begin(), cells_.end()), cells_.end());
    slotOfSite_.reserve(cellOfSite.size());
    for (const auto& cell : cellOfSite) {
        slotOfSite_.push_back(
            cell ? static_cast<std::size_t>(std::lower_bound(cells_.begin(), cells_.end(), *cell) -
                                            cells_.begin())
                 : kOutside);
    }
    elevations_.resize(cells_.size());
    temperatures_.assign(cells_.size() * months_, std::numeric_limits<float>::quiet_NaN());
}

bool DegreesOffAGridNotInDegrees(const std::array<double, 6>& t, std::uint64_t columns,
                                 std::uint64_t rows,
                                 const std::vector<std::array<double, 2>>& points) {
    if (points.empty()) return false;
    for (const auto& [x, y] : points) {
        if (!(std::abs(x) <= 180.0 && std::abs(y) <= 90.0)) return false;
    }
    const double across = static_cast<double>(columns);
    const double down = static_cast<double>(rows);
    for (const auto& [c, r] : {std::array{0.0, 0.0}, std::array{across, 0.0}, std::array{0.0, down},
                               std::array{across, down}}) {
        const double x = t[0] + c * t[1] + r * t[2];
        const double y = t[3] + c * t[4] + r * t[5];
        if (!(std::abs(x) <= 360.0 && std::abs(y) <= 90.0)) return true;
    }
    return false;
}

}  // namespace zorvale
