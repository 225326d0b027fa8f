#pragma once

#include <string>
#include <vector>

#include "calc/engine/grid_job.h"
#include "calc/engine/months_pass.h"

namespace zorvale {

// How a run of several months into one raster went, and what was read and written.
struct StackOutcome : MonthsOutcome {
    std::string inputFormat;
    std::string outputFormat;
    int bandCount = 1;                  // bands of the elevation raster; band 1 was read
    std::vector<std::string> warnings;  // what the raster library warned of; the job went on
};

// Several months of one station into one raster, `settings.OutputPath`: one Float32 band per
// month of `months` (1 to 12), in the order given, each described by the month's English name,
// with the geotransform, coordinate system and no-data value a one-month raster gets. Each cell
// of the elevation grid is read once; each band holds what a one-month run writes for its
// month. All or nothing, as for one month: after any failure an existing file is unchanged and
// nothing is left beside it.
StackOutcome RunStackJob(const RunSettings& settings, const std::vector<int>& months,
                         const PassOptions& options, const OutputFormat& format);

}  // namespace zorvale
