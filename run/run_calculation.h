#pragma once

#include "run/dialogue.h"
#include "run/file_chooser.h"

namespace zorvale {

// One calculation run, from the click of "Calculate Temperatures" to its last notice: asks for
// the elevation grid, the anchor station's temperature and elevation, the month and the output
// file, then writes the temperature grid and says how it went. Cancelling any box or chooser
// ends the run with no file touched. Each chooser keeps its FileName for the next run.
void RunCalculation(Dialogue& dialogue, FileChooser& openChooser, FileChooser& saveChooser);

}  // namespace zorvale
