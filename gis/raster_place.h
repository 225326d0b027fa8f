#pragma once

#include <ogr_spatialref.h>

#include <array>
#include <optional>

namespace zorvale {

// Where a raster lies on the globe: its geotransform (GDAL's six numbers) when it has one, and
// its coordinate system when it has one.
struct RasterPlace {
    std::optional<std::array<double, 6>> geoTransform;
    std::optional<OGRSpatialReference> system;
};

// The band of rows read or written at a time: whole blocks of the band, at least a million
// cells where the blocks are short, so that memory stays flat in the number of rows.
int RowsPerBand(int blockHeight, int columns, int rows);

}  // namespace zorvale
