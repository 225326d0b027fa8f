#pragma once

// What the tests of the methods of several stations share: networks with a known truth, the
// plane of a geographic network as a reference computes it, a plain dense solver and the
// inverse-distance baseline, all written here apart from the program's own code.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "calc/stations/local_plane.h"
#include "calc/stations/plane_station.h"

namespace zorvale::testing {

// The known truth: 22 degrees at sea level, a gradient of 3 degrees per 100 km eastwards and
// -2 northwards, a ripple of half a degree over 60 km, and a lapse rate that runs from 4.5 to
// 7.5 degrees per km from west to east across the network's 200 km.
inline double Truth(double x, double y, double elevation) {
    const double lapse = 0.006 + 0.0015 * std::clamp(x / 100000.0, -1.0, 1.0);
    return 22.0 + 3.0e-5 * x - 2.0e-5 * y + 0.5 * std::sin(x / 60000.0 * 2 * std::numbers::pi) -
           lapse * elevation;
}

// The elevation of the synthetic terrain: ridges over a plain, 100 to 2900 m.
inline double Terrain(double x, double y) {
    return 1500.0 + 700.0 * std::sin(x / 23000.0) * std::cos(y / 31000.0) +
           700.0 * std::sin((x + y) / 47000.0);
}

// `count` stations over 200 km x 200 km about the origin, their readings the truth plus
// Gaussian noise of standard deviation `noise`.
inline std::vector<PlaneStation> SyntheticNetwork(int count, unsigned seed, double noise) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> place(-100000.0, 100000.0);
    std::normal_distribution<double> error(0.0, noise);
    std::vector<PlaneStation> stations;
    for (int i = 0; i < count; ++i) {
        const double x = place(random), y = place(random);
        const double z = Terrain(x, y);
        stations.push_back({x, y, z, Truth(x, y, z) + error(random)});
    }
    return stations;
}

// x = A^-1 b by Gaussian elimination with partial pivoting (A n x n, row by row).
inline std::vector<double> SolveDense(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t best = k;
        for (std::size_t i = k; i < n; ++i) {
            if (std::abs(a[i * n + k]) > std::abs(a[best * n + k])) best = i;
        }
        for (std::size_t j = 0; j < n; ++j) std::swap(a[k * n + j], a[best * n + j]);
        std::swap(b[k], b[best]);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == k) continue;
            const double f = a[i * n + k] / a[k * n + k];
            for (std::size_t j = 0; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
            b[i] -= f * b[k];
        }
    }
    for (std::size_t i = 0; i < n; ++i) b[i] /= a[i * n + i];
    return b;
}

// The place on the azimuthal equidistant plane about (lon0, lat0) of (lon, lat), from the
// haversine distance and the initial bearing.
inline std::pair<double, double> EquidistantPlace(double lon0, double lat0, double lon,
                                                  double lat) {
    constexpr double kR = 6371008.8, kDeg = std::numbers::pi / 180.0;
    const double dPhi = (lat - lat0) * kDeg, dLambda = (lon - lon0) * kDeg;
    const double h =
        std::sin(dPhi / 2) * std::sin(dPhi / 2) + std::cos(lat0 * kDeg) * std::cos(lat * kDeg) *
                                                      std::sin(dLambda / 2) * std::sin(dLambda / 2);
    const double d = 2 * kR * std::asin(std::sqrt(h));
    const double bearing =
        std::atan2(std::sin(dLambda) * std::cos(lat * kDeg),
                   std::cos(lat0 * kDeg) * std::sin(lat * kDeg) -
                       std::sin(lat0 * kDeg) * std::cos(lat * kDeg) * std::cos(dLambda));
    return {d * std::sin(bearing), d * std::cos(bearing)};
}

// A network in metres laid over longitude and latitude about (lon0, lat0), `lonScale` metres
// a degree of longitude and 111 km a degree of latitude: its stations on the program's
// LocalPlane and, for the reference, on the plane EquidistantPlace gives about the same centre.
struct GeographicNetwork {
    GeographicNetwork(const std::vector<PlaneStation>& metres, double lon0, double lat0,
                      double lonScale)
        : plane(LocalPlane::About(Places(metres, lon0, lat0, lonScale))) {
        const auto places = Places(metres, lon0, lat0, lonScale);
        for (std::size_t i = 0; i < metres.size(); ++i) {
            const auto [x, y] = plane.ToPlane(places[i].first, places[i].second);
            onPlane.push_back({x, y, metres[i].elevation, metres[i].temperature});
            const auto [rx, ry] = Reference(places[i].first, places[i].second);
            reference.push_back({rx, ry, metres[i].elevation, metres[i].temperature});
        }
    }
    // A place on the reference's plane.
    std::pair<double, double> Reference(double lon, double lat) const {
        return EquidistantPlace(plane.centreLongitude(), plane.centreLatitude(), lon, lat);
    }
    static std::vector<std::pair<double, double>> Places(const std::vector<PlaneStation>& metres,
                                                         double lon0, double lat0,
                                                         double lonScale) {
        std::vector<std::pair<double, double>> places;
        for (const auto& s : metres)
            places.push_back({lon0 + s.x / lonScale, lat0 + s.y / 111000.0});
        return places;
    }

    LocalPlane plane;
    std::vector<PlaneStation> onPlane, reference;
};

// The baseline every method must beat: each station's temperature carried to the place's
// elevation by the network's one least-squares lapse rate, weighted by inverse squared distance
// over all stations (the program's --fit-lapse-rates with P = 2). `skip` leaves one out.
inline double InverseDistanceBaseline(const std::vector<PlaneStation>& stations, double x, double y,
                                      double elevation, std::size_t skip) {
    double n = 0, sz = 0, st = 0, szz = 0, szt = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (i == skip) continue;
        n += 1;
        sz += stations[i].elevation;
        st += stations[i].temperature;
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (i == skip) continue;
        const double dz = stations[i].elevation - sz / n;
        szz += dz * dz;
        szt += dz * (stations[i].temperature - st / n);
    }
    const double slope = szz > 0 ? szt / szz : 0.0;
    double sum = 0, weights = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (i == skip) continue;
        const double d2 =
            (stations[i].x - x) * (stations[i].x - x) + (stations[i].y - y) * (stations[i].y - y);
        const double carried =
            stations[i].temperature + slope * (elevation - stations[i].elevation);
        if (d2 == 0) return carried;
        sum += carried / d2;
        weights += 1 / d2;
    }
    return sum / weights;
}

}  // namespace zorvale::testing
