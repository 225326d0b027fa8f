#pragma once

#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"

namespace zorvale {

// One month of a run and the temperature grid it goes to ("-": standard output).
struct MonthOutput {
    float month = 0.0F;
    std::string path;
};

// A run over several months of one station: the elevation grid ("-": standard input), the
// station, and the months in the order asked, each with its own output.
struct MonthsSettings {
    std::string InputPath;
    double AnchorTemperature = 0.0;
    float AnchorElevation = 0.0F;
    std::vector<MonthOutput> months;
};

struct MonthsOutcome {
    PassStatus status = PassStatus::Written;
    // One line for the user when status is not Written, as for GridPass.
    std::string message;
    // One per month, in the order asked, when status is Written.
    std::vector<PassSummary> summaries;
};

// The temperature grid of every month asked, each byte for byte what GridPass writes for that
// month alone. All or nothing: the grids are written to temporary files and replace their
// targets only once every one is complete; on any failure every existing output is left as it
// was and no temporary file remains. Two months whose outputs are the same file, or an output
// that is the elevation grid, are refused before anything is written.
MonthsOutcome GridPassMonths(const MonthsSettings& settings, const PassOptions& options = {});

}  // namespace zorvale
