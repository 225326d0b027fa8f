#include "calc/stations/thin_plate_spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "calc/stations/dense_solve.h"
#include "calc/stations/golden_section.h"
#include "calc/stations/summary_number.h"

namespace zorvale {

namespace {

constexpr int kSmoothings = 81;
constexpr int kScaleSteps = 4;

// The generalised cross-validation score at smoothing rho from the eigenvalues D of the kernel
// on T'c = 0 and the data's coordinates z in its eigenvectors.
double Score(const std::vector<double>& values, const std::vector<double>& z, double rho,
             std::size_t n) {
    double residual = 0, trace = 0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        const double shrink = rho / (values[j] + rho);
        residual += shrink * shrink * z[j] * z[j];
        trace += shrink;
    }
    return static_cast<double>(n) * residual / (trace * trace);
}

}  // namespace

double ThinPlateSpline::Kernel(double squared) const {
    if (form_ == Form::ElevationCovariate) {
        return squared > 0.0 ? 0.5 * squared * std::log(squared) : 0.0;
    }
    return -std::sqrt(squared);
}

// What a form's fit keeps from its smoothing to its coefficients: T's QR factors, the kernel,
// the tridiagonal form of the kernel on T'c = 0, the temperatures and the smoothing.
struct ThinPlateSpline::System {
    std::vector<double> t, beta;
    std::size_t p = 0;
    std::vector<double> kernel;
    TridiagonalForm inner;
    std::vector<double> y;
    double rho = 0;
};

ThinPlateSpline ThinPlateSpline::Fit(const std::vector<PlaneStation>& stations) {
    System kept;
    ThinPlateSpline best = Prepare(stations, Form::ElevationCovariate, 0.0, kept);
    if (best.withElevation_) {
        for (int k = -kScaleSteps; k <= kScaleSteps; ++k) {
            const double scale = best.length_ / best.spreadZ_ * std::ldexp(1.0, k);
            System system;
            ThinPlateSpline scaled = Prepare(stations, Form::ElevationCoordinate, scale, system);
            if (scaled.score_ < best.score_) {
                best = std::move(scaled);
                kept = std::move(system);
            }
        }
    }
    best.Finish(stations, kept);
    return best;
}

ThinPlateSpline ThinPlateSpline::FitForm(const std::vector<PlaneStation>& stations, Form form,
                                         double elevationScale) {
    System system;
    ThinPlateSpline fit = Prepare(stations, form, elevationScale, system);
    fit.Finish(stations, system);
    return fit;
}

