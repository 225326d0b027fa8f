#pragma once

#include <memory>
#include <string>

#include "calc/engine/grid_arrays.h"
#include "calc/engine/grid_source.h"

namespace zorvale {

// The elevations of a grid in memory, as a source of values: runs of cells in reading order,
// each converted to a double from the grid's own type.
std::unique_ptr<ElevationSource> OpenArraySource(const GridArrays& arrays,
                                                 const std::string& shownName);

}  // namespace zorvale
