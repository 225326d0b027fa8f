/*
 * Measures squared distances between cells and stations, the quantity the inverse-distance weights
 * are made from. The constructor prepares each station's angles once, and SquaredDistances then
 * reads them for every batch of cells.
 */
#include "calc/stations/inverse_distance.h"

#include <algorithm>
#include <numbers>

namespace zorvale {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

InverseDistance::InverseDistance(std::vector<StationPoint> stations, double power,
                                 DistanceKind kind)
    : stations_(std::move(stations)), power_(power), halfPower_(power / 2.0), kind_(kind) {
    // Planar weightings leave these arrays empty; for great circles they run parallel to
    // stations_, so index s serves all of them.
    if (kind_ == DistanceKind::GreatCircle) {
        for (const StationPoint& station : stations_) {
            const double latitude = station.y * kRadiansPerDegree;
            latitude_.push_back(latitude);
            cosLatitude_.push_back(std::cos(latitude));
            longitude_.push_back(station.x * kRadiansPerDegree);
        }
    }
}

void InverseDistance::SquaredDistances(std::size_t s, const double* x, const double* y,
                                       std::size_t count, double* squared) const {
    if (kind_ == DistanceKind::Planar) {
        const double sx = stations_[s].x;
        const double sy = stations_[s].y;
        for (std::size_t i = 0; i < count; ++i) {
            const double dx = x[i] - sx;
            const double dy = y[i] - sy;
            squared[i] = dx * dx + dy * dy;
        }
        return;
    }
    // The haversine formula, which keeps its precision over short distances.
    for (std::size_t i = 0; i < count; ++i) {
        const double latitude = y[i] * kRadiansPerDegree;
        const double halfNorth = std::sin((latitude - latitude_[s]) / 2.0);
        // The sine of the half difference makes longitudes 360 degrees apart agree to rounding, as
        // with -179.5 and 180.5.
        const double halfEast = std::sin((x[i] * kRadiansPerDegree - longitude_[s]) / 2.0);
        const double h =
            halfNorth * halfNorth + std::cos(latitude) * cosLatitude_[s] * (halfEast * halfEast);
        // Rounding can lift the root just above 1 for opposite points, where asin would give NaN.
        // One degree of latitude comes to about 111195 m.
        const double d = 2.0 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
        squared[i] = d * d;
    }
}

}  // namespace zorvale
