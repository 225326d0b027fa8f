#pragma once

#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/run_settings.h"

namespace zorvale {

// The raster format of the temperature grid. Empty: the name decides (.tif and .tiff make a
// GeoTIFF, anything else an ESRI ASCII grid).
struct OutputFormat {
    std::string driver;                        // a GDAL driver's short name, e.g. "GTiff"
    std::vector<std::string> creationOptions;  // "NAME=VALUE", as GDAL's tools take them
};

// How a whole job went: the pass's outcome, and what was read and written, for the summary.
struct JobOutcome : PassOutcome {
    std::string inputFormat;            // e.g. "ESRI ASCII grid", "GeoTIFF"
    std::string outputFormat;           // likewise
    int bandCount = 1;                  // bands of the elevation raster; band 1 was read
    std::vector<std::string> warnings;  // what the raster library warned of; the job went on
};

inline constexpr const char* kAsciiGridFormat = "ESRI ASCII grid";

// Reads the elevation grid and writes the temperature grid in the format chosen, and the .prj
// beside an ESRI ASCII temperature grid whenever the elevations have a coordinate system.
using GridJobFunction = JobOutcome (*)(const RunSettings&, const PassOptions&, const OutputFormat&);

// The job when both grids are ESRI ASCII grids: GridPass, and the elevation grid's .prj copied
// beside the temperature grid. The .prj is staged before the pass and put in place after the
// grid, so a failed pass leaves both files as they were.
JobOutcome RunAsciiJob(const RunSettings& settings, const PassOptions& options);

// RunAsciiJob as a GridJobFunction, for a front end that reads and writes ESRI ASCII grids
// only, without the raster library.
inline JobOutcome AsciiGridJob(const RunSettings& settings, const PassOptions& options,
                               const OutputFormat&) {
    return RunAsciiJob(settings, options);
}

}  // namespace zorvale
