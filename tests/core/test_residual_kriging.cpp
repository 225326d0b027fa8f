// Kriging of residuals against a reference written here: the trend by the plain normal
// equations, the empirical variogram from its definition, the fitted model against a search of
// every nugget, sill and range, and the full ordinary kriging system solved whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/residual_kriging.h"
#include "station_networks.h"

namespace {

using namespace zorvale;
using namespace zorvale::testing;

// Unlike Variogram::Between, which the first test expects to return the nugget at zero distance,
// this returns 0 there. That zero makes the reference exact: at a station's own place its
// right-hand side matches that station's row, so all the weight falls on it. The 3 in the exponent
// makes range the distance where the exponential has reached 1 - e^-3, about 95 percent, of its
// partial sill, while the spherical reaches all of it at u = 1 and stays flat.
double ModelGamma(const Variogram& v, double h) {
    if (h == 0) return 0;
    const double u = h / v.range;
    const double shape = v.model == Variogram::Model::Exponential
                             ? 1 - std::exp(-3 * u)
                             : (u < 1 ? 1.5 * u - 0.5 * u * u * u : 1.0);
    return v.nugget + v.partialSill * shape;
}

struct ReferenceTrend {
    std::vector<double> beta;           // on 1, z, x, y (as many as the fit's terms)
    // Row-major, p by p. Kept because the uncertainty of the trend at a new point needs it as well
    // as the coefficients.
    std::vector<double> inverseNormal;  // (X'X)^-1
    std::vector<double> residuals;
    double variance;
};

// Takes a prefix of the fixed order, so p may be at most 4 and the order matters: p = 3 means 1,
// elevation and x. The callers here all pass 4.
std::vector<double> Columns(const PlaneStation& s, std::size_t p) {
    const double all[] = {1.0, s.elevation, s.x, s.y};
    return {all, all + p};
}

ReferenceTrend Trend(const std::vector<PlaneStation>& stations, std::size_t p) {
    std::vector<double> xtx(p * p, 0.0), xty(p, 0.0);
    for (const auto& s : stations) {
        const auto c = Columns(s, p);
        for (std::size_t a = 0; a < p; ++a) {
            xty[a] += c[a] * s.temperature;
            for (std::size_t b = 0; b < p; ++b) xtx[a * p + b] += c[a] * c[b];
        }
    }
    ReferenceTrend trend{SolveDense(xtx, xty), std::vector<double>(p * p), {}, 0};
    // Builds the inverse a column at a time: solving X'X against the j-th unit vector gives column
    // j.
    for (std::size_t j = 0; j < p; ++j) {
        std::vector<double> unit(p, 0.0);
        unit[j] = 1;
        const auto column = SolveDense(xtx, unit);
        for (std::size_t i = 0; i < p; ++i) trend.inverseNormal[i * p + j] = column[i];
    }
    double squares = 0;
    for (const auto& s : stations) {
        const auto c = Columns(s, p);
        double t = 0;
        for (std::size_t a = 0; a < p; ++a) t += c[a] * trend.beta[a];
        trend.residuals.push_back(s.temperature - t);
        squares += (s.temperature - t) * (s.temperature - t);
    }
    // Unbiased residual variance, dividing by the degrees of freedom: 150 stations and 4 terms
    // leave 146. There must be more stations than terms.
    trend.variance = squares / static_cast<double>(stations.size() - p);
    return trend;
}

// Ordinary kriging from the k nearest (all when k = 0) with the whole system solved at once.
Prediction ReferenceKriging(const std::vector<PlaneStation>& stations, const Variogram& v,
                            std::size_t terms, std::size_t k, double x, double y, double z) {
    const ReferenceTrend trend = Trend(stations, terms);
    std::vector<std::size_t> order(stations.size());
    std::iota(order.begin(), order.end(), 0);
    const auto distance = [&](std::size_t i) {
        return std::hypot(stations[i].x - x, stations[i].y - y);
    };
    // Stable, so stations at equal distances stay in index order and the choice of the k nearest
    // is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    if (k > 0 && k < order.size()) order.resize(k);
    // One row and column more than the stations, for the condition that the weights sum to 1. The
    // vector b starts as all ones, so its last entry already holds that sum, and the corner of the
    // matrix stays 0.
    const std::size_t m = order.size(), n = m + 1;
    std::vector<double> a(n * n, 0.0), b(n, 1.0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const auto& si = stations[order[i]];
            const auto& sj = stations[order[j]];
            a[i * n + j] = i == j ? 0.0 : ModelGamma(v, std::hypot(si.x - sj.x, si.y - sj.y));
            // Two different stations at one place get ModelGamma's 0, which would make their rows
            // identical and the system singular. The nugget between them keeps the rows apart.
            if (i != j && a[i * n + j] == 0) a[i * n + j] = v.nugget;
        }
        a[i * n + m] = a[m * n + i] = 1;
        b[i] = ModelGamma(v, distance(order[i]));
    }
    const auto w = SolveDense(a, b);
    // The last unknown is the Lagrange multiplier of the sum condition. The kriging variance is
    // that multiplier plus the sum of weight times semivariance to the target.
    double residual = 0, variance = w[m];
    for (std::size_t i = 0; i < m; ++i) {
        residual += w[i] * trend.residuals[order[i]];
        variance += w[i] * b[i];
    }
    // The fourth value stands where a station's temperature would be, and Columns never reads it.
    const auto c = Columns({x, y, z, 0}, terms);
    double value = residual, trendVariance = 0;
    for (std::size_t i = 0; i < terms; ++i) {
        value += c[i] * trend.beta[i];
        for (std::size_t j = 0; j < terms; ++j) {
            // Builds s^2 c'(X'X)^-1 c, the variance of the fitted trend at this point. It grows as
            // the point moves away from the positions and elevations the stations cover.
            trendVariance += c[i] * trend.inverseNormal[i * terms + j] * c[j] * trend.variance;
        }
    }
    return {value, std::sqrt(variance + trendVariance)};
}

