#pragma once

#include <string_view>

namespace zorvale {

// Whether the text of a .prj (or a raster's coordinate system in the same WKT) describes a
// geographic system, of longitude and latitude in degrees: WKT that starts with GEOGCS or
// GEOGCRS, or an old-style ArcInfo .prj whose Projection line says GEOGRAPHIC. A projected
// system, or none, is not.
bool IsGeographicSystem(std::string_view prjText);

}  // namespace zorvale
