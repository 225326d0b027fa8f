#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "calc/numbers/single_precision.h"

namespace zorvale {

// Several stations over a grid: every station's temperature is carried to the cell by the
// one-station model, and the stations' values are weighted by inverse distance.

// A station of one month as the cells see it: its place in the grid's coordinate system, its
// elevation (metres, as the model takes it) and its temperature that month.
struct StationPoint {
    double x = 0.0;
    double y = 0.0;
    float elevation = 0.0F;
    double temperature = 0.0;
};

// How distances are measured: in the plane of a projected grid (or one without a coordinate
// system), in its units; or along great circles on a sphere, for a grid in longitude and
// latitude (x east, y north, in degrees).
enum class DistanceKind { Planar, GreatCircle };

// The sphere of great-circle distances: the Earth's mean radius, in metres.
inline constexpr double kEarthRadiusMetres = 6371008.8;

// The weighting of the stations of one month. A cell's value is
//     sum over the stations s, in the file's order, of (r_s / R) x v_s
// in double, where v_s is the one-station model's value for the cell with station s as the
// anchor (single precision, unrounded), r_s = (d_min^2 / d_s^2)^(P / 2) is station s's weight
// d_s^-P taken relative to the nearest station's (the same weights after normalising, and never
// beyond the range of a double whatever P and the distances), and R = sum of r_s in the file's
// order. The sum is then rounded to single. A cell at a station's exact place (d = 0) takes the
// first such station's value.
class InverseDistance {
  public:
    InverseDistance(std::vector<StationPoint> stations, double power, DistanceKind kind);

    const std::vector<StationPoint>& stations() const { return stations_; }
    double power() const { return power_; }
    DistanceKind kind() const { return kind_; }

    // The squared distance from (x, y) to station s.
    double SquaredDistance(double x, double y, std::size_t s) const;

    // The weighted value at (x, y), `valueOf(station)` giving each station's single value.
    template <typename ValueOf>
    float Combine(double x, double y, ValueOf&& valueOf) const {
        const std::size_t count = stations_.size();
        if (count == 1) return valueOf(stations_[0]);
        thread_local std::vector<double> squared;
        squared.resize(count);
        double nearest = HUGE_VAL;
        for (std::size_t s = 0; s < count; ++s) {
            const double d2 = SquaredDistance(x, y, s);
            if (d2 == 0.0) return valueOf(stations_[s]);
            squared[s] = d2;
            nearest = std::fmin(nearest, d2);
        }
        double total = 0.0;
        for (std::size_t s = 0; s < count; ++s) {
            squared[s] = Relative(nearest / squared[s]);
            total += squared[s];
        }
        double sum = 0.0;
        for (std::size_t s = 0; s < count; ++s) {
            sum += (squared[s] / total) * static_cast<double>(valueOf(stations_[s]));
        }
        return ToSingle(sum);
    }

  private:
    // (d_min^2 / d^2)^(P / 2): the ratio itself for the usual power 2.
    double Relative(double ratio) const {
        return power_ == 2.0 ? ratio : std::pow(ratio, halfPower_);
    }

    std::vector<StationPoint> stations_;
    double power_;
    double halfPower_;
    DistanceKind kind_;
    // For great circles: each station's latitude in radians, its cosine, its longitude.
    std::vector<double> latitude_, cosLatitude_, longitude_;
};

}  // namespace zorvale
