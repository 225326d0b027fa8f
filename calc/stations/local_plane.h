#pragma once

#include <utility>
#include <vector>

namespace zorvale {

// A plane about a network in longitude and latitude: the azimuthal equidistant projection of the
// sphere of the Earth's mean radius (kEarthRadiusMetres) about the network's centre. Distances
// and directions from the centre are true; within a few hundred kilometres of it every distance
// is within a fraction of a percent of its great circle, which is what the methods of several
// stations need of a plane.
class LocalPlane {
  public:
    // The plane about these places (longitude, latitude in degrees). The centre is the direction
    // of the mean of the places' unit vectors (so a network across the antimeridian has its
    // centre among its stations); with no places, or places whose vectors cancel, the first
    // place or (0, 0).
    static LocalPlane About(const std::vector<std::pair<double, double>>& lonLat);

    // The place (x east, y north, metres) of a longitude and latitude (degrees). The centre's
    // antipode, where every direction meets, goes to (0, pi R) north.
    std::pair<double, double> ToPlane(double lon, double lat) const;

    double centreLongitude() const { return centreLon_; }
    double centreLatitude() const { return centreLat_; }

  private:
    LocalPlane(double lon, double lat);

    double centreLon_;
    double centreLat_;
    double sinLat_;
    double cosLat_;
};

}  // namespace zorvale
