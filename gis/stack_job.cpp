/*
 * Runs one pass over an elevation grid for several months and puts each month in a band of a
 * single raster. The order is fixed: open the grid, refuse an output that is the grid itself,
 * prepare settings and names by month, create the sink, run the pass. A failure before the pass
 * returns through Failed with what the outcome has gathered so far.
 */
#include "gis/stack_job.h"

#include "calc/engine/value_pass.h"
#include "calc/model/month_names.h"
#include "gis/elevation_source.h"
#include "gis/gdal_messages.h"
#include "gis/raster_sink.h"

namespace zorvale {
namespace {

StackOutcome Failed(StackOutcome outcome, PassStatus status, std::string message) {
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

StackOutcome RunStackJob(const RunSettings& settings, const std::vector<int>& months,
                         const PassOptions& options, const OutputFormat& format) {
    StartGdal();
    StackOutcome outcome;
    std::string error;
    Elevations elevations = OpenElevations(settings.InputPath, error, options.cancel);
    outcome.warnings = elevations.warnings;
    outcome.inputFormat = elevations.format;
    outcome.bandCount = elevations.bandCount;
    if (!elevations.source) return Failed(outcome, PassStatus::InputError, error);
    CellSource& source = *elevations.source;
    // Compared before the sink is given the output path; an input of "-" is exempt.
    if (settings.InputPath != "-" && IsTheElevationGrid(settings.InputPath, settings.OutputPath)) {
        return Failed(
            outcome, PassStatus::SameFile,
            settings.OutputPath +
                ": is the elevation grid itself; choose another file for the temperatures");
    }

    // Both lists grow together, so one index means one month in each.
    std::vector<RunSettings> monthSettings;
    std::vector<std::string> bandNames;
    for (const int month : months) {
        RunSettings one = settings;
        one.Month = static_cast<float>(month);
        monthSettings.push_back(one);
        bandNames.emplace_back(MonthName(month));
    }
    std::unique_ptr<RasterCellSink> sink = RasterCellSink::Create(
        settings.OutputPath, format, source.columns(), source.rows(), elevations.place,
        OutputNoData(source.noDataValue()), error, bandNames, options.cancel);
    if (!sink) return Failed(outcome, PassStatus::OutputError, error);
    outcome.outputFormat = sink->formatName();

    // Assigns only the base part, so the formats, band count and warnings set above survive.
    static_cast<MonthsOutcome&>(outcome) = ValuePassMonths(source, *sink, monthSettings, options);
    AddWarnings(outcome.warnings, WarningsOf(source));
    AddWarnings(outcome.warnings, sink->warnings());
    return outcome;
}

}  // namespace zorvale
