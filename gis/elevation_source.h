#pragma once

#include <memory>
#include <string>

#include "calc/engine/value_pass.h"
#include "gis/raster_place.h"

namespace zorvale {

// The elevation grid opened as values: an ESRI ASCII grid by our own reader (its place from
// its header and the .prj beside it), any other raster through GDAL.
struct Elevations {
    std::unique_ptr<CellSource> source;
    RasterPlace place;
    std::string format;  // e.g. "ESRI ASCII grid", "GeoTIFF"
    int bandCount = 1;   // bands of the raster; band 1 is read
};

// Opens `path`; on failure the source is null and `error` says why in one line. An ESRI
// ASCII grid is known by IsAsciiGridInput.
Elevations OpenElevations(const std::string& path, std::string& error);

// Whether `output` exists and is the file `input`.
bool IsTheElevationGrid(const std::string& input, const std::string& output);

}  // namespace zorvale
