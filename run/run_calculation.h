#pragma once

#include <memory>

#include "calc/engine/grid_pass.h"
#include "calc/engine/raster_library.h"
#include "run/dialogue.h"
#include "run/file_chooser.h"

namespace zorvale {

// One calculation run, from the click of "Calculate Temperatures" to its last notice: asks for
// the elevation grid, the anchor station's temperature and elevation, the month and the output
// file, then writes the temperature grid and says how it went. Cancelling any box or chooser
// ends the run with no file touched. Each chooser keeps its FileName for the next run.
// `rasters` reads and writes the formats beyond the ESRI ASCII grid: the front end gives it,
// the guided run itself knowing no raster library; without it only ESRI ASCII grids are
// offered. Returns the picture of the grid written, once its "Done" notice was dismissed; null
// when no grid was written.
std::shared_ptr<const Picture> RunCalculation(Dialogue& dialogue, FileChooser& openChooser,
                                              FileChooser& saveChooser,
                                              const RasterLibrary* rasters = nullptr);

}  // namespace zorvale
