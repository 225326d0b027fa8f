/*
 * Predicts the temperature at a place as a linear trend plus a kriged residual, with a standard
 * error. Fit solves the trend, takes the residuals, bins their squared differences by distance and
 * hands the bins to FitModel, which searches over model and range while BestSills finds the nugget
 * and sill for each. At then evaluates the trend and solves a system of variogram values over the
 * nearest stations. The factors of that system live in thread-local storage keyed by the fit's
 * number, so At writes nothing to the fit itself.
 */
#include "calc/stations/residual_kriging.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "calc/stations/dense_solve.h"
#include "calc/stations/golden_section.h"
#include "calc/stations/summary_number.h"

namespace zorvale {

namespace {

// The bins share half the largest distance: stations at most 300 km apart give lags up to 150 km
// in bins 10 km wide.
constexpr std::size_t kBins = 15;
constexpr int kRanges = 48;

// The shape of a model from 0 to 1 at lag h, range a.
double Shape(Variogram::Model model, double h, double a) {
    if (model == Variogram::Model::Exponential) return 1.0 - std::exp(-3.0 * h / a);
    // Past h = a the cubic below would turn down again (at u = 2 it gives 3 - 4 = -1), so the
    // shape is held at 1.
    if (h >= a) return 1.0;
    const double u = h / a;
    return 1.5 * u - 0.5 * u * u * u;
}

// Nugget and partial sill, both at least 0, minimising sum v_k (g_k - c0 - c1 f_k)^2.
std::pair<double, double> NonNegativeLine(const std::vector<double>& v,
                                          const std::vector<double>& g,
                                          const std::vector<double>& f) {
    double sv = 0, sf = 0, sg = 0, sff = 0, sfg = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        sv += v[k];
        sf += v[k] * f[k];
        sg += v[k] * g[k];
        sff += v[k] * f[k] * f[k];
        sfg += v[k] * f[k] * g[k];
    }
    // The normal equations are (sv, sf; sf, sff)(c0, c1) = (sg, sfg). They are singular when all
    // f_k agree, as with a single bin or a range far shorter than every lag. The test is relative,
    // so the scale of the weights does not matter.
    const double determinant = sv * sff - sf * sf;
    if (determinant > 1e-12 * sv * sff) {
        const double c0 = (sff * sg - sf * sfg) / determinant;
        const double c1 = (sv * sfg - sf * sg) / determinant;
        if (c0 >= 0 && c1 >= 0) return {c0, c1};
    }
    // On the boundary: the better of the sill alone (c0 = 0) and the nugget alone (c1 = 0).
    const double c1Alone = sff > 0 ? std::max(0.0, sfg / sff) : 0.0;
    // Example with v = (1, 1), g = (2, 1), f = (0.5, 1): the free line is c0 = 3, c1 = -2 and is
    // refused. The sill alone is 2 / 1.25 = 1.6 and leaves 1.8, the nugget alone is 1.5 and leaves
    // 0.5, so the result is {1.5, 0}.
    const double c0Alone = sv > 0 ? std::max(0.0, sg / sv) : 0.0;
    double sillOnly = 0, nuggetOnly = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        sillOnly += v[k] * (g[k] - c1Alone * f[k]) * (g[k] - c1Alone * f[k]);
        nuggetOnly += v[k] * (g[k] - c0Alone) * (g[k] - c0Alone);
    }
    return sillOnly < nuggetOnly ? std::pair{0.0, c1Alone} : std::pair{c0Alone, 0.0};
}

// The bins' values as a model sees them.
struct Empirical {
    // These are references: the vectors belong to the caller and must outlive this object. Entry k
    // of all three describes the same bin.
    const std::vector<double>& lags;
    const std::vector<double>& gammas;
    const std::vector<double>& counts;
    double floor;  // the least model value a weight divides by
};

