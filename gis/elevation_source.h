#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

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
    // What GDAL warned of while opening a raster, for the user to see (its source collects
    // what comes while reading).
    std::vector<std::string> warnings;
};

// Opens `path`; on failure the source is null and `error` says why in one line. An ESRI
// ASCII grid is known by IsAsciiGridInput. A raster's reading stops when `cancel` becomes true.
Elevations OpenElevations(const std::string& path, std::string& error,
                          const std::atomic<bool>* cancel = nullptr);

// What GDAL warned of while `source` was opened and read, when it is a raster's.
std::vector<std::string> WarningsOf(const CellSource& source);

// Whether `output` exists and is the file `input`.
bool IsTheElevationGrid(const std::string& input, const std::string& output);

}  // namespace zorvale
