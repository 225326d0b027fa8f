/*
 * Puts the stations on the plane the fitted methods use; for great-circle distances the local
 * plane is built from all stations first, because ToPlane passes coordinates through unchanged
 * until plane_ is set.
 */
#include "calc/stations/station_plane.h"

namespace zorvale {

StationPlane::StationPlane(const std::vector<StationPoint>& stations, DistanceKind kind) {
    if (kind == DistanceKind::GreatCircle) {
        std::vector<std::pair<double, double>> lonLat;
        for (const StationPoint& station : stations) lonLat.emplace_back(station.x, station.y);
        plane_.emplace(LocalPlane::About(lonLat));
    }
    for (const StationPoint& station : stations) {
        const auto [x, y] = ToPlane(station.x, station.y);
        stations_.push_back({x, y, static_cast<double>(station.elevation), station.temperature});
    }
}

}  // namespace zorvale
