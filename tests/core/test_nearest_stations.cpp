// The plane about a network in longitude and latitude, and the stations nearest a place, each
// against a reference written here: great circles by the haversine, and every station sorted by
// its distance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/nearest_stations.h"

namespace {

using namespace zorvale;

constexpr double kRadius = 6371008.8;
constexpr double kDegree = std::numbers::pi / 180.0;

// The great-circle distance and the initial bearing (radians east of north) from a to b.
double Haversine(double lon1, double lat1, double lon2, double lat2) {
    const double dPhi = (lat2 - lat1) * kDegree, dLambda = (lon2 - lon1) * kDegree;
    const double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                     std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::sin(dLambda / 2) *
                         std::sin(dLambda / 2);
    return 2 * kRadius * std::asin(std::sqrt(h));
}
double Bearing(double lon1, double lat1, double lon2, double lat2) {
    const double phi1 = lat1 * kDegree, phi2 = lat2 * kDegree, dLambda = (lon2 - lon1) * kDegree;
    return std::atan2(
        std::sin(dLambda) * std::cos(phi2),
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
}

TEST(LocalPlane, KeepsDistanceAndBearingFromTheCentre) {
    // A network in the Alps: the centre is where the mean unit vector points.
    const std::vector<std::pair<double, double>> places = {
        {6.5, 45.8}, {7.9, 46.6}, {10.2, 46.1}, {8.3, 47.4}, {9.0, 45.5}};
    const LocalPlane plane = LocalPlane::About(places);
    double sx = 0, sy = 0, sz = 0;
    for (const auto& [lon, lat] : places) {
        sx += std::cos(lat * kDegree) * std::cos(lon * kDegree);
        sy += std::cos(lat * kDegree) * std::sin(lon * kDegree);
        sz += std::sin(lat * kDegree);
    }
    EXPECT_NEAR(plane.centreLongitude(), std::atan2(sy, sx) / kDegree, 1e-12);
    EXPECT_NEAR(plane.centreLatitude(), std::atan2(sz, std::hypot(sx, sy)) / kDegree, 1e-12);
    const double lon0 = plane.centreLongitude(), lat0 = plane.centreLatitude();
    const auto centre = plane.ToPlane(lon0, lat0);
    EXPECT_EQ(centre.first, 0.0);
    EXPECT_EQ(centre.second, 0.0);
    for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{
             {6.5, 45.8}, {10.2, 46.1}, {8.0, 60.0}, {-120.0, -30.0}, {lon0, lat0 + 0.001}}) {
        const auto [x, y] = plane.ToPlane(lon, lat);
        const double d = Haversine(lon0, lat0, lon, lat);
        const double bearing = Bearing(lon0, lat0, lon, lat);
        EXPECT_NEAR(std::hypot(x, y), d, 1e-6 * d + 1e-6) << lon << " " << lat;
        EXPECT_NEAR(x, d * std::sin(bearing), 1e-6 * d + 1e-6) << lon << " " << lat;
        EXPECT_NEAR(y, d * std::cos(bearing), 1e-6 * d + 1e-6) << lon << " " << lat;
    }
    // Between two stations 300 km apart the plane keeps the great circle within 0.2 %.
    const auto a = plane.ToPlane(6.5, 45.8), b = plane.ToPlane(10.2, 46.1);
    const double onSphere = Haversine(6.5, 45.8, 10.2, 46.1);
    EXPECT_NEAR(std::hypot(a.first - b.first, a.second - b.second), onSphere, 0.002 * onSphere);
}

TEST(LocalPlane, CentresANetworkAcrossTheAntimeridianAmongItsStations) {
    const LocalPlane plane = LocalPlane::About({{179.0, -17.0}, {-179.0, -17.0}, {178.5, -18.0}});
    EXPECT_GT(std::abs(plane.centreLongitude()), 178.0);
    const auto [x, y] = plane.ToPlane(-179.0, -17.0);
    EXPECT_LT(std::hypot(x, y), 300000.0);
    // No places, or places whose vectors cancel: a plane all the same, never a NaN.
    const LocalPlane none = LocalPlane::About({});
    EXPECT_EQ(none.centreLongitude(), 0.0);
    const LocalPlane opposite = LocalPlane::About({{10.0, 20.0}, {-170.0, -20.0}});
    EXPECT_EQ(opposite.centreLongitude(), 10.0);
    EXPECT_EQ(opposite.centreLatitude(), 20.0);
    const auto antipode = opposite.ToPlane(-170.0, -20.0);
    EXPECT_TRUE(std::isfinite(antipode.first) && std::isfinite(antipode.second));
}

// Every station sorted by squared distance, then index: what the tree must give.
std::vector<std::size_t> BruteNearest(const std::vector<PlaneStation>& stations, double x, double y,
                                      std::size_t k, std::size_t skip) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (i != skip) all.push_back(i);
    }
    const auto squared = [&](std::size_t i) {
        const double dx = stations[i].x - x, dy = stations[i].y - y;
        return dx * dx + dy * dy;
    };
    std::stable_sort(all.begin(), all.end(),
                     [&](std::size_t a, std::size_t b) { return squared(a) < squared(b); });
    all.resize(std::min(k, all.size()));
    return all;
}

