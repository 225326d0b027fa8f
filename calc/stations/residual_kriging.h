#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/stations/nearest_stations.h"
#include "calc/stations/plane_station.h"

namespace zorvale {

// A variogram model: gamma(0) = 0 and, for a lag h > 0 between two different stations,
//     exponential: gamma(h) = nugget + partialSill (1 - exp(-3 h / range))
//     spherical:   gamma(h) = nugget + partialSill (1.5 h / range - 0.5 (h / range)^3), h < range
//                  gamma(h) = nugget + partialSill,                                    h >= range
// (the exponential model's range is its practical one, where it reaches 95 % of its sill).
struct Variogram {
    enum class Model { Exponential, Spherical };
    Model model = Model::Exponential;
    double nugget = 0.0;
    double partialSill = 0.0;
    double range = 1.0;

    // The model at lag h between two different stations (the nugget even at h = 0: two
    // stations at one place still differ by their own small-scale noise).
    double Between(double h) const;
    double sill() const { return nugget + partialSill; }
};

// One lag bin of the empirical variogram: the pairs of stations whose distance lies in
// [from, to), their mean distance and half their mean squared difference of residuals.
struct VariogramBin {
    double from, to;
    double lag;
    double semivariance;
    std::size_t pairs;
};

// Regression on elevation and position with its residuals kriged.
//
// Trend: ordinary least squares of temperature on 1, elevation, x, y (centred on the stations'
// means); with fewer than p + 2 stations for p terms, or a singular design, the first of
// (1, elevation), (1, x, y) and (1) that the stations support.
//
// Empirical variogram of the residuals: 15 bins of equal width up to half the largest distance
// between two stations; in each, gamma_k = sum (r_i - r_j)^2 / (2 N_k) over its N_k pairs.
//
// Model: exponential or spherical, nugget and partial sill at least 0, fitted by Cressie's
// weighted least squares, minimising sum_k N_k (gamma_k / gamma(h_k) - 1)^2: for each model and
// each of 48 ranges (log-spaced from a quarter of a bin to four times the largest lag) the
// nugget and sill by iterated weighted least squares and then Gauss-Newton steps on that sum;
// the model and range of the least sum, its range refined by golden section between its
// neighbours on the grid. Lag h_k is the mean distance of bin k's pairs; only bins with pairs
// count. (The variogram is isotropic: distances on the plane, direction ignored.)
//
// Prediction: ordinary kriging of the residuals from the `neighbours` nearest stations (all
// when 0 or more than there are), in its variogram form; value = trend + kriged residual;
// standard error = sqrt(kriging variance + trend variance), the trend's variance
// s^2 t' (X'X)^-1 t from its residual variance s^2. Where the kriging system is singular
// (stations at one place with no nugget) the residual is the mean of the neighbours' and its
// variance the sill. Residuals all (to rounding) zero leave nothing to krige: the trend alone.
class ResidualKriging {
  public:
    // Throws std::invalid_argument when there are fewer than 3 stations.
    static ResidualKriging Fit(const std::vector<PlaneStation>& stations, std::size_t neighbours);

    // The value and its standard error at a place. Reads the fit only: any number of threads
    // may call it at once.
    Prediction At(double x, double y, double elevation) const;

    // The trend and the fitted variogram, for a summary.
    std::string Description() const;

    const Variogram& variogram() const { return variogram_; }
    const std::vector<VariogramBin>& bins() const { return bins_; }
    int trendTerms() const { return static_cast<int>(terms_); }

  private:
    explicit ResidualKriging(const std::vector<PlaneStation>& stations);

    std::array<double, 4> TrendColumns(double x, double y, double elevation) const;

    NearestStations tree_;
    std::uint64_t id_ = 0;
    std::vector<double> residuals_;
    std::size_t neighbours_ = 0;
    // The trend's terms: the first terms_ of columns_, indices into TrendColumns.
    std::size_t terms_ = 1;
    std::array<std::size_t, 4> columns_{0, 0, 0, 0};
    double meanX_ = 0, meanY_ = 0, meanElevation_ = 0;
    std::array<double, 3> scales_{1, 1, 1};
    std::array<double, 4> trend_{};
    // (X'X)^-1 of the trend's scaled columns, times its residual variance.
    std::array<double, 16> trendCovariance_{};
    bool flat_ = false;
    Variogram variogram_;
    std::vector<VariogramBin> bins_;
};

}  // namespace zorvale
