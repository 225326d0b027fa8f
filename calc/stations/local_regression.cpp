#include "calc/stations/local_regression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "calc/stations/dense_solve.h"

namespace zorvale {

namespace {

constexpr std::size_t kMostPredictors = 4;

// One fit with the first `p` columns, or false when its design is singular.
bool FitWith(std::size_t p, const std::vector<double>& design, const std::vector<double>& w,
             const std::vector<double>& t, LocalFit& fit) {
    const std::size_t n = w.size();
    const auto column = [&](std::size_t i, std::size_t j) {
        return design[i * kMostPredictors + j];
    };
    // The normal equations X'WX and X'Wt.
    std::array<double, kMostPredictors * kMostPredictors> normal{};
    std::array<double, kMostPredictors> right{};
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t a = 0; a < p; ++a) {
            right[a] += w[i] * column(i, a) * t[i];
            for (std::size_t b = 0; b <= a; ++b)
                normal[a * p + b] += w[i] * column(i, a) * column(i, b);
        }
    }
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = a + 1; b < p; ++b) normal[a * p + b] = normal[b * p + a];
    }
    if (!CholeskyFactor(normal.data(), p, 1e-9)) return false;
    // M = (X'WX)^-1, column by column.
    std::array<double, kMostPredictors * kMostPredictors> inverse{};
    for (std::size_t j = 0; j < p; ++j) {
        std::array<double, kMostPredictors> unit{};
        unit[j] = 1.0;
        CholeskySolve(normal.data(), p, unit.data());
        for (std::size_t i = 0; i < p; ++i) inverse[i * p + j] = unit[i];
    }
    std::array<double, kMostPredictors> beta{};
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) beta[a] += inverse[a * p + b] * right[b];
    }
    // The residuals, the value's row l (l_i = w_i (M x_i)_0) and S2 = X'W^2 X: with it both
    // tr(W H) and tr(W H H') are tr(M S2), so the freedom is tr W - tr(M S2).
    std::array<double, kMostPredictors * kMostPredictors> squares{};
    double weighted = 0.0, traceW = 0.0, leverage = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double fitted = 0.0, row = 0.0;
        for (std::size_t a = 0; a < p; ++a) {
            fitted += column(i, a) * beta[a];
            row += inverse[a] * column(i, a);
            for (std::size_t b = 0; b < p; ++b) {
                squares[a * p + b] += w[i] * w[i] * column(i, a) * column(i, b);
            }
        }
        const double residual = t[i] - fitted;
        weighted += w[i] * residual * residual;
        traceW += w[i];
        const double l = w[i] * row;
        leverage += l * l;
    }
    double traceMS2 = 0.0;
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) traceMS2 += inverse[a * p + b] * squares[b * p + a];
    }
    const double freedom = traceW - traceMS2;
    const double variance = freedom > 1e-12 * traceW ? weighted / freedom : 0.0;
    fit.prediction = {beta[0], std::sqrt(variance * (1.0 + leverage))};
    fit.predictors = static_cast<int>(p);
    return true;
}

}  // namespace

LocalFit LocalRegressionAt(const std::vector<PlaneStation>& stations,
                           const std::vector<std::size_t>& nearestFirst, double x, double y,
                           double elevation) {
    const std::size_t n = nearestFirst.size();
    if (n == 0) throw std::invalid_argument("local regression needs at least 1 station");
    thread_local std::vector<double> w, t, design;
    w.resize(n);
    t.resize(n);
    design.resize(n * kMostPredictors);
    double farthest = 0.0, spread = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlaneStation& s = stations[nearestFirst[i]];
        farthest = std::max(farthest, std::hypot(s.x - x, s.y - y));
        spread = std::max(spread, std::abs(s.elevation - elevation));
    }
    // The columns are scaled (elevation by its largest offset, places by d_K) so that the rank
    // test sees shapes rather than units; the intercept, the value at the place, is unchanged.
    const double placeScale = farthest > 0.0 ? 1.0 / farthest : 1.0;
    const double elevationScale = spread > 0.0 ? 1.0 / spread : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlaneStation& s = stations[nearestFirst[i]];
        const double d = std::hypot(s.x - x, s.y - y) * placeScale;
        w[i] = farthest > 0.0 ? std::exp(-2.0 * d * d) : 1.0;
        t[i] = s.temperature;
        double* row = design.data() + i * kMostPredictors;
        row[0] = 1.0;
        row[1] = (s.elevation - elevation) * elevationScale;
        row[2] = (s.x - x) * placeScale;
        row[3] = (s.y - y) * placeScale;
    }
    LocalFit fit{{0.0, 0.0}, 0};
    for (const std::size_t p : {std::size_t{4}, std::size_t{2}}) {
        if (n >= p + 2 && FitWith(p, design, w, t, fit)) return fit;
    }
    FitWith(1, design, w, t, fit);
    return fit;
}

}  // namespace zorvale
