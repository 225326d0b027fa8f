#pragma once

#include <array>
#include <string>
#include <vector>

namespace zorvale {

// Converts points from the coordinate system a user names (`from`: "EPSG:4326", WKT, a PROJ
// string) into that of the .prj text `to`, in GIS order (x east, y north). `converted[i]` says
// whether point i could be; its coordinates are left as they were when not. One line naming
// the system GDAL does not know, else empty.
std::string TransformPoints(const std::string& from, const std::string& to,
                            std::vector<std::array<double, 2>>& points,
                            std::vector<bool>& converted);

// Whether two .prj texts describe one coordinate system; false when either describes none.
bool SamePrjSystem(const std::string& a, const std::string& b);

}  // namespace zorvale
