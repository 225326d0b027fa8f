#pragma once

#include <string>

#include "calc/engine/grid_job.h"

namespace zorvale::cli {

// The job for rasters, from the module zorvale-raster.so beside this program: loaded only when
// a raster is read or written, so that ESRI ASCII jobs start without GDAL. Null, with one line
// in `error`, when the module cannot be loaded.
GridJobFunction LoadRasterJob(std::string& error);

}  // namespace zorvale::cli
