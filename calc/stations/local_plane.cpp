#include "calc/stations/local_plane.h"

#include <cmath>
#include <numbers>

#include "calc/stations/inverse_distance.h"

namespace zorvale {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

}  // namespace

LocalPlane::LocalPlane(double lon, double lat)
    : centreLon_(lon),
      centreLat_(lat),
      sinLat_(std::sin(lat * kRadians)),
      cosLat_(std::cos(lat * kRadians)) {}

LocalPlane LocalPlane::About(const std::vector<std::pair<double, double>>& lonLat) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (const auto& [lon, lat] : lonLat) {
        const double phi = lat * kRadians, lambda = lon * kRadians;
        sx += std::cos(phi) * std::cos(lambda);
        sy += std::cos(phi) * std::sin(lambda);
        sz += std::sin(phi);
    }
    const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
    // Vectors that cancel (within rounding of their count) leave no direction to take.
    if (lonLat.empty() || length <= 1e-9 * static_cast<double>(lonLat.size())) {
        return lonLat.empty() ? LocalPlane(0.0, 0.0)
                              : LocalPlane(lonLat.front().first, lonLat.front().second);
    }
    const double lat = std::atan2(sz, std::hypot(sx, sy)) / kRadians;
    const double lon = std::atan2(sy, sx) / kRadians;
    return LocalPlane(lon, lat);
}

std::pair<double, double> LocalPlane::ToPlane(double lon, double lat) const {
    // The place's unit vector in the centre's frame: east, north and up. Its angle from up is
    // the great-circle angle c from the centre; the projection puts it at distance R c along the
    // direction (east, north).
    const double phi = lat * kRadians;
    const double dLambda = (lon - centreLon_) * kRadians;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double east = cosPhi * std::sin(dLambda);
    const double north = cosLat_ * sinPhi - sinLat_ * cosPhi * std::cos(dLambda);
    const double up = sinLat_ * sinPhi + cosLat_ * cosPhi * std::cos(dLambda);
    const double across = std::hypot(east, north);
    if (across == 0.0) {
        return up >= 0.0 ? std::pair{0.0, 0.0}
                         : std::pair{0.0, std::numbers::pi * kEarthRadiusMetres};
    }
    const double scale = kEarthRadiusMetres * std::atan2(across, up) / across;
    return {scale * east, scale * north};
}

}  // namespace zorvale
