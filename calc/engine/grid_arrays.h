#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zorvale {

// The types of elevation a grid in memory may hold, each read as a double.
enum class ElevationType {
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float32,
    Float64,
};

// A grid of elevations and its temperatures held in memory by the caller (the Python module's
// arrays), read and written in place of files. Both are in reading order, rows of `columns`
// cells one after another; the caller keeps them alive and untouched while the pass runs.
struct GridArrays {
    const void* elevations = nullptr;
    ElevationType type = ElevationType::Float64;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    double noDataValue = -9999.0;  // may be NaN
    // Which cells are no-data whatever their value (a numpy masked array's mask): nonzero for
    // one, rows * columns of them in reading order; null for none.
    const std::uint8_t* noDataMask = nullptr;
    // Where the grid lies (GDAL's six numbers) and its coordinate system as the text of a
    // .prj, for placing stations; none when it has no place.
    std::optional<std::array<double, 6>> geoTransform;
    std::string prjText;
    // Every month's temperatures, months * rows * columns of them, month after month; a
    // no-data cell gets the no-data value a raster of the run would hold (OutputNoData).
    float* temperatures = nullptr;
};

}  // namespace zorvale
