/*
 * Opens an elevation grid through GDAL or the ASCII reader and hands back the same structure from
 * either. The source is set last on both routes, so a null source marks a failure even when other
 * fields are already filled.
 */
#include "gis/elevation_source.h"

#include <filesystem>

#include "calc/engine/ascii_cell_source.h"
#include "calc/engine/grid_job.h"
#include "calc/grid/georeference.h"
#include "calc/grid/grid_kind.h"
#include "calc/grid/prj_file.h"
#include "gis/coordinate_system.h"
#include "gis/raster_source.h"

namespace zorvale {
namespace {

// The geotransform of a north-up grid whose lower-left corner and cells the header gives.
std::array<double, 6> GeoTransformOf(const Georeference& where, std::uint64_t rows) {
    // The origin is the upper-left corner: a south edge of 1000 with 300 rows of 30 puts it at
    // 1000 + 9000 = 10000, and each row then steps by -30.
    return {where.west, where.dx, 0.0, where.south + static_cast<double>(rows) * where.dy,
            0.0,        -where.dy};
}

}  // namespace

Elevations OpenElevations(const std::string& path, std::string& error,
                          const std::atomic<bool>* cancel) {
    Elevations elevations;
    if (!path.empty() && !IsAsciiGridInput(path)) {
        std::unique_ptr<RasterCellSource> raster = RasterCellSource::Open(path, error, cancel);
        if (!raster) return elevations;
        elevations.format = raster->formatName();
        elevations.bandCount = raster->bandCount();
        elevations.place = raster->place();
        elevations.warnings = raster->warnings();
        // Moved last, since the lines above still read from `raster`.
        elevations.source = std::move(raster);
        return elevations;
    }
    elevations.format = kAsciiGridFormat;
    std::unique_ptr<AsciiCellSource> ascii = AsciiCellSource::Open(path, error);
    if (!ascii) return elevations;
    if (const auto where = GeoreferenceOf(ascii->header())) {
        elevations.place.geoTransform = GeoTransformOf(*where, ascii->rows());
    }
    const auto prjText = ReadPrjBeside(path, error);
    // No text and no error lets the grid go on without a coordinate system. The failure is told by
    // `error` alone, so it should be empty on entry.
    if (!error.empty()) return elevations;
    if (prjText) {
        elevations.place.system = FromPrjText(*prjText, error);
        if (!elevations.place.system) {
            error = PrjPathFor(path) + ": cannot read the coordinate system: " + error;
            return elevations;
        }
    }
    elevations.source = std::move(ascii);
    return elevations;
}

std::vector<std::string> WarningsOf(const CellSource& source) {
    const auto* raster = dynamic_cast<const RasterCellSource*>(&source);
    return raster != nullptr ? raster->warnings() : std::vector<std::string>();
}

bool IsTheElevationGrid(const std::string& input, const std::string& output) {
    std::error_code ec;
    // The overloads with an error code do not throw; a path that cannot be examined counts as a
    // different file.
    return std::filesystem::exists(output, ec) && std::filesystem::equivalent(input, output, ec);
}

}  // namespace zorvale
