#pragma once

#include <ogr_spatialref.h>

#include <optional>
#include <string>

namespace zorvale {

// The coordinate system as the text of a .prj: ESRI's WKT, as GDAL's ESRI ASCII grid driver
// writes it.
std::string PrjText(const OGRSpatialReference& system);

// The coordinate system a .prj describes (ESRI WKT, OGC WKT or the older ESRI keyword lists);
// none, with GDAL's reason in `error`, when it describes none.
std::optional<OGRSpatialReference> FromPrjText(const std::string& text, std::string& error);

// The coordinate system a user names ("EPSG:32633", WKT, a PROJ string) as the text of a
// .prj; none, with GDAL's reason in `error`, when GDAL knows no such system.
std::optional<std::string> PrjTextOfUserSystem(const std::string& text, std::string& error);

}  // namespace zorvale
