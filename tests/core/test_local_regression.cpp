// The local weighted regression against a reference written here from its definition with whole
// matrices (the hat matrix, the weighted residual variance, the row of the fit at the place), on
// projected and geographic networks, its fallbacks, and a network with a known truth.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/local_regression.h"
#include "calc/stations/nearest_stations.h"
#include "station_networks.h"

namespace {

using namespace zorvale;
using namespace zorvale::testing;

// The fit with the first p of the columns 1, z - z0, x - x0, y - y0, from the definition.
Prediction ReferenceFit(const std::vector<PlaneStation>& all, const std::vector<std::size_t>& list,
                        double x0, double y0, double z0, std::size_t p) {
    const std::size_t n = list.size();
    double dK = 0;
    for (const std::size_t i : list) dK = std::max(dK, std::hypot(all[i].x - x0, all[i].y - y0));
    std::vector<double> X(n * p), w(n), t(n);
    for (std::size_t r = 0; r < n; ++r) {
        const PlaneStation& s = all[list[r]];
        const double columns[] = {1.0, s.elevation - z0, s.x - x0, s.y - y0};
        for (std::size_t c = 0; c < p; ++c) X[r * p + c] = columns[c];
        const double d = std::hypot(s.x - x0, s.y - y0);
        w[r] = dK > 0 ? std::exp(-2 * (d / dK) * (d / dK)) : 1.0;
        t[r] = s.temperature;
    }
    // G = (X'WX)^-1 X'W, p x n, column by column through the dense solver.
    std::vector<double> xtwx(p * p, 0.0);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b)
            for (std::size_t r = 0; r < n; ++r)
                xtwx[a * p + b] += X[r * p + a] * w[r] * X[r * p + b];
    std::vector<double> G(p * n);
    for (std::size_t r = 0; r < n; ++r) {
        std::vector<double> col(p);
        for (std::size_t a = 0; a < p; ++a) col[a] = X[r * p + a] * w[r];
        const auto g = SolveDense(xtwx, col);
        for (std::size_t a = 0; a < p; ++a) G[a * n + r] = g[a];
    }
    std::vector<double> H(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t a = 0; a < p; ++a) H[i * n + j] += X[i * p + a] * G[a * n + j];
    double value = 0, leverage = 0;
    for (std::size_t r = 0; r < n; ++r) {
        value += G[r] * t[r];
        leverage += G[r] * G[r];
    }
    // e = (I - H) t; the freedom tr(W (I - H)(I - H)').
    double weighted = 0, freedom = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double e = t[i];
        for (std::size_t j = 0; j < n; ++j) e -= H[i * n + j] * t[j];
        weighted += w[i] * e * e;
        for (std::size_t j = 0; j < n; ++j) {
            const double m = (i == j ? 1.0 : 0.0) - H[i * n + j];
            freedom += w[i] * m * m;
        }
    }
    const double variance = freedom > 1e-9 ? weighted / freedom : 0.0;
    return {value, std::sqrt(variance * (1 + leverage))};
}

TEST(LocalRegression, MatchesTheReferenceOnAProjectedNetwork) {
    const auto stations = SyntheticNetwork(185, 11, 0.4);
    const NearestStations tree(stations);
    std::vector<std::size_t> nearest;
    for (int cell = 0; cell < 60; ++cell) {
        const double x = -95000.0 + 3100.0 * cell, y = 80000.0 - 2700.0 * cell;
        const double z = Terrain(x, y);
        tree.Nearest(x, y, 30, nearest);
        const LocalFit fit = LocalRegressionAt(stations, nearest, x, y, z);
        const Prediction expected = ReferenceFit(stations, nearest, x, y, z, 4);
        ASSERT_EQ(fit.predictors, 4);
        EXPECT_NEAR(fit.prediction.value, expected.value, 1e-9) << cell;
        EXPECT_NEAR(fit.prediction.standardError, expected.standardError, 1e-9) << cell;
        EXPECT_GT(fit.prediction.standardError, 0.1);
    }
}

TEST(LocalRegression, MatchesTheReferenceOnAGeographicNetworkThroughItsPlane) {
    // The synthetic network laid over the Alps at about 111 km a degree; the reference puts it
    // on the plane by the haversine and bearing, the program by LocalPlane.
    const auto metres = SyntheticNetwork(120, 5, 0.3);
    const GeographicNetwork network(metres, 9.0, 46.0, 80000.0);
    const LocalPlane& plane = network.plane;
    const auto& onPlane = network.onPlane;
    const auto& reference = network.reference;
    const NearestStations tree(onPlane);
    std::vector<std::size_t> nearest;
    for (int cell = 0; cell < 40; ++cell) {
        const double lon = 7.9 + 0.055 * cell, lat = 45.2 + 0.04 * cell, z = 300.0 + 50.0 * cell;
        const auto [x, y] = plane.ToPlane(lon, lat);
        const auto [rx, ry] = network.Reference(lon, lat);
        tree.Nearest(x, y, 30, nearest);
        const LocalFit fit = LocalRegressionAt(onPlane, nearest, x, y, z);
        const Prediction expected = ReferenceFit(reference, nearest, rx, ry, z, 4);
        EXPECT_NEAR(fit.prediction.value, expected.value, 0.01) << cell;
        EXPECT_NEAR(fit.prediction.standardError, expected.standardError, 0.01) << cell;
    }
}