TEST(Variogram, FollowsItsModels) {
    const Variogram exponential{Variogram::Model::Exponential, 0.1, 0.5, 30000};
    const Variogram spherical{Variogram::Model::Spherical, 0.1, 0.5, 30000};
    // Worked by hand rather than through ModelGamma. At 10000 the exponential's exponent is -3 *
    // 10000 / 30000 = -1. At 15000 the spherical has u = 0.5, so its shape is 1.5 * 0.5 - 0.5 *
    // 0.125 = 0.6875. Beyond the range it stays at the full sill, 0.1 + 0.5.
    const struct {
        const Variogram& v;
        double h, gamma;
    } cases[] = {
        {exponential, 0, 0.1},  // two stations at one place still differ by the nugget
        {exponential, 10000, 0.1 + 0.5 * (1 - std::exp(-1.0))},
        {exponential, 30000, 0.1 + 0.5 * 0.950212931632136},
        {spherical, 15000, 0.1 + 0.5 * (0.75 - 0.0625)},
        {spherical, 30000, 0.6},
        {spherical, 90000, 0.6},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.v.Between(c.h), c.gamma, 1e-12) << c.h;
}

TEST(ResidualKriging, MatchesTheWholeSystemOnAProjectedNetwork) {
    const auto stations = SyntheticNetwork(150, 17, 0.4);
    // 30 tests the nearest-neighbour systems and 0 the single system over all 150 stations.
    for (const std::size_t k : {std::size_t{30}, std::size_t{0}}) {
        const auto fit = ResidualKriging::Fit(stations, k);
        // Fatal on failure, because the reference below is told to use four terms and a comparison
        // with any other trend would mean nothing.
        ASSERT_EQ(fit.trendTerms(), 4);
        EXPECT_GT(fit.variogram().sill(), 0.0);
        for (int cell = 0; cell < 25; ++cell) {
            const double x = -90000.0 + 7300.0 * cell, y = 70000.0 - 5100.0 * cell;
            const double z = Terrain(x, y);
            const Prediction got = fit.At(x, y, z);
            // The reference borrows the fit's own variogram, so this compares only the trend and
            // the kriging solution. The variogram has its own test below.
            const Prediction expected = ReferenceKriging(stations, fit.variogram(), 4, k, x, y, z);
            EXPECT_NEAR(got.value, expected.value, 1e-7) << "k " << k << " cell " << cell;
            EXPECT_NEAR(got.standardError, expected.standardError, 1e-7)
                << "k " << k << " cell " << cell;
        }
        // At a station's place the kriged surface passes through its reading.
        const Prediction at = fit.At(stations[3].x, stations[3].y, stations[3].elevation);
        EXPECT_NEAR(at.value, stations[3].temperature, 1e-9);
    }
}

