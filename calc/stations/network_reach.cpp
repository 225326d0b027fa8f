/*
 * Measures how far a station network extends, as a hull in the grid's coordinates and a squared
 * spacing on the stations' plane. The constructor queries the tree once per station to find that
 * spacing, and Far compares a cell's nearest station with it.
 */
#include "calc/stations/network_reach.h"

#include <algorithm>
#include <utility>

namespace zorvale {
namespace {

ConvexHull HullOf(const std::vector<StationPoint>& stations) {
    std::vector<std::pair<double, double>> places;
    for (const StationPoint& station : stations) places.emplace_back(station.x, station.y);
    return ConvexHull::Of(std::move(places));
}

double SquaredDistance(const PlaneStation& station, double x, double y) {
    const double dx = station.x - x;
    const double dy = station.y - y;
    return dx * dx + dy * dy;
}

}  // namespace

NetworkReach::NetworkReach(const std::vector<StationPoint>& stations, DistanceKind kind)
    : hull_(HullOf(stations)), plane_(stations, kind), nearest_(plane_.stations()) {
    std::vector<std::size_t> nearest;
    const std::vector<PlaneStation>& onPlane = plane_.stations();
    for (std::size_t s = 0; s < onPlane.size(); ++s) {
        // Leaving out s itself keeps it from being its own nearest at distance 0. A lone station
        // finds none, and the spacing stays 0.
        nearest_.Nearest(onPlane[s].x, onPlane[s].y, 1, nearest, s);
        if (nearest.empty()) continue;
        largestSpacing_ = std::max(
            largestSpacing_, SquaredDistance(onPlane[nearest[0]], onPlane[s].x, onPlane[s].y));
    }
}

bool NetworkReach::Far(double x, double y) const {
    thread_local std::vector<std::size_t> nearest;
    const auto [px, py] = plane_.ToPlane(x, y);
    nearest_.Nearest(px, py, 1, nearest);
    // Both sides are squared: with a largest spacing of 5, a place 6 away gives 36 > 25 and is
    // far, while one exactly 5 away is not. Without stations no place is far.
    return !nearest.empty() &&
           SquaredDistance(plane_.stations()[nearest[0]], px, py) > largestSpacing_;
}

}  // namespace zorvale