// Cressie's criterion sum N_k (gamma_k / model_k - 1)^2.
double Criterion(const Empirical& e, const std::vector<double>& shape, double c0, double c1) {
    double sum = 0;
    for (std::size_t k = 0; k < e.gammas.size(); ++k) {
        // The floor avoids a division by zero where nugget and shape are both near 0. The error is
        // relative to the model, so the two directions cost differently: gamma 2 against a model
        // of 1 costs N, gamma 1 against a model of 2 only N / 4.
        const double g = std::max(c0 + c1 * shape[k], e.floor);
        sum += e.counts[k] * (e.gammas[k] / g - 1) * (e.gammas[k] / g - 1);
    }
    return sum;
}

// The nugget and partial sill of one model and range by Cressie's criterion: weighted least
// squares with the weights N_k / gamma^2 taken from the bins, then from the model, and then
// Gauss-Newton steps on the criterion itself, each kept only if it lowers it.
std::pair<double, double> BestSills(const Empirical& e, const std::vector<double>& shape,
                                    double& criterion) {
    const std::size_t bins = e.gammas.size();
    std::vector<double> v(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        // There is no model yet, so each bin's own value sets its first weight. Without the floor
        // a bin with gamma 0 would get an infinite one.
        const double g = std::max(e.gammas[k], e.floor);
        v[k] = e.counts[k] / (g * g);
    }
    std::pair<double, double> c{0.0, 0.0};
    for (int iteration = 0; iteration < 3; ++iteration) {
        c = NonNegativeLine(v, e.gammas, shape);
        for (std::size_t k = 0; k < bins; ++k) {
            const double g = std::max(c.first + c.second * shape[k], e.floor);
            v[k] = e.counts[k] / (g * g);
        }
    }
    criterion = Criterion(e, shape, c.first, c.second);
    // Reweighting holds the weights fixed during each solve, so it need not end at the least of
    // the criterion, where the weights move with the model. These steps start from its answer and
    // take that dependence into account.
    for (int step = 0; step < 20; ++step) {
        // r_k = gamma_k / m_k - 1, dr/dc = -gamma_k / m_k^2 (1, f_k).
        double a00 = 0, a01 = 0, a11 = 0, b0 = 0, b1 = 0;
        for (std::size_t k = 0; k < bins; ++k) {
            const double m = std::max(c.first + c.second * shape[k], e.floor);
            const double r = e.gammas[k] / m - 1;
            const double j0 = -e.gammas[k] / (m * m), j1 = j0 * shape[k];
            a00 += e.counts[k] * j0 * j0;
            a01 += e.counts[k] * j0 * j1;
            a11 += e.counts[k] * j1 * j1;
            // b is minus half the gradient of the criterion, so the solution d of A d = b points
            // downhill.
            b0 -= e.counts[k] * j0 * r;
            b1 -= e.counts[k] * j1 * r;
        }
        const double determinant = a00 * a11 - a01 * a01;
        // The negated comparison also stops on a NaN determinant, and on 0 > 0 when the
        // derivatives vanish.
        if (!(determinant > 1e-14 * a00 * a11)) break;
        const double d0 = (a11 * b0 - a01 * b1) / determinant;
        const double d1 = (a00 * b1 - a01 * b0) / determinant;
        bool improved = false;
        // Tries the full step and then halves it down to 1/512, ten tries in all. Clamping at 0
        // keeps nugget and sill valid for any step, and since only a lower criterion is accepted,
        // the result is never worse than the reweighted start.
        for (double t = 1.0; t > 1e-3; t /= 2) {
            const double c0 = std::max(0.0, c.first + t * d0);
            const double c1 = std::max(0.0, c.second + t * d1);
            const double next = Criterion(e, shape, c0, c1);
            if (next < criterion) {
                criterion = next;
                c = {c0, c1};
                improved = true;
                break;
            }
        }
        if (!improved) break;
    }
    return c;
}

