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

// The rows an elevation grid is read in: a block of the pipeline's size (128 Ki cells, at least
// a row) at a time, within a row of blocks that GDAL's cache keeps until its last rows are
// read; a row of blocks too large for the cache to keep beside a grid being written is read
// in whole bands of rows as above.
int RowsPerRead(int blockHeight, int columns, int rows, int cellBytes);

}  // namespace zorvale