TEST(NearestStations, MatchesEveryStationSortedByDistanceTiesByIndex) {
    // Three networks: scattered; on a coarse lattice, where distances tie everywhere and some
    // stations share a place; and all in one column.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-50000.0, 50000.0);
    std::uniform_int_distribution<int> lattice(-4, 4);
    std::vector<std::vector<PlaneStation>> networks(3);
    for (int i = 0; i < 700; ++i) networks[0].push_back({uniform(random), uniform(random), 0, 0});
    for (int i = 0; i < 300; ++i) {
        networks[1].push_back({1000.0 * lattice(random), 1000.0 * lattice(random), 0, 0});
    }
    for (int i = 0; i < 100; ++i) networks[2].push_back({5.0, 10.0 * (i % 37), 0, 0});
    for (const auto& stations : networks) {
        const NearestStations tree(stations);
        ASSERT_EQ(tree.stations().size(), stations.size());
        std::vector<std::size_t> got;
        for (int query = 0; query < 300; ++query) {
            // Queries at stations, on the lattice and anywhere, with and without a station left
            // out, for k of none, a few, the usual 30 and more than there are.
            const double x =
                query % 3 == 0 ? stations[query % stations.size()].x
                               : (query % 3 == 1 ? 500.0 * lattice(random) : 1.5 * uniform(random));
            const double y =
                query % 3 == 0 ? stations[query % stations.size()].y
                               : (query % 3 == 1 ? 500.0 * lattice(random) : 1.5 * uniform(random));
            const std::size_t ks[] = {0, 1, 5, 30, stations.size() + 3};
            const std::size_t k = ks[query % 5];
            const std::size_t skip = query % 2 == 0 ? SIZE_MAX : (query * 13) % stations.size();
            tree.Nearest(x, y, k, got, skip);
            EXPECT_EQ(got, BruteNearest(stations, x, y, k, skip))
                << "query " << query << " at " << x << ", " << y << " k " << k;
        }
    }
}

TEST(NearestStations, AnswersForNoStationsAndOneStationLeftOut) {
    std::vector<std::size_t> got{1, 2, 3};
    NearestStations({}).Nearest(0, 0, 5, got);
    EXPECT_TRUE(got.empty());
    const NearestStations one({{3, 4, 0, 0}});
    one.Nearest(0, 0, 5, got);
    EXPECT_EQ(got, std::vector<std::size_t>{0});
    one.Nearest(0, 0, 5, got, 0);
    EXPECT_TRUE(got.empty());
}

}  // namespace