// The model, range, nugget and sill of least criterion: both models over 48 ranges log-spaced
// from a quarter of a bin to four times the largest lag, then the best range refined by golden
// section between its neighbours on that grid.
Variogram FitModel(const std::vector<double>& lags, const std::vector<double>& gammas,
                   const std::vector<double>& counts, double width, double maxLag,
                   double meanGamma) {
    const Empirical e{lags, gammas, counts, 1e-3 * meanGamma};
    // With maxLag > 0 the width is maxLag / 15, so the ranges span a factor of 4 * 60 = 240 and
    // each of the 47 steps lengthens the range by about 12 %. The term 2 * width decides only when
    // maxLag is 0, where the width of 1 gives ranges from 0.25 to 2.
    const double shortest = width / 4, longest = std::max(4 * maxLag, 2 * width);
    const double logStep = std::log(longest / shortest) / (kRanges - 1);
    std::vector<double> shape(gammas.size());
    // Fits the sills for one model and range and reports their criterion. Each call overwrites the
    // shared buffer shape, so calls must follow one another.
    const auto tryRange = [&](Variogram::Model model, double range, double& criterion) {
        for (std::size_t k = 0; k < gammas.size(); ++k) shape[k] = Shape(model, lags[k], range);
        const auto c = BestSills(e, shape, criterion);
        return Variogram{model, c.first, c.second, range};
    };
    Variogram best;
    double least = std::numeric_limits<double>::infinity();
    double bestLog = 0;
    for (const auto model : {Variogram::Model::Exponential, Variogram::Model::Spherical}) {
        for (int r = 0; r < kRanges; ++r) {
            const double logRange = std::log(shortest) + logStep * r;
            double criterion;
            const Variogram v = tryRange(model, std::exp(logRange), criterion);
            // The strict comparison keeps the earlier candidate on a tie, that is, the exponential
            // model and the shorter range. A NaN criterion never wins.
            if (criterion < least) {
                least = criterion;
                best = v;
                bestLog = logRange;
            }
        }
    }
    // The search runs on the logarithm of the range, like the grid, and one grid step to either
    // side brackets the best point. The model stays the one the grid chose.
    const double refined = GoldenSectionLeast(
        [&](double logRange) {
            double criterion;
            tryRange(best.model, std::exp(logRange), criterion);
            return criterion;
        },
        bestLog - logStep, bestLog + logStep, 24, bestLog, least);
    // The search hands back a place only, so the sills are fitted again there. If it returns the
    // grid's own point, the variogram found on the grid stands.
    if (refined != bestLog) {
        double criterion;
        best = tryRange(best.model, std::exp(refined), criterion);
    }
    return best;
}

}  // namespace

double Variogram::Between(double h) const {
    return nugget + partialSill * Shape(model, h, range);
}

// Sets up the tree alone. Until Fit has filled the other members, neighbours_ is 0 and there are
// no residuals, so At must not be called.
ResidualKriging::ResidualKriging(const std::vector<PlaneStation>& stations) : tree_(stations) {}

// The order is constant, elevation, x, y, and the indices in columns_ refer to it. Fit and At both
// come through here, so the trend is evaluated on the same scaled columns it was solved on. The
// means and scales must be set first.
std::array<double, 4> ResidualKriging::TrendColumns(double x, double y, double elevation) const {
    return {1.0, (elevation - meanElevation_) * scales_[0], (x - meanX_) * scales_[1],
            (y - meanY_) * scales_[2]};
}