TEST(LocalRegression, FallsBackToFewerPredictorsWhereTheFitIsDegenerate) {
    const auto stations = SyntheticNetwork(30, 3, 0.5);
    std::vector<PlaneStation> oneElevation = stations, onALine = stations, atOnePlace = stations;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        oneElevation[i].elevation = 800.0;
        onALine[i].y = 0.5 * onALine[i].x + 1000.0;
        atOnePlace[i].x = 2000.0;
        atOnePlace[i].y = -3000.0;
    }
    std::vector<std::size_t> all(30), five{0, 1, 2, 3, 4}, three{7, 8, 9}, one{6};
    for (std::size_t i = 0; i < 30; ++i) all[i] = i;
    const struct {
        const char* name;
        const std::vector<PlaneStation>& network;
        const std::vector<std::size_t>& list;
        std::size_t predictors;
    } cases[] = {
        {"every predictor", stations, all, 4},
        {"five stations: too few for a plane", stations, five, 2},
        {"three stations: too few for a slope", stations, three, 1},
        {"one elevation", oneElevation, all, 1},
        {"places on a line", onALine, all, 2},
        {"all at one place", atOnePlace, all, 2},
        {"one station", stations, one, 1},
    };
    for (const auto& c : cases) {
        const LocalFit fit = LocalRegressionAt(c.network, c.list, 1500.0, -2500.0, 1200.0);
        EXPECT_EQ(fit.predictors, static_cast<int>(c.predictors)) << c.name;
        const Prediction expected =
            ReferenceFit(c.network, c.list, 1500.0, -2500.0, 1200.0, c.predictors);
        EXPECT_NEAR(fit.prediction.value, expected.value, 1e-8) << c.name;
        EXPECT_NEAR(fit.prediction.standardError, expected.standardError, 1e-8) << c.name;
        EXPECT_TRUE(std::isfinite(fit.prediction.standardError)) << c.name;
    }
    // One station: its own temperature, and no spread to tell.
    const LocalFit single = LocalRegressionAt(stations, one, 0, 0, 0);
    EXPECT_EQ(single.prediction.value, stations[6].temperature);
    EXPECT_EQ(single.prediction.standardError, 0.0);
    EXPECT_THROW(LocalRegressionAt(stations, {}, 0, 0, 0), std::invalid_argument);
}

TEST(LocalRegression, ReproducesAnExactPlaneWithNoError) {
    std::vector<PlaneStation> stations;
    for (int i = 0; i < 12; ++i) {
        const double x = 1000.0 * (i % 4), y = 1500.0 * (i / 4), z = 200.0 + 97.0 * ((i * 5) % 7);
        stations.push_back({x, y, z, 15.0 - 0.0065 * z + 0.0002 * x - 0.0001 * y});
    }
    std::vector<std::size_t> all(12);
    for (std::size_t i = 0; i < 12; ++i) all[i] = i;
    const LocalFit fit = LocalRegressionAt(stations, all, 1234.0, 987.0, 1500.0);
    EXPECT_EQ(fit.predictors, 4);
    EXPECT_NEAR(fit.prediction.value, 15.0 - 0.0065 * 1500 + 0.0002 * 1234 - 0.0001 * 987, 1e-10);
    EXPECT_NEAR(fit.prediction.standardError, 0.0, 1e-9);
}

TEST(LocalRegression, BeatsInverseDistanceOnAKnownTruthAndItsErrorHoldsTwoThirds) {
    // Leave-one-out over a network with a horizontal gradient, a lapse rate that changes across
    // it and noise of 0.3 degrees: the local fit must beat inverse distance with the one fitted
    // lapse rate by a tenth, and its standard error must hold about 68 % of its errors.
    const auto stations = SyntheticNetwork(185, 21, 0.3);
    const NearestStations tree(stations);
    std::vector<std::size_t> nearest;
    double local = 0, baseline = 0;
    int within = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const PlaneStation& s = stations[i];
        tree.Nearest(s.x, s.y, 30, nearest, i);
        const LocalFit fit = LocalRegressionAt(stations, nearest, s.x, s.y, s.elevation);
        const double error = std::abs(fit.prediction.value - s.temperature);
        local += error;
        within += error <= fit.prediction.standardError;
        baseline +=
            std::abs(InverseDistanceBaseline(stations, s.x, s.y, s.elevation, i) - s.temperature);
    }
    const double n = static_cast<double>(stations.size());
    EXPECT_LT(local / n, 0.9 * baseline / n) << "local " << local / n << " idw " << baseline / n;
    EXPECT_GT(within / n, 0.58);
    EXPECT_LT(within / n, 0.80);
}

}  // namespace
