// The Windows build has no raster companion: build_limits_windows.cpp refuses every run that
// would need it before it could be handed over.

#include "raster_program.h"

namespace zorvale::cli {

void RunRasterProgram(char**, std::string& error) {
    error = "this Windows build reads and writes ESRI ASCII grids only";
}

}  // namespace zorvale::cli