ResidualKriging ResidualKriging::Fit(const std::vector<PlaneStation>& stations,
                                     std::size_t neighbours) {
    const std::size_t n = stations.size();
    if (n < 3) {
        throw std::invalid_argument("kriging needs at least 3 stations, not " + std::to_string(n));
    }
    ResidualKriging fit(stations);
    // Every fit its own number, so that no thread takes the kept factors of one fit for
    // another's (a new fit may lie where an old one did).
    static std::atomic<std::uint64_t> fits{0};
    // Numbers start at 1, so no fit ever matches the 0 of a thread's still empty Factors.
    fit.id_ = ++fits;
    fit.neighbours_ = neighbours == 0 || neighbours > n ? n : neighbours;

    // The trend, on columns centred on the means and scaled to at most 1.
    for (const PlaneStation& s : stations) {
        fit.meanX_ += s.x;
        fit.meanY_ += s.y;
        fit.meanElevation_ += s.elevation;
    }
    const double count = static_cast<double>(n);
    fit.meanX_ /= count;
    fit.meanY_ /= count;
    fit.meanElevation_ /= count;
    double spreadZ = 0, spreadXY = 0;
    for (const PlaneStation& s : stations) {
        spreadZ = std::max(spreadZ, std::abs(s.elevation - fit.meanElevation_));
        spreadXY = std::max(spreadXY, std::hypot(s.x - fit.meanX_, s.y - fit.meanY_));
    }
    // Without scaling, positions of 100 000 m would put sums near 1e10 beside the constant's plain
    // count in the normal matrix. A spread of zero keeps the scale at 1 instead of dividing by
    // zero; its column is then all zeros and makes the larger trends singular.
    fit.scales_ = {spreadZ > 0 ? 1 / spreadZ : 1.0, spreadXY > 0 ? 1 / spreadXY : 1.0,
                   spreadXY > 0 ? 1 / spreadXY : 1.0};
    // The columns of the trend, the first set that the stations can support.
    const std::array<std::array<std::size_t, 4>, 4> sets = {
        {{0, 1, 2, 3}, {0, 1, 0, 0}, {0, 2, 3, 0}, {0, 0, 0, 0}}};
    // Only the first sizes[set] entries of a set count; the zeros after them are filling.
    const std::array<std::size_t, 4> sizes = {4, 2, 3, 1};
    std::array<double, 16> normal{};
    for (std::size_t set = 0; set < sets.size(); ++set) {
        const std::size_t p = sizes[set];
        // Five stations skip the four-term trend, which needs 6, and try elevation, which needs 4.
        // Three stations go straight to the mean, which this test lets through.
        if (p > 1 && n < p + 2) continue;
        fit.columns_ = sets[set];
        normal.fill(0.0);
        std::array<double, 4> right{};
        for (const PlaneStation& s : stations) {
            const auto c = fit.TrendColumns(s.x, s.y, s.elevation);
            for (std::size_t a = 0; a < p; ++a) {
                right[a] += c[fit.columns_[a]] * s.temperature;
                for (std::size_t b = 0; b < p; ++b) {
                    normal[a * p + b] += c[fit.columns_[a]] * c[fit.columns_[b]];
                }
            }
        }
        // The factors replace the sums in normal, and the break leaves them there for the
        // covariance below. After a refusal the next set starts from zeros again.
        if (!CholeskyFactor(normal.data(), p, 1e-9)) continue;
        CholeskySolve(normal.data(), p, right.data());
        fit.terms_ = p;
        fit.trend_ = right;
        break;
    }
    const std::size_t p = fit.terms_;
    fit.residuals_.resize(n);
    double squares = 0, scale = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlaneStation& s = stations[i];
        const auto c = fit.TrendColumns(s.x, s.y, s.elevation);
        double trend = 0;
        for (std::size_t a = 0; a < p; ++a) trend += c[fit.columns_[a]] * fit.trend_[a];
        fit.residuals_[i] = s.temperature - trend;
        squares += fit.residuals_[i] * fit.residuals_[i];
        scale = std::max(scale, std::abs(s.temperature));
    }
    // With the rule of p + 2 stations, and at least 3 for the mean alone, n - p is 2 or more here.
    const double residualVariance = n > p ? squares / static_cast<double>(n - p) : 0.0;
    for (std::size_t j = 0; j < p; ++j) {
        // Solving for a unit vector gives one column of the inverse. Note the two layouts: normal
        // is packed with p entries to a row, trendCovariance_ has 4 to a row whatever p is.
        std::array<double, 4> unit{};
        unit[j] = 1.0;
        CholeskySolve(normal.data(), p, unit.data());
        for (std::size_t i = 0; i < p; ++i)
            fit.trendCovariance_[i * 4 + j] = unit[i] * residualVariance;
    }

    // The empirical variogram.
    double largest = 0;
    // Every pair is visited here and once more for the bins, so the cost grows with the square of
    // the stations: 1000 of them make 499 500 pairs a pass.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            largest = std::max(
                largest, std::hypot(stations[i].x - stations[j].x, stations[i].y - stations[j].y));
        }
    }
    const double maxLag = largest / 2;
    const double width = maxLag > 0 ? maxLag / kBins : 1.0;
    std::vector<double> lagSum(kBins, 0.0), squareSum(kBins, 0.0);
    std::vector<std::size_t> pairs(kBins, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double h =
                std::hypot(stations[i].x - stations[j].x, stations[i].y - stations[j].y);
            // When all stations share one place maxLag is 0, and the second condition keeps their
            // pairs, all in the first bin.
            if (h >= maxLag && maxLag > 0) continue;
            // For h just under maxLag the quotient can round up to 15, one past the last bin.
            const auto bin = std::min(kBins - 1, static_cast<std::size_t>(h / width));
            const double difference = fit.residuals_[i] - fit.residuals_[j];
            lagSum[bin] += h;
            squareSum[bin] += difference * difference;
            ++pairs[bin];
        }
    }
    std::vector<double> lags, gammas, counts;
    for (std::size_t k = 0; k < kBins; ++k) {
        // An empty bin has no mean lag. Skipping it means that index k in lags, gammas and counts
        // is no longer the bin's number.
        if (pairs[k] == 0) continue;
        const double m = static_cast<double>(pairs[k]);
        fit.bins_.push_back({width * static_cast<double>(k), width * static_cast<double>(k + 1),
                             lagSum[k] / m, squareSum[k] / (2 * m), pairs[k]});
        lags.push_back(lagSum[k] / m);
        gammas.push_back(squareSum[k] / (2 * m));
        counts.push_back(m);
    }
    double meanGamma = 0, total = 0;
    // With no pair nearer than maxLag, as for three stations at the corners of an equilateral
    // triangle, total stays 0 and the mean is set to 0 rather than to 0 / 0.
    for (std::size_t k = 0; k < gammas.size(); ++k) {
        meanGamma += counts[k] * gammas[k];
        total += counts[k];
    }
    meanGamma = total > 0 ? meanGamma / total : 0.0;
    // Residuals that are all zero to rounding leave nothing to krige.
    const double negligible = 1e-20 * std::max(1.0, scale * scale);
    // For temperatures up to 30 the limit is 9e-18, which means residuals differing by about 4e-9.
    // The negated test also catches a NaN mean.
    if (!(meanGamma > negligible)) {
        fit.flat_ = true;
        fit.variogram_ = {Variogram::Model::Exponential, 0.0, 0.0, std::max(maxLag, 1.0)};
        return fit;
    }

    fit.variogram_ = FitModel(lags, gammas, counts, width, maxLag, meanGamma);
    return fit;
}

