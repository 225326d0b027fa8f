#include "build_limits.h"
#include "calc/engine/stations_pass.h"
#include "calc/grid/grid_kind.h"

namespace zorvale::cli {

// GDAL, cairo and libpng are not built for Windows by Debian: the Windows build reads and
// writes ESRI ASCII grids and tables, which need none of them.
std::string BeyondThisBuild(const PassRequest& request) {
    if (!request.picture.empty()) {
        return "--picture: this Windows build draws no pictures (it is built without cairo and "
               "libpng); leave out --picture (see zorvale-cli --help)";
    }
    if (!NeedsRasterLibrary(request)) return {};
    if (!request.elevations.empty() && !IsAsciiGridInput(request.elevations)) {
        return request.elevations +
               ": this Windows build reads ESRI ASCII grids only (it is built without GDAL, "
               "which reads other rasters) (see zorvale-cli --help)";
    }
    if (StationsNeedRasterLibrary(request)) {
        return "--stations-crs: this Windows build takes the stations in the grid's own "
               "coordinate system only (it is built without GDAL, which transforms coordinates); "
               "give their x and y in the grid's and leave out --stations-crs (see zorvale-cli "
               "--help)";
    }
    if (!request.sitesFile.empty()) {
        return "--points-crs: this Windows build takes the points in the grid's own coordinate "
               "system only (it is built without GDAL, which transforms coordinates) (see "
               "zorvale-cli --help)";
    }
    const std::string output = request.outputs.empty() ? std::string() : request.outputs[0];
    return output +
           ": this Windows build writes ESRI ASCII grids only, a file per month (it is built "
           "without GDAL, which writes other rasters) (see zorvale-cli --help)";
}

const char* BuildNote() {
    return "\nThis is the Windows build. It reads and writes ESRI ASCII grids only: it is built\n"
           "without GDAL, so GeoTIFF, NetCDF and other rasters, --format, --co, --points-crs\n"
           "and --stations-crs are not in it, and without cairo, so it draws no --picture.\n";
}

}  // namespace zorvale::cli
