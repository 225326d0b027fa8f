/*
 * Moves points into a grid's coordinate system in place, and compares two .prj texts. Both
 * functions start GDAL first and parse .prj text through FromPrjText; a failure there becomes an
 * error line in one and false in the other.
 */
#include "gis/point_transform.h"

#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <optional>

#include "gis/coordinate_system.h"
#include "gis/gdal_messages.h"

namespace zorvale {

std::string TransformPoints(const std::string& from, const std::string& to,
                            std::vector<std::array<double, 2>>& points,
                            std::vector<bool>& converted) {
    StartGdal();
    GdalMessages messages;
    OGRSpatialReference source;
    // EPSG:4326 is defined latitude first; without this, a site at x = 10, y = 50 would be taken
    // as latitude 10, longitude 50.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (source.SetFromUserInput(from.c_str()) != OGRERR_NONE) {
        return "'" + from +
               "' is not a coordinate system GDAL knows: " + messages.Reason("no reason given");
    }
    std::string why;
    std::optional<OGRSpatialReference> target = FromPrjText(to, why);
    if (!target) return "the grid's coordinate system cannot be read: " + why;
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&source, &*target));
    if (!transform) {
        return "the sites cannot be converted from " + from +
               " into the grid's coordinate system: " + messages.Reason("no reason given");
    }
    // Discards whatever the caller left in it; the error returns above leave both vectors
    // untouched.
    converted.assign(points.size(), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Copies, because Transform overwrites its arguments and a failed point must keep its
        // coordinates.
        double x = points[i][0];
        double y = points[i][1];
        // One point at a time: a point GDAL cannot convert leaves the others as they are.
        if (transform->Transform(1, &x, &y) && std::isfinite(x) && std::isfinite(y)) {
            points[i] = {x, y};
            converted[i] = true;
        }
    }
    return {};
}

bool SamePrjSystem(const std::string& a, const std::string& b) {
    StartGdal();
    std::string why;
    const auto first = FromPrjText(a, why);
    const auto second = FromPrjText(b, why);
    // The order matters: both must have parsed before either is dereferenced.
    return first && second && first->IsSame(&*second);
}

}  // namespace zorvale
