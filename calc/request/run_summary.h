#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/stations/cross_validation.h"

namespace zorvale {

// What a run says of what it wrote, in the words of every front end (zorvale-cli prints each
// line after "zorvale-cli: ", the desktop shows them).

// The one line for a grid written (after the month's name, with several months): where it went, how
// long it took, its cells and the range of its temperatures, short enough for a terminal for
// ordinary file names:
//   wrote t.asc in 0.45 s: 16000000 cells, 320000 no-data, temperatures -14.24 to 16.72
// `bandCount` is that of the elevation raster, whose band 1 was read; with more than one the
// line says so and names `input`.
std::string SummaryLine(const std::string& output, const std::string& input, int bandCount,
                        std::uint64_t cells, std::uint64_t noDataCells, float lowest, float highest,
                        double seconds);

// The line for a table of sites written:
//   wrote t.csv in 0.45 s: 12 sites, 1 outside the grid, 2 on no-data cells
// and, only when there are such sites, ", 3 that cannot be converted into the grid's
// coordinate system".
std::string SitesSummaryLine(const std::string& output, const std::string& input, int bandCount,
                             std::size_t sites, std::size_t outside, std::size_t noData,
                             std::size_t unconverted, double seconds);

// A temperature as an ordinary decimal, the fewest digits that read back as it: "-0.71", "15".
std::string TemperatureText(float temperature);

// A run's time: "0.45 s", "12.3 s", "2 min 05 s", "1 h 02 min".
std::string DurationText(double seconds);

// The line after the summaries when cells came before the first band cell: how many took the
// station's temperature unchanged, in which months (`months`: each month's name and count; one
// month of a run of one month has an empty name), and how to avoid it, offering what the run
// accepts: --fit-lapse-rates only where `canFit` (several stations, no --lapse-table).
struct UnratedMonth {
    std::string month;
    std::uint64_t unrated = 0;
};
std::string UnratedCellsLine(const std::vector<UnratedMonth>& months, std::uint64_t dataCells,
                             bool canFit);

// That line for a run, from its months' summaries: empty when no cell took the station's
// temperature unchanged.
std::string UnratedCellsLineOf(const PassRequest& request, const PassOutcome& outcome);

// A month of a cross-validation: "July: 5 stations, mean absolute error 0.31, root-mean-square
// error 0.38, bias -0.05" (degrees, to two decimals).
std::string CrossValidationLine(const MonthErrors& month);

// ", lapse rate 0.655 per 100 fitted (R squared 0.999)", to end a month's summary.
std::string FittedRateText(const FittedRate& fitted);

// Every line a run that wrote its outputs says of them, in order: a month's summary (with
// several months after its name), its lapse table, its fitted rate, then the line of cells that
// took the station's temperature unchanged in any month and the picture; before them the normals
// computed from a series; for a table of sites or a cross-validation alone,
// the sites' line and each month's fitted rate. `seconds` is the time the run took.
std::vector<std::string> RunSummaryLines(const PassRequest& request, const PassOutcome& outcome,
                                         double seconds);

// The lines of the cross-validation, when the request asks for one: the table written, a line
// per month, and the stations left out.
std::vector<std::string> CrossValidationLines(const PassRequest& request,
                                              const PassOutcome& outcome);

}  // namespace zorvale
