#pragma once

#include <cstddef>
#include <vector>

#include "calc/stations/plane_station.h"

namespace zorvale {

// A local regression's value at a place, and how many predictors its fit took: 4 (a plane in
// elevation and position), 2 (elevation only) or 1 (the weighted mean).
struct LocalFit {
    Prediction prediction;
    int predictors;
};

// The local weighted regression at (x, y, elevation) of the stations listed in `nearestFirst`
// (indices into `stations`, the K nearest the place, as NearestStations gives them).
//
// Weights: w_i = exp(-2 (d_i / d_K)^2), d_i the distance from the place to station i and d_K
// the largest of them (the K-th nearest); stations beyond the list weigh nothing. When every
// listed station stands at the place, every weight is 1.
//
// Fit: weighted least squares of temperature on the columns
//     1, elevation_i - elevation, x_i - x, y_i - y
// so that the fitted intercept b_0 is the value at the place. With fewer than p + 2 stations
// for p predictors, or a design that is singular to working precision (all at one elevation,
// the places on one line or at one point), the fit falls back to elevation only (1, elevation),
// then to the weighted mean (1).
//
// Standard error: the value is l' t (t the stations' temperatures, l the row of the fit that
// gives b_0). With M = (X'WX)^-1 and H = X M X'W the fit's hat matrix, the weighted residual
// variance
//     s^2 = sum_i w_i e_i^2 / (tr W - 2 tr(W H) + tr(W H H')) = sum_i w_i e_i^2 / (tr W - tr(M S2))
// (S2 = X'W^2X, as tr(W H) = tr(W H H') = tr(M S2)) is unbiased for stations of equal variance
// about a surface the fit can follow, and the standard error of the value as a prediction of a
// station there is s sqrt(1 + l'l). A single station leaves no spread to estimate: its value is
// its temperature and the error is 0.
//
// Throws std::invalid_argument for an empty list. Reads nothing but its arguments: any number of
// threads may call it at once.
LocalFit LocalRegressionAt(const std::vector<PlaneStation>& stations,
                           const std::vector<std::size_t>& nearestFirst, double x, double y,
                           double elevation);

}  // namespace zorvale