TEST(ResidualKriging, GivesACellOneValueWhateverTheOrderThreadOrOtherFitBefore) {
    // Each thread keeps the factors of its last kriging system: a cell must come out the same
    // bits swept forwards, backwards, on another thread, or between the cells of another fit
    // that shares its stations' indices.
    const auto stations = SyntheticNetwork(150, 17, 0.4);
    const auto fit = ResidualKriging::Fit(stations, 20);
    auto shifted = stations;
    // Only temperatures change. Positions stay, so both fits choose the same neighbour indices for
    // a cell, and kept factors could be confused if they were recognised by indices alone.
    for (auto& s : shifted) s.temperature += 0.01 * s.x / 1000.0;
    const auto other = ResidualKriging::Fit(shifted, 20);
    std::vector<std::pair<double, double>> cells;
    for (int i = 0; i < 400; ++i) cells.push_back({-99000.0 + 495.0 * i, 30000.0 - 100.0 * i});
    std::vector<Prediction> forwards, backwards(cells.size()), threaded(cells.size()), interleaved;
    for (const auto& [x, y] : cells) forwards.push_back(fit.At(x, y, Terrain(x, y)));
    // The decrement sits in the condition, so the body runs from the last index down to 0 without
    // the unsigned counter wrapping inside it.
    for (std::size_t i = cells.size(); i-- > 0;) {
        backwards[i] =
            fit.At(cells[i].first, cells[i].second, Terrain(cells[i].first, cells[i].second));
    }
    std::thread([&] {
        // Every second cell, so this thread also meets a different sequence of neighbourhoods. The
        // odd entries are never filled, which is why only even ones are compared below.
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            threaded[i] =
                fit.At(cells[i].first, cells[i].second, Terrain(cells[i].first, cells[i].second));
        }
    }).join();
    for (const auto& [x, y] : cells) {
        // The result is dropped: the call is there to leave the other fit's system behind on this
        // thread before the next cell is asked of the first fit.
        other.At(x, y, Terrain(x, y));
        interleaved.push_back(fit.At(x, y, Terrain(x, y)));
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Exact equality on purpose. A tolerance would hide a result that depends on which system
        // was solved before.
        EXPECT_EQ(forwards[i].value, backwards[i].value) << i;
        EXPECT_EQ(forwards[i].standardError, backwards[i].standardError) << i;
        EXPECT_EQ(forwards[i].value, interleaved[i].value) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(forwards[i].value, threaded[i].value) << i;
        }
    }
    EXPECT_NE(other.At(0, 0, 1000).value, fit.At(0, 0, 1000).value);
}

TEST(ResidualKriging, MatchesOnAGeographicNetworkThroughItsPlane) {
    const auto metres = SyntheticNetwork(100, 23, 0.3);
    const GeographicNetwork network(metres, -3.0, 56.0, 75000.0);
    const LocalPlane& plane = network.plane;
    const auto& onPlane = network.onPlane;
    const auto& reference = network.reference;
    const auto fit = ResidualKriging::Fit(onPlane, 30);
    for (int cell = 0; cell < 20; ++cell) {
        const double lon = -4.2 + 0.12 * cell, lat = 55.3 + 0.07 * cell, z = 100.0 + 90.0 * cell;
        const auto [x, y] = plane.ToPlane(lon, lat);
        const auto [rx, ry] = network.Reference(lon, lat);
        const Prediction got = fit.At(x, y, z);
        // The two sides use separately obtained coordinates for the same places, and the variogram
        // fitted on the plane is applied to reference distances, hence a tolerance of 0.01 where
        // the projected network allows 1e-7.
        const Prediction expected = ReferenceKriging(reference, fit.variogram(), 4, 30, rx, ry, z);
        EXPECT_NEAR(got.value, expected.value, 0.01) << cell;
        EXPECT_NEAR(got.standardError, expected.standardError, 0.01) << cell;
    }
}