Prediction ResidualKriging::At(double x, double y, double elevation) const {
    const auto c = TrendColumns(x, y, elevation);
    double trend = 0, trendVariance = 0;
    for (std::size_t a = 0; a < terms_; ++a) {
        trend += c[columns_[a]] * trend_[a];
        for (std::size_t b = 0; b < terms_; ++b) {
            trendVariance += c[columns_[a]] * trendCovariance_[a * 4 + b] * c[columns_[b]];
        }
    }
    // Rounding can take this quadratic form slightly below zero, and its square root would then be
    // NaN.
    trendVariance = std::max(0.0, trendVariance);
    if (flat_) return {trend, std::sqrt(trendVariance)};

    // The kriging system depends only on which stations are the neighbours: they are taken in
    // the order of their indices, and each thread keeps the factors of its last system, which
    // the next cell most often shares. The factors are the same bits whether kept or made
    // again, so a cell's value is one whatever thread or order computes it.
    struct Factors {
        std::uint64_t fit = 0;
        std::vector<std::size_t> neighbours;
        std::vector<double> lu;
        std::vector<std::size_t> pivots;
        bool solvable = false;
    };
    thread_local Factors kept;
    thread_local std::vector<std::size_t> nearest;
    thread_local std::vector<double> right, toPlace;
    tree_.Nearest(x, y, neighbours_, nearest);
    std::sort(nearest.begin(), nearest.end());
    const std::vector<PlaneStation>& stations = tree_.stations();
    const std::size_t m = nearest.size(), size = m + 1;
    // Comparing the indices costs m steps, factoring the system about m cubed. The fit's number is
    // part of the key because the same indices mean other stations in another fit.
    if (kept.fit != id_ || kept.neighbours != nearest) {
        kept.fit = id_;
        kept.neighbours = nearest;
        // The zeros matter: the loops fill only entries off the diagonal, leaving gamma(0) = 0 for
        // each station with itself and 0 in the corner of the border.
        kept.lu.assign(size * size, 0.0);
        kept.pivots.resize(size);
        for (std::size_t i = 0; i < m; ++i) {
            const PlaneStation& a = stations[nearest[i]];
            for (std::size_t j = 0; j < i; ++j) {
                const PlaneStation& b = stations[nearest[j]];
                const double g = variogram_.Between(std::hypot(a.x - b.x, a.y - b.y));
                kept.lu[i * size + j] = g;
                kept.lu[j * size + i] = g;
            }
            // The border of ones forces the weights to sum to 1; the extra unknown that goes with
            // it is the Lagrange multiplier.
            kept.lu[i * size + m] = 1.0;
            kept.lu[m * size + i] = 1.0;
        }
        kept.solvable = LuFactor(kept.lu.data(), size, kept.pivots.data());
    }
    right.resize(size);
    for (std::size_t i = 0; i < m; ++i) {
        const PlaneStation& a = stations[nearest[i]];
        const double h = std::hypot(a.x - x, a.y - y);
        // At lag 0 the place is the station itself, so gamma is 0 and not the nugget. If no other
        // station lies there, the right side equals that station's column, its weight is 1 and the
        // prediction is its own reading.
        right[i] = h == 0.0 ? 0.0 : variogram_.Between(h);
    }
    right[m] = 1.0;
    // The solve below overwrites right with the weights, while the variance still needs the
    // original values.
    toPlace.assign(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(m));
    double residual = 0, variance = 0;
    if (kept.solvable) {
        LuSolve(kept.lu.data(), size, kept.pivots.data(), right.data());
        for (std::size_t i = 0; i < m; ++i) {
            residual += right[i] * residuals_[nearest[i]];
            variance += right[i] * toPlace[i];
        }
        // Adds the multiplier. With one neighbour at gamma 0.5 the weight is 1 and the multiplier
        // 0.5, so the variance is 0.5 + 0.5 = 1.
        variance += right[m];
    } else {
        for (std::size_t i = 0; i < m; ++i) residual += residuals_[nearest[i]];
        residual /= static_cast<double>(m);
        variance = variogram_.sill();
    }
    variance = std::max(0.0, variance);
    return {trend + residual, std::sqrt(variance + trendVariance)};
}

std::string ResidualKriging::Description() const {
    std::string text = "kriging of the residuals of a trend on ";
    // The four sets of trend columns differ in size, so terms_ alone tells which was taken.
    // Another set of an existing size would need columns_ here too.
    text += terms_ == 4   ? "elevation and position"
            : terms_ == 3 ? "position"
            : terms_ == 2 ? "elevation"
                          : "the mean";
    if (flat_) return text + ", which leaves none";
    text += variogram_.model == Variogram::Model::Exponential ? "; exponential" : "; spherical";
    text += " variogram: nugget ";
    AppendSummaryNumber(text, variogram_.nugget);
    text += ", partial sill ";
    AppendSummaryNumber(text, variogram_.partialSill);
    text += ", range ";
    AppendSummaryNumber(text, variogram_.range);
    text += "; ";
    text += std::to_string(neighbours_);
    text += " nearest stations";
    return text;
}

}  // namespace zorvale
