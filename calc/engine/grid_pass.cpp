// GridPass: one request from any front end, one road for every format and every number of
// months. The source and the sink are chosen here, by what the files are, and the pipeline
// does the rest.

#include "calc/engine/grid_pass.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "calc/engine/ascii_grid_sink.h"
#include "calc/engine/ascii_grid_source.h"
#include "calc/engine/band_intervals.h"
#include "calc/engine/pass_failures.h"
#include "calc/engine/picture_tee.h"
#include "calc/engine/pipeline.h"
#include "calc/engine/raster_library.h"
#include "calc/engine/raster_sinks.h"
#include "calc/engine/sites_pass.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/commit_journal.h"
#include "calc/grid/grid_kind.h"
#include "calc/grid/output_collisions.h"
#include "calc/grid/output_set.h"
#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {
namespace {

const LapseTable& TableOf(const PassRequest& request) {
    return request.lapseTable ? *request.lapseTable : BuiltInLapseTable();
}

// A grid this small is done on the calling thread before a pool of threads would be started.
constexpr std::uint64_t kSmallGridBytes = 4 * 1024 * 1024;

bool ToStandardOutput(const PassRequest& request) {
    return std::find(request.outputs.begin(), request.outputs.end(), "-") != request.outputs.end();
}

bool WritesAsciiGrids(const PassRequest& request) {
    return !request.bandPerMonth &&
           IsAsciiGridOutput(request.outputs.empty() ? std::string() : request.outputs[0],
                             request.format.driver);
}

// What a request asks that no run can do; empty when it can be run.
std::string Impossible(const PassRequest& request) {
    if (request.months.empty()) return "no month was asked for";
    // A cell's interval of the bands, and a month's band, are each kept in a byte.
    std::vector<const MonthBands*> bands;
    for (const float month : request.months) {
        const MonthBands* monthBands = BandsForMonth(TableOf(request), month);
        if (monthBands != nullptr && monthBands->size() >= 255) {
            return "a month of the lapse table has more than 254 bands";
        }
        bands.push_back(monthBands);
    }
    if (BandIntervals(bands).count() > BandIntervals::kMostIntervals) {
        return "the months asked have more than 255 distinct band limits";
    }
    if (request.anchorTemperatures.size() != request.months.size()) {
        return std::to_string(request.anchorTemperatures.size()) + " station temperatures for " +
               std::to_string(request.months.size()) + " months";
    }
    if (WritesSites(request)) {
        // One table holds every month, and may go to standard output.
        if (request.outputs.size() != 1 || request.bandPerMonth) {
            return "the sites' temperatures go to one table";
        }
        return {};
    }
    const std::size_t outputs = request.bandPerMonth ? 1 : request.months.size();
    if (request.outputs.size() != outputs) return "one output for each month is needed";
    if (ToStandardOutput(request) && (request.months.size() > 1 || !WritesAsciiGrids(request))) {
        return "standard output takes one month as an ESRI ASCII grid";
    }
    return RefusePicture(request);
}

// Every file the request writes, with the files beside the grids.
std::vector<std::string> NamedOutputs(const PassRequest& request) {
    std::vector<std::string> named;
    const bool ascii = WritesAsciiGrids(request) && !WritesSites(request);
    for (const std::string& path : request.outputs) {
        if (path == "-") continue;
        named.push_back(path);
        if (ascii) {
            for (std::string& companion : AsciiOutput(path).companions) {
                named.push_back(std::move(companion));
            }
        }
    }
    if (!request.picture.empty()) named.push_back(request.picture);
    return named;
}

// Refuses, before anything is read, an output that would harm an input or another output.
bool RefuseHarmfulOutputs(const PassRequest& request, PassOutcome& outcome) {
    std::vector<OutputTarget> outputs;
    const bool ascii = WritesAsciiGrids(request) && !WritesSites(request);
    for (const std::string& path : request.outputs) {
        if (path == "-") continue;
        outputs.push_back(ascii ? AsciiOutput(path) : OutputTarget{path, {}});
    }
    std::vector<InputFile> inputs = ElevationInputs(request.elevations);
    inputs.insert(inputs.end(), request.otherInputs.begin(), request.otherInputs.end());
    if (WritesSites(request)) inputs.push_back({request.sitesFile, "the sites file"});
    std::string why = RefusePictureTarget(request, outputs);
    if (!request.picture.empty()) outputs.push_back({request.picture, {}});
    if (why.empty()) why = RefuseHarmfulOutputs(inputs, outputs);
    if (why.empty()) return true;
    outcome.status = PassStatus::SameFile;
    outcome.message = std::move(why);
    return false;
}

// What a month sweeps with: its rules and, for a grid large enough to repay it, its table.
struct MonthSweeper {
    CellRules rules;
    std::optional<TemperatureTable> table;
    MonthSweeper(const RunSettings& settings, const MonthBands* bands,
                 const BandIntervals& intervals, const PassRequest& request, const GridShape& shape,
                 bool feet)
        : rules(settings, shape.noDataValue, shape.noDataText, bands, intervals, request.model,
                feet) {
        if (shape.cells() >= TemperatureTable::kWorthForCells &&
            rules.lapseCount() <= TemperatureTable::kMostLapses) {
            table.emplace(rules);
        }
    }
};

std::unique_ptr<ElevationSource> OpenSource(const PassRequest& request,
                                            const RasterLibrary* rasters, std::string& error) {
    // Without a raster library every grid is read as an ESRI ASCII grid, which names what
    // is wrong with a file that is not one.
    if (rasters == nullptr || request.elevations.empty() || IsAsciiGridInput(request.elevations)) {
        return AsciiGridSource::Open(request.elevations, error);
    }
    return rasters->OpenElevations(request.elevations, request.options.cancel, error);
}

// A number in the fewest digits that read back as it.
template <typename Number>
std::string ShortestText(Number value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// What a raster of the months `months` (indices into the request's) says of the run: the
// station's elevation, the model and the lapse table for the file, and each band's month and
// station temperature.
RasterDescription DescriptionOf(const PassRequest& request,
                                const std::vector<std::size_t>& months) {
    RasterDescription description;
    description.items = {
        {"STATION_ELEVATION", ShortestText(request.anchorElevation)},
        {"MODEL", std::string(ModelKindName(request.model))},
        {"LAPSE_TABLE", request.lapseTableName},
    };
    for (const std::size_t month : months) {
        description.bandItems.push_back({
            {"MONTH", ShortestText(request.months[month])},
            {"STATION_TEMPERATURE", ShortestText(request.anchorTemperatures[month])},
        });
    }
    return description;
}

// The sink of every month's temperatures, in the format the outputs ask for.
std::unique_ptr<TemperatureSink> MakeSink(const PassRequest& request, const RasterLibrary* rasters,
                                          const GridShape& shape, PassOutcome& outcome) {
    std::string& error = outcome.message;
    if (WritesAsciiGrids(request)) {
        outcome.outputFormat = kAsciiGridFormat;
        if (shape.asciiHeader.empty()) {
            error = shape.shownName +
                    ": the rows run from south to north; an ESRI ASCII grid cannot hold them in "
                    "that order";
            outcome.status = PassStatus::InputError;
            return nullptr;
        }
        auto sink = AsciiGridSink::Create(request.outputs, shape.asciiHeader, shape.prjText, error);
        if (!sink) outcome.status = PassStatus::OutputError;
        return sink;
    }
    if (rasters == nullptr) {
        error = request.outputs[0] + ": only ESRI ASCII grids can be written by this program";
        outcome.status = PassStatus::Refused;
        return nullptr;
    }
    const float noData = OutputNoData(shape.noDataValue);
    auto sinks = std::make_unique<RasterSinks>(noData);
    std::vector<std::string> bandNames;
    if (request.bandPerMonth) {
        for (const float month : request.months) {
            bandNames.emplace_back(MonthName(static_cast<int>(month)));
        }
    }
    for (std::size_t i = 0; i < request.outputs.size(); ++i) {
        const std::string& target = request.outputs[i];
        std::vector<std::size_t> months;
        if (request.bandPerMonth) {
            for (std::size_t m = 0; m < request.months.size(); ++m) months.push_back(m);
        } else {
            months.push_back(i);
        }
        std::unique_ptr<MonthsCellSink> file = rasters->CreateRaster(
            target, request.format, shape, noData, bandNames, DescriptionOf(request, months),
            request.options.cancel, outcome.outputFormat, outcome.warnings, error);
        if (!file) {
            outcome.status = PassStatus::OutputError;
            return nullptr;
        }
        sinks->Add(std::move(file), months);
    }
    return sinks;
}

bool Cancelled(const PassRequest& request) {
    return request.options.cancel != nullptr && request.options.cancel->load();
}

PassOutcome Cancel(PassOutcome outcome) {
    outcome.status = PassStatus::Cancelled;
    outcome.message = "Cancelled: nothing was written.";
    return outcome;
}

PassOutcome PassOf(const PassRequest& request, const RasterLibrary* rasters) {
    PassOutcome outcome;
    if (std::string why = Impossible(request); !why.empty()) {
        outcome.status = PassStatus::Refused;
        outcome.message = std::move(why);
        return outcome;
    }
    if (rasters != nullptr && !WritesAsciiGrids(request) && !WritesSites(request)) {
        if (std::string why = rasters->RefuseFormat(request.outputs[0], request.format);
            !why.empty()) {
            outcome.status = PassStatus::Refused;
            outcome.message = std::move(why);
            return outcome;
        }
    }
    // A set of these outputs that a killed run left half renamed is finished first, so that
    // nothing reads a mixed set, and nothing of it is taken for a file of this run.
    FinishInterruptedCommits(NamedOutputs(request));
    // Writing a file being read would destroy it.
    if (!RefuseHarmfulOutputs(request, outcome)) return outcome;
    std::optional<SitesTable> sites;
    if (WritesSites(request) && !(sites = ReadRequestSites(request, outcome))) return outcome;
    outcome.status = PassStatus::InputError;
    std::unique_ptr<ElevationSource> source = OpenSource(request, rasters, outcome.message);
    if (!source) return outcome;
    const GridShape& shape = source->shape();
    outcome.inputFormat = shape.format;
    outcome.bandCount = shape.bandCount;
    SitesSink* sitesSink = nullptr;
    std::unique_ptr<TemperatureSink> sink;
    if (sites) {
        auto made = MakeSitesSink(request, rasters, std::move(*sites), source, outcome);
        sitesSink = made.get();
        sink = std::move(made);
        outcome.outputFormat = "CSV";
    } else {
        sink = MakeSink(request, rasters, shape, outcome);
    }
    if (!sink) return outcome;
    PictureTee* picture = nullptr;
    sink = WithPicture(request, shape, std::move(sink), picture, outcome.message);
    if (!sink) {
        outcome.status = PassStatus::OutputError;
        return outcome;
    }
    outcome.status = PassStatus::Written;
    outcome.message.clear();
    if (Cancelled(request)) return Cancel(std::move(outcome));

    // The unit asked for, else the one the raster declares; the station's elevation is in
    // the grid's unit too, so it goes to metres with the cells when the raster says feet.
    const ElevationUnit unit =
        request.elevationUnit.value_or(shape.declaredUnit.value_or(ElevationUnit::Metre));
    float anchorElevation = request.anchorElevation;
    if (!request.elevationUnit && unit == ElevationUnit::Foot) {
        anchorElevation = ToSingle(FeetToMetres(anchorElevation));
        outcome.warnings.push_back(shape.shownName +
                                   ": its elevations are in feet, as the raster says; they and "
                                   "the station's elevation are taken in metres");
    }
    std::vector<const MonthBands*> bands;
    for (const float month : request.months)
        bands.push_back(BandsForMonth(TableOf(request), month));
    const BandIntervals intervals(bands);
    std::vector<std::unique_ptr<MonthSweeper>> sweepers;
    std::vector<Sweeper> months;
    for (std::size_t i = 0; i < request.months.size(); ++i) {
        RunSettings settings;
        settings.AnchorTemperature = request.anchorTemperatures[i];
        settings.AnchorElevation = anchorElevation;
        settings.Month = request.months[i];
        sweepers.push_back(std::make_unique<MonthSweeper>(settings, bands[i], intervals, request,
                                                          shape, unit == ElevationUnit::Foot));
        const MonthSweeper& month = *sweepers.back();
        months.push_back({month.rules, month.table ? &*month.table : nullptr});
    }
    const PipelineJob job{*source, *sink, months, request.options,
                          [&](const std::string& why) { return NotWritten(request, why); }};
    // A source or sink that stops for the cancel flag fails; that is the cancel, not a fault.
    const auto failed = [&] {
        outcome.summaries.clear();
        if (Cancelled(request)) return Cancel(std::move(outcome));
        return outcome;
    };
    const auto warn = [&] {
        for (std::string& warning : source->Warnings()) outcome.warnings.push_back(warning);
        for (std::string& warning : sink->Warnings()) outcome.warnings.push_back(warning);
    };
    if (!RunPipeline(job, SweepingThreads(request.options.threads, source->bytes()), outcome)) {
        // The raster library may tell a writer of a failure that was its reader's, as they run
        // side by side: once both have stopped, a grid that could not be read is the reason.
        if (outcome.status == PassStatus::OutputError) {
            if (std::string unread = source->ReadFailure(); !unread.empty()) {
                outcome.status = PassStatus::InputError;
                outcome.message = std::move(unread);
            }
        }
        return failed();
    }
    // The last report comes before any output replaces anything, so that a cancel prompted by
    // it still leaves the old files in place.
    if (request.options.progress) request.options.progress(source->total(), source->total());
    // Standard output has every byte of the grid by now, and nothing to keep: a late cancel
    // would only call a complete grid incomplete.
    if (Cancelled(request) && !ToStandardOutput(request)) return Cancel(std::move(outcome));
    if (!sink->Finish() || !sink->Commit(outcome.replaced)) {
        outcome.status = PassStatus::OutputError;
        outcome.message = sink->error();
        return failed();
    }
    warn();
    if (unit == ElevationUnit::Metre && MayBeInFeet(outcome.highestElevation)) {
        // The front end says "warning: " itself.
        std::string warning = FeetWarning(shape.shownName, outcome.highestElevation);
        if (warning.rfind("warning: ", 0) == 0) warning.erase(0, 9);
        outcome.warnings.push_back(std::move(warning));
    }
    if (sitesSink != nullptr) outcome.sites = sitesSink->count();
    if (picture != nullptr && request.keepPicture) outcome.picture = picture->picture();
    return outcome;
}

}  // namespace

unsigned SweepingThreads(unsigned asked, std::uint64_t gridBytes) {
    if (asked == 1 || (asked == 0 && gridBytes != 0 && gridBytes <= kSmallGridBytes)) return 0;
    if (asked != 0) return std::min(asked, kMostWorkers);
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(cores, 2U, 8U);
}

PassRequest RequestOf(const RunSettings& settings, const PassOptions& options) {
    PassRequest request;
    request.elevations = settings.InputPath;
    request.anchorElevation = settings.AnchorElevation;
    request.months = {settings.Month};
    request.anchorTemperatures = {settings.AnchorTemperature};
    request.outputs = {settings.OutputPath};
    request.options = options;
    return request;
}

bool NeedsRasterLibrary(const PassRequest& request) {
    const bool asciiIn = request.elevations.empty() || IsAsciiGridInput(request.elevations);
    if (WritesSites(request)) return !asciiIn || SitesNeedRasterLibrary(request);
    return !asciiIn || !WritesAsciiGrids(request);
}

PassOutcome GridPass(const PassRequest& request, const RasterLibrary* rasters) {
    return CatchingFailures([&] { return PassOf(request, rasters); },
                            [&](const std::string& why) { return NotWritten(request, why); });
}

}  // namespace zorvale