ThinPlateSpline ThinPlateSpline::Prepare(const std::vector<PlaneStation>& stations, Form form,
                                         double elevationScale, System& system) {
    const std::size_t n = stations.size();
    ThinPlateSpline fit(stations);
    const double count = static_cast<double>(n);
    for (const PlaneStation& s : stations) {
        fit.meanX_ += s.x / count;
        fit.meanY_ += s.y / count;
        fit.meanZ_ += s.elevation / count;
    }
    double length = 0, spreadZ = 0, lowest = HUGE_VAL, highest = -HUGE_VAL;
    for (const PlaneStation& s : stations) {
        length = std::max(length, std::hypot(s.x - fit.meanX_, s.y - fit.meanY_));
        spreadZ = std::max(spreadZ, std::abs(s.elevation - fit.meanZ_));
        lowest = std::min(lowest, s.elevation);
        highest = std::max(highest, s.elevation);
    }
    fit.length_ = length > 0 ? length : 1.0;
    fit.spreadZ_ = spreadZ > 0 ? spreadZ : 1.0;

    // T: 1, u, v and the elevation, unless the stations share one elevation or their
    // elevations are a plane of their places (which the terms in u and v then hold already).
    std::vector<double> t, beta, y(n);
    std::size_t p = 0;
    for (const bool elevation : {true, false}) {
        if (elevation && !(highest > lowest)) continue;
        p = elevation ? 4 : 3;
        if (n < p + 3) {
            throw std::invalid_argument("the spline needs at least " + std::to_string(p + 3) +
                                        " stations, not " + std::to_string(n));
        }
        t.assign(n * p, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const PlaneStation& s = stations[i];
            t[i * p] = 1.0;
            t[i * p + 1] = (s.x - fit.meanX_) / fit.length_;
            t[i * p + 2] = (s.y - fit.meanY_) / fit.length_;
            if (elevation) t[i * p + 3] = (s.elevation - fit.meanZ_) / fit.spreadZ_;
        }
        fit.withElevation_ = elevation;
        if (HouseholderQr(t.data(), n, p, beta)) break;
        if (!elevation) {
            throw std::invalid_argument("the spline needs stations that are not all on one line");
        }
    }
    fit.form_ = fit.withElevation_ ? form : Form::ElevationCovariate;
    fit.scale_ = fit.form_ == Form::ElevationCoordinate ? elevationScale : 0.0;

    // The places in the fit's coordinates.
    fit.u_.resize(n);
    fit.v_.resize(n);
    fit.w_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const PlaneStation& s = stations[i];
        fit.u_[i] = (s.x - fit.meanX_) / fit.length_;
        fit.v_[i] = (s.y - fit.meanY_) / fit.length_;
        if (fit.form_ == Form::ElevationCoordinate) fit.w_[i] = fit.ToThird(s.elevation);
        y[i] = s.temperature;
    }

    // K, then Q'KQ: Q' applied to K's rows, the result turned over and Q' applied again.
    const std::size_t m = n - p;
    std::vector<double> kernel(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        kernel[i * n + i] = fit.Kernel(0.0);
        for (std::size_t j = 0; j < i; ++j) {
            const double du = fit.u_[i] - fit.u_[j], dv = fit.v_[i] - fit.v_[j],
                         dw = fit.w_[i] - fit.w_[j];
            kernel[i * n + j] = kernel[j * n + i] = fit.Kernel(du * du + dv * dv + dw * dw);
        }
    }
    std::vector<double> rotated = kernel;
    for (std::size_t i = 0; i < n; ++i) ApplyQTranspose(t.data(), n, p, beta, &rotated[i * n]);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) std::swap(rotated[i * n + j], rotated[j * n + i]);
    }
    for (std::size_t i = 0; i < n; ++i) ApplyQTranspose(t.data(), n, p, beta, &rotated[i * n]);
    std::vector<double> inner(m * m);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            // Symmetric in exact arithmetic; the mean of the two keeps it so in rounding.
            inner[i * m + j] = 0.5 * (rotated[(p + i) * n + p + j] + rotated[(p + j) * n + p + i]);
        }
    }
    rotated.clear();
    rotated.shrink_to_fit();
    // The eigenvalues D of the kernel on T'c = 0 and the data in its eigenvectors,
    // z = U' (Q'y)[p..], from its tridiagonal form without forming U.
    system.inner = ReduceToTridiagonal(std::move(inner), m);
    std::vector<double> qy = y;
    ApplyQTranspose(t.data(), n, p, beta, qy.data());
    std::vector<double> z(qy.begin() + static_cast<std::ptrdiff_t>(p), qy.end());
    ApplyTridiagonalQTranspose(system.inner, z.data());
    std::vector<double> values;
    if (!TridiagonalEigenvalues(system.inner, values, z.data())) {
        throw std::invalid_argument("the spline's system did not converge");
    }
    double top = 0;
    for (double& value : values) {
        value = std::max(value, 0.0);
        top = std::max(top, value);
    }
    if (top <= 0) top = 1.0;

    // The smoothing: a log-spaced grid over the eigenvalues' range, then golden section.
    const double smallest = std::log(1e-9 * top), largest = std::log(1e3 * top);
    const double step = (largest - smallest) / (kSmoothings - 1);
    double bestLog = smallest, least = std::numeric_limits<double>::infinity();
    for (int k = 0; k < kSmoothings; ++k) {
        const double logRho = smallest + step * k;
        const double score = Score(values, z, std::exp(logRho), n);
        if (score < least) {
            least = score;
            bestLog = logRho;
        }
    }
    bestLog =
        GoldenSectionLeast([&](double logRho) { return Score(values, z, std::exp(logRho), n); },
                           bestLog - step, bestLog + step, 40, bestLog, least);
    const double rho = std::exp(bestLog);
    fit.score_ = least;
    // In metres: the kernel r^2 log r scales by length^2 (and a term T'c = 0 removes), -r by
    // length.
    fit.smoothing_ =
        fit.form_ == Form::ElevationCovariate ? rho * fit.length_ * fit.length_ : rho * fit.length_;

    system.t = std::move(t);
    system.beta = std::move(beta);
    system.p = p;
    system.kernel = std::move(kernel);
    system.y = std::move(y);
    system.rho = rho;
    return fit;
}

