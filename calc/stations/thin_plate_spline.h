#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calc/stations/nearest_stations.h"
#include "calc/stations/plane_station.h"

namespace zorvale {

// A smoothing thin-plate spline of the stations' temperatures, in one of two forms:
//   - on position with elevation as a linear covariate (a partial spline):
//         f(x, y, z) = sum_i c_i phi(|(x, y) - (x_i, y_i)|) + d_0 + d_1 x + d_2 y + d_3 z,
//     phi(r) = r^2 log r;
//   - on position and scaled elevation together, elevation a third coordinate times a factor s:
//         f(x, y, z) = sum_i c_i phi(|(x, y, s z) - (x_i, y_i, s z_i)|) + d_0 + ... + d_3 z,
//     phi(r) = -r (the thin-plate kernel of three dimensions);
// with (K + rho I) c + T d = t and T'c = 0 (K_ij = phi(r_ij) in metres, T the rows
// (1, x_i, y_i, z_i), t the temperatures): the spline that minimises the squared misfit plus rho
// times its roughness.
//
// The smoothing rho of each form is the one of least generalised cross-validation score
//     V(rho) = n |(I - A) t|^2 / tr(I - A)^2
// (A the influence matrix, t -> fitted values): from the eigen-decomposition of the kernel on
// the space T'c = 0 (its eigenvalues only), 81 values of rho log-spaced from 1e-9 to 1e3 times
// the largest eigenvalue, then golden section about the best. The factor s is chosen from s0 x 2^k,
// k = -4..4 (s0 the ratio of the stations' horizontal spread to their elevations'), by the same
// score, and Fit keeps the form and factor of least score.
//
// Standard error (a stated model, not a variance of the spline): the exact leave-one-out errors
// e_i = (t_i - f(x_i)) / (1 - A_ii) are fitted as e_i^2 ~ a + b d_i by least squares, a and b at
// least 0, d_i the distance from station i to its nearest other station; at a place at distance d
// from its nearest station the error is sqrt(a + b d).
//
// Degenerate networks: with every station at one elevation, or elevations that are a plane of
// the places, the elevation term is dropped (and the scaled form with it); fewer than p + 3
// stations for p terms of T, or every station on one line, throw std::invalid_argument naming what
// is missing.
class ThinPlateSpline {
  public:
    enum class Form { ElevationCovariate, ElevationCoordinate };

    static ThinPlateSpline Fit(const std::vector<PlaneStation>& stations);
    // One form, with its factor s for ElevationCoordinate (ignored for the other); the smoothing
    // by generalised cross-validation.
    static ThinPlateSpline FitForm(const std::vector<PlaneStation>& stations, Form form,
                                   double elevationScale);

    // The value and its standard error at a place. Reads the fit only: any number of threads
    // may call it at once.
    Prediction At(double x, double y, double elevation) const;

    // The form, its smoothing and factor, for a summary.
    std::string Description() const;

    Form form() const { return form_; }
    double smoothing() const { return smoothing_; }
    double elevationScale() const { return scale_; }
    double score() const { return score_; }
    // Each station's exact leave-one-out error (its reading less the spline fitted without it,
    // at the same smoothing).
    const std::vector<double>& leaveOneOutErrors() const { return leaveOneOut_; }
    // The standard error the spline would give at each station's place without it (the error
    // model at the distance to its nearest other station), for the calibration of the errors.
    const std::vector<double>& leaveOneOutStandardErrors() const { return leaveOneOutError_; }

  private:
    struct System;

    explicit ThinPlateSpline(const std::vector<PlaneStation>& stations) : tree_(stations) {}

    // A form's smoothing by its score, keeping what Finish needs; Finish solves the
    // coefficients, the leave-one-out errors and the error model.
    static ThinPlateSpline Prepare(const std::vector<PlaneStation>& stations, Form form,
                                   double elevationScale, System& system);
    void Finish(const std::vector<PlaneStation>& stations, const System& system);

    double Kernel(double squared) const;
    double ToThird(double elevation) const { return scale_ * (elevation - meanZ_) / length_; }

    NearestStations tree_;
    Form form_ = Form::ElevationCovariate;
    bool withElevation_ = true;
    double scale_ = 0.0;
    double smoothing_ = 0.0;
    double score_ = 0.0;
    // Coordinates of the fit: u = (x - meanX) / length, v likewise, the third s (z - meanZ) /
    // length, the elevation term (z - meanZ) / spreadZ.
    double meanX_ = 0, meanY_ = 0, meanZ_ = 0, length_ = 1, spreadZ_ = 1;
    std::vector<double> u_, v_, w_;
    std::vector<double> c_;
    double d_[4] = {0, 0, 0, 0};
    double errorAtStation_ = 0, errorPerMetre_ = 0;
    std::vector<double> leaveOneOut_, leaveOneOutError_;
};

}  // namespace zorvale
