#pragma once

#include <vector>

#include "calc/stations/convex_hull.h"
#include "calc/stations/inverse_distance.h"
#include "calc/stations/nearest_stations.h"
#include "calc/stations/station_plane.h"

namespace zorvale {

// Where a month's stations reach, for the summary's count of the cells beyond the network:
// their convex hull (in the grid's coordinates), and the largest spacing between neighbouring
// stations (each station's distance to its nearest other, on the stations' plane), beyond
// which a cell is far from every station.
class NetworkReach {
  public:
    NetworkReach(const std::vector<StationPoint>& stations, DistanceKind kind);

    const ConvexHull& hull() const { return hull_; }

    // Whether a place lies farther from every station than the largest spacing.
    bool Far(double x, double y) const;

  private:
    ConvexHull hull_;
    StationPlane plane_;
    NearestStations nearest_;
    double largestSpacing_ = 0.0;  // squared
};

}  // namespace zorvale