void ThinPlateSpline::Finish(const std::vector<PlaneStation>& stations, const System& system) {
    const std::size_t n = stations.size(), p = system.p, m = n - p;
    const std::vector<double>& t = system.t;
    const std::vector<double>& beta = system.beta;
    const std::vector<double>& y = system.y;
    const std::vector<double>& kernel = system.kernel;
    const double rho = system.rho;
    // c = Q [0; (F + rho I)^-1 (Q'y)[p..]], F = Q_T T Q_T' the kernel on T'c = 0.
    const ShiftedTridiagonal shifted(system.inner, rho);
    std::vector<double> column = y;
    ApplyQTranspose(t.data(), n, p, beta, column.data());
    for (std::size_t i = 0; i < p; ++i) column[i] = 0.0;
    ApplyTridiagonalQTranspose(system.inner, column.data() + p);
    shifted.Solve(column.data() + p);
    ApplyTridiagonalQ(system.inner, column.data() + p);
    ApplyQ(t.data(), n, p, beta, column.data());
    c_ = column;
    // The influence: 1 - A_ii = rho b_i (T + rho I)^-1 b_i', b_i row i of B = Q [0; Q_T].
    std::vector<double> rows(n * m);
    {
        const std::vector<double> q = TridiagonalQ(system.inner);
        for (std::size_t j = 0; j < m; ++j) {
            std::fill(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(p), 0.0);
            for (std::size_t k = 0; k < m; ++k) column[p + k] = q[k * m + j];
            ApplyQ(t.data(), n, p, beta, column.data());
            for (std::size_t i = 0; i < n; ++i) rows[i * m + j] = column[i];
        }
    }
    std::vector<double> outside(n), solved(m);
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = &rows[i * m];
        std::copy(row, row + m, solved.begin());
        shifted.Solve(solved.data());
        double dot = 0;
        for (std::size_t k = 0; k < m; ++k) dot += row[k] * solved[k];
        outside[i] = dot;
    }
    // T d = fitted - K c, fitted = y - rho c; d from R d = (Q' (fitted - K c))[..p].
    std::vector<double> rest(n);
    for (std::size_t i = 0; i < n; ++i) {
        double kc = 0;
        for (std::size_t j = 0; j < n; ++j) kc += kernel[i * n + j] * c_[j];
        rest[i] = y[i] - rho * c_[i] - kc;
    }
    ApplyQTranspose(t.data(), n, p, beta, rest.data());
    for (std::size_t i = p; i-- > 0;) {
        double sum = rest[i];
        for (std::size_t j = i + 1; j < p; ++j) sum -= t[i * p + j] * d_[j];
        d_[i] = sum / t[i * p + i];
    }

    // The leave-one-out errors and the error model on the distance to the nearest station.
    leaveOneOut_.resize(n);
    leaveOneOutError_.resize(n);
    std::vector<double> distances(n);
    std::vector<std::size_t> nearest;
    double s1 = 0, sd = 0, se = 0, sdd = 0, sde = 0;
    for (std::size_t i = 0; i < n; ++i) {
        leaveOneOut_[i] = outside[i] > 0 ? c_[i] / outside[i] : 0.0;
        tree_.Nearest(stations[i].x, stations[i].y, 1, nearest, i);
        const PlaneStation& other = stations[nearest[0]];
        const double d = std::hypot(other.x - stations[i].x, other.y - stations[i].y);
        distances[i] = d;
        const double e2 = leaveOneOut_[i] * leaveOneOut_[i];
        s1 += 1;
        sd += d;
        se += e2;
        sdd += d * d;
        sde += d * e2;
    }
    const double determinant = s1 * sdd - sd * sd;
    double a = se / s1, b = 0;
    if (determinant > 1e-12 * s1 * sdd) {
        a = (sdd * se - sd * sde) / determinant;
        b = (s1 * sde - sd * se) / determinant;
        if (b < 0) {
            a = se / s1;
            b = 0;
        } else if (a < 0) {
            a = 0;
            b = sde / sdd;
        }
    }
    errorAtStation_ = a;
    errorPerMetre_ = b;
    for (std::size_t i = 0; i < n; ++i) leaveOneOutError_[i] = std::sqrt(a + b * distances[i]);
}

Prediction ThinPlateSpline::At(double x, double y, double elevation) const {
    const double u = (x - meanX_) / length_, v = (y - meanY_) / length_;
    const double w = form_ == Form::ElevationCoordinate ? ToThird(elevation) : 0.0;
    double value = d_[0] + d_[1] * u + d_[2] * v;
    if (withElevation_) value += d_[3] * (elevation - meanZ_) / spreadZ_;
    for (std::size_t i = 0; i < c_.size(); ++i) {
        const double du = u - u_[i], dv = v - v_[i], dw = w - w_[i];
        value += c_[i] * Kernel(du * du + dv * dv + dw * dw);
    }
    thread_local std::vector<std::size_t> nearest;
    tree_.Nearest(x, y, 1, nearest);
    const PlaneStation& station = tree_.stations()[nearest[0]];
    const double d = std::hypot(station.x - x, station.y - y);
    return {value, std::sqrt(errorAtStation_ + errorPerMetre_ * d)};
}

std::string ThinPlateSpline::Description() const {
    std::string text = "thin-plate spline on position";
    if (!withElevation_) {
        text += " (the stations share one elevation)";
    } else if (form_ == Form::ElevationCovariate) {
        text += " with elevation as a linear covariate";
    } else {
        text += " and elevation scaled by ";
        AppendSummaryNumber(text, scale_);
    }
    text += "; smoothing ";
    AppendSummaryNumber(text, smoothing_);
    text += ", generalised cross-validation ";
    AppendSummaryNumber(text, score_);
    return text;
}

}  // namespace zorvale
