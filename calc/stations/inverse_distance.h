#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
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
//     sum over the stations s, in the file's order, of (r_s x (1 / R)) x v_s
// in double, where v_s is the one-station model's value for the cell with station s as the
// anchor (single precision, unrounded), r_s = (d_min^2 / d_s^2)^(P / 2) is station s's weight
// d_s^-P taken relative to the nearest station's (the same weights once normalised, and never
// beyond the range of a double whatever P and the distances), and R = the sum of r_s in the
// file's order. The sum is then rounded to single. A cell at a station's exact place (d = 0)
// takes the first such station's value. With one station the value is v_1 itself.
class InverseDistance {
  public:
    // The most cells one call of CombineCells takes.
    static constexpr std::size_t kBatch = 64;

    InverseDistance(std::vector<StationPoint> stations, double power, DistanceKind kind);

    const std::vector<StationPoint>& stations() const { return stations_; }
    std::size_t size() const { return stations_.size(); }
    double power() const { return power_; }
    DistanceKind kind() const { return kind_; }
    // What CombineCells keeps on each thread that calls it, for as long as the thread lives.
    std::size_t BytesPerThread() const {
        return stations_.size() < 2 ? 0 : stations_.size() * kBatch * sizeof(double);
    }

    // The squared distances from the places (x[i], y[i]) of `count` cells to station s.
    void SquaredDistances(std::size_t s, const double* x, const double* y, std::size_t count,
                          double* squared) const;
    double SquaredDistance(double x, double y, std::size_t s) const {
        double squared;
        SquaredDistances(s, &x, &y, 1, &squared);
        return squared;
    }

    // The weighted values of `count` cells (at most kBatch) at (x[i], y[i]) into out[i];
    // valueOf(s, i) gives station s's single value for cell i. Station by station over the
    // cells, so that the loops run over many cells at once while each cell's sums keep the
    // file's order.
    template <typename ValueOf>
    [[gnu::always_inline]] inline void CombineCells(const double* x, const double* y,
                                                    std::size_t count, ValueOf&& valueOf,
                                                    float* out) const {
        const std::size_t stations = stations_.size();
        if (stations == 1) {
            for (std::size_t i = 0; i < count; ++i) out[i] = valueOf(0, i);
            return;
        }
        thread_local std::vector<double> weights;
        weights.resize(stations * kBatch);
        double nearest[kBatch];
        double total[kBatch];
        double sum[kBatch];
        // The first station at the cell's place, as a double like the rest of the loop's
        // values; kNone: none.
        constexpr double kNone = -1.0;
        double at[kBatch];
        for (std::size_t i = 0; i < count; ++i) {
            nearest[i] = HUGE_VAL;
            total[i] = 0.0;
            sum[i] = 0.0;
            at[i] = kNone;
        }
        for (std::size_t s = 0; s < stations; ++s) {
            double* const squared = weights.data() + s * kBatch;
            SquaredDistances(s, x, y, count, squared);
            const auto station = static_cast<double>(s);
            for (std::size_t i = 0; i < count; ++i) {
                nearest[i] = squared[i] < nearest[i] ? squared[i] : nearest[i];
                at[i] = squared[i] == 0.0 && at[i] == kNone ? station : at[i];
            }
        }
        for (std::size_t s = 0; s < stations; ++s) {
            double* const weight = weights.data() + s * kBatch;
            if (power_ == 2.0) {
                for (std::size_t i = 0; i < count; ++i) weight[i] = nearest[i] / weight[i];
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    weight[i] = std::pow(nearest[i] / weight[i], halfPower_);
                }
            }
            for (std::size_t i = 0; i < count; ++i) total[i] += weight[i];
        }
        for (std::size_t i = 0; i < count; ++i) total[i] = 1.0 / total[i];
        for (std::size_t s = 0; s < stations; ++s) {
            const double* const weight = weights.data() + s * kBatch;
            for (std::size_t i = 0; i < count; ++i) {
                sum[i] += (weight[i] * total[i]) * static_cast<double>(valueOf(s, i));
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            out[i] =
                at[i] != kNone ? valueOf(static_cast<std::size_t>(at[i]), i) : ToSingle(sum[i]);
        }
    }

    // The weighted value at one place, `valueOf(station)` giving each station's single value.
    template <typename ValueOf>
    float Combine(double x, double y, ValueOf&& valueOf) const {
        float out;
        CombineCells(
            &x, &y, 1, [&](std::size_t s, std::size_t) { return valueOf(stations_[s]); }, &out);
        return out;
    }

  private:
    std::vector<StationPoint> stations_;
    double power_;
    double halfPower_;
    DistanceKind kind_;
    // For great circles: each station's latitude in radians, its cosine, its longitude.
    std::vector<double> latitude_, cosLatitude_, longitude_;
};

}  // namespace zorvale
