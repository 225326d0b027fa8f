/*
 * Turns one elevation grid into one temperature grid and reports the result as a JobOutcome. A run
 * with text on both sides is handed over before GDAL is started; otherwise the elevations are
 * opened, a sink is made for the output, and ValuePass moves the cells from source to sink. The
 * outcome is filled in along the way, so an early return still carries the warnings and formats
 * learned so far. A .prj is staged before the pass and committed only after it.
 */
#include "gis/grid_job.h"

#include <filesystem>
#include <memory>

#include "calc/engine/ascii_cell_sink.h"
#include "calc/engine/value_pass.h"
#include "calc/grid/georeference.h"
#include "calc/grid/grid_kind.h"
#include "calc/grid/prj_file.h"
#include "calc/numbers/number_form.h"
#include "gis/coordinate_system.h"
#include "gis/elevation_source.h"
#include "gis/gdal_messages.h"
#include "gis/raster_sink.h"

namespace zorvale {
namespace {

// Takes the outcome by value: the caller's warnings, input format and band count go into the copy,
// and only status and message are replaced.
JobOutcome Failed(JobOutcome outcome, PassStatus status, std::string message) {
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

JobOutcome RunGridJob(const RunSettings& settings, const PassOptions& options,
                      const OutputFormat& format) {
    const bool asciiIn = settings.InputPath.empty() || IsAsciiGridInput(settings.InputPath);
    const bool asciiOut = IsAsciiGridOutput(settings.OutputPath, format.driver);
    if (asciiIn && asciiOut) return RunAsciiJob(settings, options);

    StartGdal();
    JobOutcome outcome;
    std::string error;
    Elevations elevations = OpenElevations(settings.InputPath, error, options.cancel);
    // Copied before the source is tested, so that a failed opening still reports its warnings.
    outcome.warnings = elevations.warnings;
    outcome.inputFormat = elevations.format;
    outcome.bandCount = elevations.bandCount;
    if (!elevations.source) return Failed(outcome, PassStatus::InputError, error);
    const std::unique_ptr<CellSource> source = std::move(elevations.source);
    const RasterPlace& place = elevations.place;
    // Must come before any sink or .prj is created for the output path.
    if (IsTheElevationGrid(settings.InputPath, settings.OutputPath)) {
        return Failed(
            outcome, PassStatus::SameFile,
            settings.OutputPath +
                ": is the elevation grid itself; choose another file for the temperatures");
    }

    const float noData = OutputNoData(source->noDataValue());
    std::unique_ptr<CellSink> sink;
    const RasterCellSink* rasterSink = nullptr;
    std::unique_ptr<OutputFile> prj;
    // An ASCII grid is placed by its lower left corner, a geotransform by its upper left: with
    // t[3] = 1000, t[5] = -10 and 50 rows, the lower edge is 1000 + 50 * -10 = 500 and the cell
    // height 10.
    if (asciiOut) {
        outcome.outputFormat = kAsciiGridFormat;
        Georeference where;
        if (place.geoTransform) {
            const std::array<double, 6>& t = *place.geoTransform;
            if (t[5] > 0) {
                return Failed(outcome, PassStatus::InputError,
                              settings.InputPath +
                                  ": the rows run from south to north; an ESRI ASCII grid "
                                  "cannot hold them in that order");
            }
            where = {t[0], t[3] + static_cast<double>(source->rows()) * t[5], t[1], -t[5]};
        }
        // Text holds the elevations' own no-data value whatever it is, as on the ASCII road.
        const std::string header =
            AsciiHeaderLines(source->columns(), source->rows(), where, source->noDataValue());
        const std::string prjText = place.system ? PrjText(*place.system) : std::string();
        if (!prjText.empty()) {
            prj = StagePrj(settings.OutputPath, prjText, error);
            if (!prj) return Failed(outcome, PassStatus::OutputError, error);
        }
        sink = AsciiCellSink::Create(settings.OutputPath, header, noData,
                                     NumberDisplayForm(source->noDataValue()), error);
    } else {
        // The raw pointer stays valid after the move because `sink` then owns the object; if
        // creation failed both are null, and the test below returns the error.
        std::unique_ptr<RasterCellSink> raster =
            RasterCellSink::Create(settings.OutputPath, format, source->columns(), source->rows(),
                                   place, noData, error, {}, options.cancel);
        if (raster) outcome.outputFormat = raster->formatName();
        rasterSink = raster.get();
        sink = std::move(raster);
    }
    if (!sink) return Failed(outcome, PassStatus::OutputError, error);

    // Assigns the PassOutcome part alone; what JobOutcome adds to it keeps the values set above.
    static_cast<PassOutcome&>(outcome) = ValuePass(*source, *sink, settings, options);
    AddWarnings(outcome.warnings, WarningsOf(*source));
    if (rasterSink != nullptr) AddWarnings(outcome.warnings, rasterSink->warnings());
    // A .prj that cannot be committed turns a Written pass into an OutputError.
    if (outcome.status == PassStatus::Written && prj && !prj->Commit()) {
        return Failed(outcome, PassStatus::OutputError, prj->error());
    }
    return outcome;
}

}  // namespace zorvale