TEST(ResidualKriging, FitsTheEmpiricalVariogramByCressiesWeights) {
    const auto stations = SyntheticNetwork(120, 31, 0.5);
    const auto fit = ResidualKriging::Fit(stations, 30);
    const auto residuals = Trend(stations, 4).residuals;
    // The bins from their definition: 15 of equal width to half the largest distance.
    double largest = 0;
    for (const auto& a : stations)
        for (const auto& b : stations)
            largest = std::max(largest, std::hypot(a.x - b.x, a.y - b.y));
    const double width = largest / 2 / 15;
    std::vector<double> lag(15, 0), squares(15, 0), pairs(15, 0);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        for (std::size_t j = i + 1; j < stations.size(); ++j) {
            const double h =
                std::hypot(stations[i].x - stations[j].x, stations[i].y - stations[j].y);
            // Pairs at half the largest distance or more belong to no bin. One at exactly half
            // would otherwise index bin 15, past the end. With a largest distance of 300000 the
            // width is 10000, and a pair 25000 apart goes to bin 2.
            if (h >= largest / 2) continue;
            const auto k = static_cast<std::size_t>(h / width);
            lag[k] += h;
            squares[k] += (residuals[i] - residuals[j]) * (residuals[i] - residuals[j]);
            pairs[k] += 1;
        }
    }
    ASSERT_EQ(fit.bins().size(), 15U);
    for (std::size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(static_cast<double>(fit.bins()[k].pairs), pairs[k]) << k;
        // Every bin has to hold at least one pair: an empty one gives 0 / 0 here, and a NaN fails
        // the comparison. Keep this in mind when changing the network or its size.
        EXPECT_NEAR(fit.bins()[k].lag, lag[k] / pairs[k], 1e-6) << k;
        EXPECT_NEAR(fit.bins()[k].semivariance, squares[k] / (2 * pairs[k]), 1e-9) << k;
    }
    // No nugget, sill and range of either model on a fine search does better than the fit by
    // Cressie's criterion sum N_k (gamma_k / model - 1)^2 (beyond the search's own coarseness).
    const auto criterion = [&](const Variogram& v) {
        double sum = 0;
        for (std::size_t k = 0; k < 15; ++k) {
            // For example, a bin of 40 pairs with semivariance 0.3 where the model says 0.25 has
            // ratio 1.2 and adds 40 * 0.04 = 1.6. Bins with many pairs weigh more.
            const double ratio = squares[k] / (2 * pairs[k]) / ModelGamma(v, lag[k] / pairs[k]);
            sum += pairs[k] * (ratio - 1) * (ratio - 1);
        }
        return sum;
    };
    // The largest empirical semivariance sets the scale of the search: nuggets run from 0 to top
    // and partial sills from 0 to 1.5 times top.
    double top = 0;
    for (std::size_t k = 0; k < 15; ++k) top = std::max(top, squares[k] / (2 * pairs[k]));
    double searched = HUGE_VAL;
    for (const auto model : {Variogram::Model::Exponential, Variogram::Model::Spherical}) {
        for (int r = 0; r < 120; ++r) {
            // Geometric steps, from a quarter of a bin width at r = 0 to 60 widths at r = 119,
            // which is twice the largest station distance.
            const double range = width / 4 * std::pow(16.0 * 15.0, r / 119.0);
            for (int a = 0; a <= 60; ++a) {
                for (int b = 0; b <= 60; ++b) {
                    // Nugget and partial sill both 0 give a model of 0 everywhere, and the
                    // criterion would divide by it.
                    if (a + b == 0) continue;
                    searched = std::min(
                        searched, criterion({model, top * a / 60.0, top * 1.5 * b / 60.0, range}));
                }
            }
        }
    }
    // One-sided: the fit may beat the grid, since it is not bound to grid points. The small
    // absolute term matters when the criterion itself is close to 0.
    EXPECT_LE(criterion(fit.variogram()), searched * 1.001 + 1e-9)
        << fit.Description() << " against " << searched;
    EXPECT_NE(fit.Description().find("variogram: nugget "), std::string::npos) << fit.Description();
}

