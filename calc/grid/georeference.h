#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calc/grid/grid_header.h"

namespace zorvale {

// Where a north-up grid lies: its lower-left corner and the size of its cells.
struct Georeference {
    double west = 0.0;
    double south = 0.0;
    double dx = 1.0;  // cell width
    double dy = 1.0;  // cell height
};

// The georeference an ESRI ASCII header gives (xllcorner or xllcenter, yllcorner or yllcenter,
// cellsize or dx and dy); none when it gives no cell size.
std::optional<Georeference> GeoreferenceOf(const GridHeader& header);

// The header lines of an ESRI ASCII grid as GDAL writes one: ncols, nrows, xllcorner,
// yllcorner, cellsize (dx and dy when the cells are not square) and NODATA_value, each a
// keyword, one blank and the value in the display form, ended by CR LF.
std::string AsciiHeaderLines(std::uint64_t columns, std::uint64_t rows, const Georeference& where,
                             double noData);

}  // namespace zorvale
