#pragma once

#include "calc/engine/grid_job.h"

namespace zorvale {

// Any elevation raster GDAL reads, or an ESRI ASCII grid, into a temperature grid in the format
// chosen: ESRI ASCII in and out takes GridPass itself; every other pairing goes through the
// pass over values. The coordinate system is kept: inside a raster output, and as a .prj beside
// an ESRI ASCII output. Nothing is written when anything fails.
JobOutcome RunGridJob(const RunSettings& settings, const PassOptions& options,
                      const OutputFormat& format);

}  // namespace zorvale