TEST(ResidualKriging, BeatsInverseDistanceOnAKnownTruthAndItsErrorHoldsTwoThirds) {
    const auto stations = SyntheticNetwork(185, 21, 0.3);
    double kriged = 0, baseline = 0;
    int within = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        std::vector<PlaneStation> others = stations;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const PlaneStation& s = stations[i];
        // Refitted for each station left out, so neither the trend, the variogram nor the
        // neighbours have seen the reading being predicted.
        const Prediction p = ResidualKriging::Fit(others, 30).At(s.x, s.y, s.elevation);
        const double error = std::abs(p.value - s.temperature);
        kriged += error;
        within += error <= p.standardError;
        baseline +=
            std::abs(InverseDistanceBaseline(stations, s.x, s.y, s.elevation, i) - s.temperature);
    }
    const double n = static_cast<double>(stations.size());
    EXPECT_LT(kriged / n, 0.9 * baseline / n)
        << "kriging " << kriged / n << " idw " << baseline / n;
    // A normal error falls within one standard error about 68 percent of the time. For 185
    // stations the band accepts counts from 108 to 147, so standard errors much too small or much
    // too large both fail.
    EXPECT_GT(within / n, 0.58);
    EXPECT_LT(within / n, 0.80);
}

TEST(ResidualKriging, SaysWhatItNeedsAndStaysFiniteOnDegenerateNetworks) {
    try {
        ResidualKriging::Fit({{0, 0, 0, 1}, {1, 1, 1, 2}}, 30);
        ADD_FAILURE() << "two stations were taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "kriging needs at least 3 stations, not 2");
    }
    // A perfect plane: nothing left to krige, the trend alone. Stations sharing a place with no
    // spread between them. All at one elevation: a trend without elevation.
    std::vector<PlaneStation> plane, shared, level;
    for (int i = 0; i < 20; ++i) {
        // The factor 7 modulo 11 scatters the elevations over the 5 by 4 grid, so that z is not a
        // linear function of x and y and the trend can tell their effects apart.
        const double x = 1000.0 * (i % 5), y = 800.0 * (i / 5), z = 100.0 + 37.0 * ((i * 7) % 11);
        plane.push_back({x, y, z, 12 - 0.006 * z + 1e-4 * x});
        // Ten stations at each of two points, all with y = 0. Temperature is 10 at one and 11 at
        // the other, so every difference is between the places.
        shared.push_back({i < 10 ? 0.0 : 5000.0, 0.0, 300.0 + (i % 3), 10.0 + (i < 10 ? 0 : 1)});
        level.push_back({x, y, 500.0, 10 + 1e-4 * x + 0.2 * ((i * 3) % 5)});
    }
    const auto flat = ResidualKriging::Fit(plane, 10);
    const Prediction p = flat.At(2500, 1200, 700);
    // The plane's own formula, with 1e-4 * 2500 = 0.25, gives 8.05. The residuals are zero but for
    // rounding, so the standard error must nearly vanish too.
    EXPECT_NEAR(p.value, 12 - 0.006 * 700 + 0.25, 1e-9);
    EXPECT_LT(p.standardError, 1e-6);
    for (const auto* network : {&shared, &level}) {
        const auto fit = ResidualKriging::Fit(*network, 8);
        // Just outside the network, beside the first shared place, halfway, and beside the second.
        // With 8 neighbours out of ten stations at one point, a whole system can consist of
        // stations at zero distance from each other.
        for (const double x : {-100.0, 0.0, 2500.0, 5000.0}) {
            const Prediction q = fit.At(x, 10.0, 320.0);
            EXPECT_TRUE(std::isfinite(q.value) && std::isfinite(q.standardError))
                << fit.Description();
        }
    }
    // With one elevation the trend keeps position: 1, x and y.
    EXPECT_EQ(ResidualKriging::Fit(level, 8).trendTerms(), 3);
}

}  // namespace
