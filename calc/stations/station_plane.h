#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "calc/stations/inverse_distance.h"
#include "calc/stations/local_plane.h"
#include "calc/stations/plane_station.h"

namespace zorvale {

// The plane the fitted methods (local regression, spline, kriging) work on: a projected grid's
// own coordinates, or for a grid in longitude and latitude the azimuthal equidistant plane
// about the month's stations, in metres.
class StationPlane {
  public:
    StationPlane(const std::vector<StationPoint>& stations, DistanceKind kind);

    std::pair<double, double> ToPlane(double x, double y) const {
        return plane_ ? plane_->ToPlane(x, y) : std::pair<double, double>{x, y};
    }

    // Whether the plane is the grid's own (a projected grid), which no station moves.
    bool IsTheGrids() const { return !plane_; }

    // The stations on the plane, in their order; elevations in metres.
    const std::vector<PlaneStation>& stations() const { return stations_; }

  private:
    std::optional<LocalPlane> plane_;
    std::vector<PlaneStation> stations_;
};

}  // namespace zorvale
