#pragma once

#include "calc/engine/grid_job.h"
#include "run/dialogue.h"
#include "run/file_chooser.h"

namespace zorvale {

// One calculation run, from the click of "Calculate Temperatures" to its last notice: asks for
// the elevation grid, the anchor station's temperature and elevation, the month and the output
// file, then writes the temperature grid and says how it went. Cancelling any box or chooser
// ends the run with no file touched. Each chooser keeps its FileName for the next run. `job`
// reads and writes the grids: the front end gives the one for every raster format, which the
// guided run itself, knowing no raster library, cannot name.
void RunCalculation(Dialogue& dialogue, FileChooser& openChooser, FileChooser& saveChooser,
                    GridJobFunction job = &AsciiGridJob);

}  // namespace zorvale
