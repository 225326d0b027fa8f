// GridPass: one request from any front end, one road for every format and every number of
// months. The source and the sink are chosen here, by what the files are, and the pipeline
// does the rest.

#include "calc/engine/grid_pass.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "calc/engine/array_sink.h"
#include "calc/engine/array_source.h"
#include "calc/engine/ascii_grid_sink.h"
#include "calc/engine/ascii_grid_source.h"
#include "calc/engine/band_intervals.h"
#include "calc/engine/no_grids_sink.h"
#include "calc/engine/pass_failures.h"
#include "calc/engine/picture_tee.h"
#include "calc/engine/pipeline.h"
#include "calc/engine/raster_library.h"
#include "calc/engine/raster_sinks.h"
#include "calc/engine/sites_pass.h"
#include "calc/engine/stations_pass.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/commit_journal.h"
#include "calc/grid/grid_kind.h"
#include "calc/grid/output_collisions.h"
#include "calc/grid/output_set.h"
#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"
#include "calc/sites/site_cells.h"

namespace zorvale {

std::string LapseTableName(const PassRequest& request) {
    if (request.fitLapseRates || request.fitRatesWherePossible) {
        return "fitted from " + request.stationsFile;
    }
    return request.lapseTableName;
}

namespace {

const LapseTable& TableOf(const PassRequest& request) {
    return request.lapseTable ? *request.lapseTable : BuiltInLapseTable();
}

// A grid this small is done on the calling thread before a pool of threads would be started,
// unless its cells take this much work (NetworkWork): some milliseconds of it.
constexpr std::uint64_t kSmallGridBytes = 4 * 1024 * 1024;
constexpr double kWorthThreads = 4e6;

bool ToStandardOutput(const PassRequest& request) {
    return std::find(request.outputs.begin(), request.outputs.end(), "-") != request.outputs.end();
}

// The one table of what the outputs of a request are, and so which sink the run gets.
enum class SinkKind {
    AsciiGrids,  // a grid per month as ESRI ASCII text: the name or --format says so
    Rasters,     // a raster per month, or one with a band per month (GDAL)
    Sites,       // the table of temperatures at sites
    NoGrids,     // no grid at all: only files beside the pass (a cross-validation)
    Arrays,      // the caller's grid in memory (PassRequest::arrays)
};

SinkKind SinkKindOf(const PassRequest& request) {
    if (request.arrays) return SinkKind::Arrays;
    if (WritesSites(request)) return SinkKind::Sites;
    if (request.outputs.empty()) return SinkKind::NoGrids;
    if (!request.bandPerMonth && IsAsciiGridOutput(request.outputs[0], request.format.driver)) {
        return SinkKind::AsciiGrids;
    }
    return SinkKind::Rasters;
}

bool WritesAsciiGrids(const PassRequest& request) {
    return SinkKindOf(request) == SinkKind::AsciiGrids;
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
    if (UsesStations(request)) {
        if (!(request.interpolation.power > 0.0) || !std::isfinite(request.interpolation.power)) {
            return "the power of inverse distance weighting must be a number greater than 0";
        }
        if ((request.fitLapseRates || request.fitRatesWherePossible) && request.lapseTable) {
            return "fitted lapse rates and a lapse table cannot both give the rates";
        }
    } else if (request.fitLapseRates || request.fitRatesWherePossible ||
               !request.crossValidation.empty()) {
        return "fitting lapse rates and cross-validation need several stations";
    } else if (request.anchorTemperatures.size() != request.months.size()) {
        return std::to_string(request.anchorTemperatures.size()) + " station temperatures for " +
               std::to_string(request.months.size()) + " months";
    }
    if (!request.errorOutputs.empty()) {
        if (!UsesStations(request)) return "standard errors of prediction need several stations";
        if (request.arrays || WritesSites(request) || request.outputs.empty()) {
            return "standard errors go beside temperature grids";
        }
        if (request.errorOutputs.size() != request.outputs.size()) {
            return "one standard error grid for each temperature grid is needed";
        }
        if (!request.picture.empty()) return "a picture is not drawn beside standard error grids";
        if (ToStandardOutput(request)) return "standard output takes the temperatures alone";
    }
    if (request.arrays) {
        if (!request.crossValidation.empty() || WritesSites(request) || !request.picture.empty()) {
            return "a grid in memory takes its temperatures only";
        }
        return {};
    }
    if (!request.rowLapses.empty()) return "the rates entering rows are for a grid in memory";
    if (WritesSites(request)) {
        // One table holds every month, and may go to standard output.
        if (request.outputs.size() != 1 || request.bandPerMonth) {
            return "the sites' temperatures go to one table";
        }
        return {};
    }
    const std::size_t outputs = request.bandPerMonth ? 1 : request.months.size();
    // A cross-validation may be the run's one output.
    if (request.outputs.empty() && !request.crossValidation.empty()) {
        if (!request.picture.empty()) return "a picture goes beside the grids; no grid is asked";
        return {};
    }
    if (request.outputs.size() != outputs) return "one output for each month is needed";
    if (ToStandardOutput(request) && (request.months.size() > 1 || !WritesAsciiGrids(request))) {
        return "standard output takes one month as an ESRI ASCII grid";
    }
    return RefusePicture(request);
}

// Every file the request writes, with the files beside the grids.
std::vector<std::string> NamedOutputs(const PassRequest& request) {
    std::vector<std::string> named;
    const bool ascii = WritesAsciiGrids(request);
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
    if (!request.crossValidation.empty()) named.push_back(request.crossValidation);
    return named;
}

// Refuses, before anything is read, an output that would harm an input or another output.
bool RefuseHarmfulOutputs(const PassRequest& request, PassOutcome& outcome) {
    std::vector<OutputTarget> outputs;
    const bool ascii = WritesAsciiGrids(request);
    for (const std::string& path : request.outputs) {
        if (path == "-") continue;
        outputs.push_back(ascii ? AsciiOutput(path) : OutputTarget{path, {}});
    }
    std::vector<InputFile> inputs = ElevationInputs(request.elevations);
    inputs.insert(inputs.end(), request.otherInputs.begin(), request.otherInputs.end());
    if (WritesSites(request)) inputs.push_back({request.sitesFile, "the sites file"});
    std::string why = RefusePictureTarget(request, outputs);
    if (!request.picture.empty()) {
        outputs.push_back({request.picture, {}, OutputKind::Picture});
    }
    if (!request.crossValidation.empty()) {
        outputs.push_back({request.crossValidation, {}, OutputKind::CrossValidation});
    }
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
    // `network` and `places` place the cells for several stations; null for one.
    MonthSweeper(const RunSettings& settings, const MonthBands* bands,
                 const BandIntervals& intervals, const PassRequest& request, const GridShape& shape,
                 ElevationUnit unit, const Interpolation* network, const CellPlaces* places)
        : rules(settings, shape.noDataValue, shape.noDataText, bands, intervals, request.model,
                unit) {
        rules.network = network;
        rules.places = places;
        // A table of lines holds a temperature for each elevation, the same wherever the cell
        // lies: it serves one station only. The cells of a grid in memory take the model's steps
        // many at once (cells_by_index.h), which costs less than the table's making.
        if (network == nullptr && !request.arrays &&
            shape.cells() >= TemperatureTable::kWorthForCells &&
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

// How the temperatures of several stations are combined by one method, in words.
std::string MethodWords(MethodKind method, const InterpolationChoice& choice) {
    switch (method) {
        case MethodKind::InverseDistance: {
            std::string text =
                "each station's temperature carried to the cell by the lapse rates, weighted by "
                "inverse distance to the power " +
                ShortestText(choice.power);
            if (choice.neighbours != 0) {
                text += ", the " + std::to_string(choice.neighbours) + " nearest stations";
            }
            return text;
        }
        case MethodKind::Local:
            return "local regression of temperature on elevation and position";
        case MethodKind::Spline:
            return "thin-plate spline";
        case MethodKind::Kriging:
            return "regression on elevation and position, the residuals kriged";
        case MethodKind::Auto:
            break;
    }
    return "each month's method of the lowest leave-one-out error";
}

// How the temperatures of several stations are combined, in words: a method not asked for
// leaves a month that cannot support it to inverse distance.
std::string StationsMethod(const PassRequest& request) {
    const InterpolationChoice& choice = request.interpolation;
    std::string words = MethodWords(choice.method, choice);
    if (choice.byDefault && choice.method != MethodKind::InverseDistance) {
        words += " where a month's stations allow, else " +
                 MethodWords(MethodKind::InverseDistance, choice);
    }
    return words;
}

// What a raster of the months `months` (indices into the request's) says of the run: the
// station's elevation, the model and the lapse table for the file, and each band's month and
// station temperature.
RasterDescription DescriptionOf(const PassRequest& request,
                                const std::vector<std::size_t>& months) {
    RasterDescription description;
    description.unitType = TemperatureUnitType(request.temperatureUnit);
    for (const std::size_t month : months) {
        description.months.push_back(static_cast<int>(request.months[month]));
    }
    description.normalYears = request.normalYears;
    if (UsesStations(request)) {
        description.items = {
            {"STATIONS", request.stationsFile},
            {"METHOD", StationsMethod(request)},
            {"MODEL", std::string(ModelKindName(request.model))},
            {"LAPSE_TABLE", LapseTableName(request)},
        };
        for (const std::size_t month : months) {
            description.bandItems.push_back({{"MONTH", ShortestText(request.months[month])}});
        }
        return description;
    }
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
    // A file with a band per month holds every month, or with the standard errors beside the
    // temperatures (a file of each) a share of them.
    const std::size_t perFile =
        request.bandPerMonth ? request.months.size() / request.outputs.size() : 1;
    for (std::size_t i = 0; i < request.outputs.size(); ++i) {
        const std::string& target = request.outputs[i];
        std::vector<std::size_t> months;
        std::vector<std::string> bandNames;
        for (std::size_t m = i * perFile; m < (i + 1) * perFile; ++m) {
            months.push_back(m);
            if (request.bandPerMonth) {
                bandNames.emplace_back(MonthName(static_cast<int>(request.months[m])));
            }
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

// Cells before a month's first band cell take the station's temperature unchanged, as no rate
// is carried into them yet: a seam across the map that the summary tells of. Only the banded
// model carries a rate, and only a month with bands has one to carry.
// Methods that take elevation into their fit carry no rate either.
void KeepUnratedCells(const PassRequest& request, const std::vector<const MonthBands*>& bands,
                      const PlacedNetwork* network, PassOutcome& outcome) {
    for (std::size_t i = 0; i < outcome.summaries.size(); ++i) {
        const std::size_t month = i % request.months.size();
        const bool carries = network == nullptr || network->methods[month] == nullptr ||
                             network->methods[month]->UsesLapseRates();
        if (!carries || request.model != ModelKind::Banded || bands[i] == nullptr ||
            bands[i]->empty()) {
            outcome.summaries[i].unratedCells = 0;
        }
    }
}

// The cells of the stations that lie on the grid, ascending, each once.
std::vector<std::uint64_t> StationCells(const PlacedNetwork& network, const GridShape& shape) {
    std::vector<std::uint64_t> cells;
    for (const std::vector<PlacedStation>& month : network.months) {
        for (const PlacedStation& station : month) {
            if (const auto cell = CellOfPoint(*shape.geoTransform, shape.columns, shape.rows,
                                              station.point.x, station.point.y)) {
                cells.push_back(cell->row * shape.columns + cell->column);
            }
        }
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// The stations of the run on the grid that have a value in some month asked, each once, in the
// file's order, for the picture to mark.
std::vector<StationMark> StationMarks(const PassRequest& request, const PlacedNetwork& network,
                                      const GridShape& shape) {
    std::vector<const PlacedStation*> placed;
    for (const std::vector<PlacedStation>& month : network.months) {
        for (const PlacedStation& station : month) placed.push_back(&station);
    }
    std::stable_sort(
        placed.begin(), placed.end(),
        [](const PlacedStation* a, const PlacedStation* b) { return a->index < b->index; });
    std::vector<StationMark> marks;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (i != 0 && placed[i]->index == placed[i - 1]->index) continue;
        const StationPoint& point = placed[i]->point;
        if (!CellOfPoint(*shape.geoTransform, shape.columns, shape.rows, point.x, point.y))
            continue;
        marks.push_back({request.stations->stations[placed[i]->index].name, placed[i]->point.x,
                         placed[i]->point.y});
    }
    return marks;
}

// The months of the cross-validation: each station with the rate the pass carried at its cell.
template <typename Sweepers>
std::vector<HeldMonth> HeldMonths(const PassRequest& request, const PlacedNetwork& network,
                                  const GridShape& shape,
                                  const std::vector<const MonthBands*>& bands,
                                  const Sweepers& sweepers,
                                  const std::vector<std::uint64_t>& probes,
                                  const std::vector<std::vector<std::uint8_t>>& probed) {
    std::vector<HeldMonth> months;
    for (std::size_t i = 0; i < network.months.size(); ++i) {
        HeldMonth& month =
            months.emplace_back(HeldMonthOf(request, network, i, bands[i], network.choices[i]));
        for (HeldStation& held : month.stations) {
            if (probed.empty()) break;
            const auto cell = CellOfPoint(*shape.geoTransform, shape.columns, shape.rows,
                                          held.point.x, held.point.y);
            if (!cell) continue;
            const auto probe = std::lower_bound(probes.begin(), probes.end(),
                                                cell->row * shape.columns + cell->column);
            const std::uint8_t lapse = probed[i][static_cast<std::size_t>(probe - probes.begin())];
            held.carriedRate = sweepers[i]->rules.lapses[lapse];
        }
    }
    return months;
}

// Whether a station of some month takes the rate the pass carries to its cell: inverse
// distance by a banded table, a station whose elevation lies in no band of it.
bool NeedsCarriedRates(const PassRequest& request, const PlacedNetwork& network,
                       const std::vector<const MonthBands*>& bands) {
    if (request.model != ModelKind::Banded) return false;
    for (std::size_t i = 0; i < network.months.size(); ++i) {
        if (network.fitted[i] || network.choices[i].method != MethodKind::InverseDistance) {
            continue;
        }
        for (const PlacedStation& station : network.months[i]) {
            if (bands[i] == nullptr ||
                !BandRateIn(*bands[i], static_cast<double>(station.point.elevation))) {
                return true;
            }
        }
    }
    return false;
}

// The work of a cell, summed over the months: what the methods compute for it, in steps of
// about a station's weight each.
double NetworkWork(const PlacedNetwork& network, const GridShape& shape) {
    double perCell = 0.0;
    for (std::size_t i = 0; i < network.months.size(); ++i) {
        if (network.methods[i] == nullptr) continue;
        const auto stations = static_cast<double>(network.months[i].size());
        const InterpolationChoice& choice = network.choices[i];
        const double nearest = std::min(
            stations, static_cast<double>(choice.neighbours == 0 ? 30 : choice.neighbours));
        switch (choice.method) {
            case MethodKind::Local:
                perCell += 10.0 * nearest;
                break;
            case MethodKind::Kriging:
                perCell += nearest * nearest;
                break;
            default:
                perCell += stations;
                break;
        }
    }
    return perCell * static_cast<double>(shape.cells());
}

// Why the rates entering the rows of a part of a grid do not fit it; empty when they do.
std::string RefuseRowLapses(const PassRequest& request, const GridShape& shape,
                            const std::vector<std::unique_ptr<MonthSweeper>>& sweepers) {
    if (request.rowLapses.size() != sweepers.size()) {
        return "the rates entering rows are not given for every month";
    }
    for (std::size_t month = 0; month < sweepers.size(); ++month) {
        const std::vector<std::uint8_t>& rows = request.rowLapses[month];
        if (rows.size() != shape.rows) return "the rates entering rows are not given for every row";
        const std::size_t lapses = sweepers[month]->rules.lapseCount();
        if (std::any_of(rows.begin(), rows.end(),
                        [&](std::uint8_t lapse) { return lapse >= lapses; })) {
            return "a rate entering a row is not one of the month's bands";
        }
    }
    return {};
}

// The request whose months and outputs are each month's temperatures and then, with standard
// errors asked, each month's errors: the months a second time, into the error grids.
PassRequest WithErrorGrids(const PassRequest& request) {
    PassRequest wide = request;
    wide.months.insert(wide.months.end(), request.months.begin(), request.months.end());
    wide.outputs.insert(wide.outputs.end(), request.errorOutputs.begin(),
                        request.errorOutputs.end());
    return wide;
}

// " 0.12 to 1.40", the range of a month's standard errors.
std::string ErrorsNote(const std::string& output, const PassSummary& errors) {
    char range[64];
    std::snprintf(range, sizeof range, "%.2f to %.2f", static_cast<double>(errors.lowest),
                  static_cast<double>(errors.highest));
    return "standard errors of prediction in " + output + ": " + range;
}

PassOutcome PassOf(const PassRequest& request, const RasterLibrary* rasters) {
    PassOutcome outcome;
    if (std::string why = Impossible(request); !why.empty()) {
        outcome.status = PassStatus::Refused;
        outcome.message = std::move(why);
        return outcome;
    }
    const bool errorGrids = !request.errorOutputs.empty();
    const std::size_t monthCount = request.months.size();
    // What the sink writes: the temperatures, and the standard errors when asked.
    const PassRequest widened = errorGrids ? WithErrorGrids(request) : PassRequest{};
    const PassRequest& written = errorGrids ? widened : request;
    if (rasters != nullptr && SinkKindOf(request) == SinkKind::Rasters) {
        if (std::string why = rasters->RefuseFormat(request.outputs[0], request.format);
            !why.empty()) {
            outcome.status = PassStatus::Refused;
            outcome.message = std::move(why);
            return outcome;
        }
    }
    // A set of these outputs that a killed run left half renamed is finished first, so that
    // nothing reads a mixed set, and nothing of it is taken for a file of this run.
    if (!request.arrays) {
        Recovery recovery = FinishInterruptedCommits(NamedOutputs(written));
        outcome.recovered = std::move(recovery.notes);
        if (!recovery.error.empty()) {
            outcome.status = PassStatus::OutputError;
            outcome.message = std::move(recovery.error);
            return outcome;
        }
    }
    // Writing a file being read would destroy it.
    if (!request.arrays && !RefuseHarmfulOutputs(written, outcome)) return outcome;
    std::optional<SitesTable> sites;
    if (WritesSites(request) && !(sites = ReadRequestSites(request, outcome))) return outcome;
    outcome.status = PassStatus::InputError;
    std::unique_ptr<ElevationSource> source =
        request.arrays ? OpenArraySource(*request.arrays, request.elevations)
                       : OpenSource(request, rasters, outcome.message);
    if (!source) return outcome;
    const GridShape& shape = source->shape();
    outcome.inputFormat = shape.format;
    outcome.bandCount = shape.bandCount;
    // The unit asked for, else the one the raster declares; the stations' elevations are in
    // the grid's unit too, so they go to metres with the cells when the raster says feet.
    const ElevationUnit unit =
        request.elevationUnit.value_or(shape.declaredUnit.value_or(ElevationUnit::Metre));
    // Elevations typed in the raster's unit are converted with its cells.
    const bool feetDeclared = !request.elevationUnit && unit != ElevationUnit::Metre;
    std::optional<PlacedNetwork> network;
    if (UsesStations(request) &&
        !(network = PlaceStations(request, rasters, shape,
                                  feetDeclared ? unit : ElevationUnit::Metre, outcome))) {
        return outcome;
    }
    // Rates fitted where the months allow, and none did: the files name the table that served.
    PassRequest named;
    const PassRequest* described = &written;
    if (network && request.fitRatesWherePossible && !network->fittedTable) {
        named = written;
        named.fitRatesWherePossible = false;
        described = &named;
    }
    SitesSink* sitesSink = nullptr;
    std::unique_ptr<TemperatureSink> sink;
    switch (SinkKindOf(request)) {
        case SinkKind::Sites: {
            auto made = MakeSitesSink(request, rasters, std::move(*sites), source, outcome);
            sitesSink = made.get();
            sink = std::move(made);
            outcome.outputFormat = "CSV";
            break;
        }
        case SinkKind::NoGrids:
            sink = NoGridsSink::Create(outcome.message);
            outcome.status = PassStatus::OutputError;
            break;
        case SinkKind::Arrays:
            outcome.outputFormat = "array";
            sink = std::make_unique<ArraySink>(*request.arrays, request.months.size(),
                                               OutputNoData(shape.noDataValue));
            break;
        case SinkKind::AsciiGrids:
        case SinkKind::Rasters:
            sink = MakeSink(*described, rasters, shape, outcome);
            break;
    }
    if (!sink) return outcome;
    std::unique_ptr<OutputFile> crossValidation;
    if (!request.crossValidation.empty()) {
        crossValidation = OutputFile::Create(request.crossValidation, outcome.message,
                                             "the cross-validation table");
        if (!crossValidation) {
            outcome.status = PassStatus::OutputError;
            return outcome;
        }
    }
    PictureTee* picture = nullptr;
    sink =
        WithPicture(*described, shape,
                    network ? StationMarks(request, *network, shape) : std::vector<StationMark>{},
                    std::move(sink), picture, outcome.message);
    if (!sink) {
        outcome.status = PassStatus::OutputError;
        return outcome;
    }
    outcome.status = PassStatus::Written;
    outcome.message.clear();
    if (Cancelled(request)) return Cancel(std::move(outcome));

    float anchorElevation = request.anchorElevation;
    if (feetDeclared) {
        anchorElevation = ToSingle(CellElevationInMetres(anchorElevation, unit));
        outcome.warnings.push_back(shape.shownName + ": its elevations are in " +
                                   std::string(UnitName(unit)) +
                                   ", as the raster says; they and the station's elevation are "
                                   "converted to metres");
    }
    const LapseTable& table =
        network && network->fittedTable ? *network->fittedTable : TableOf(request);
    std::vector<const MonthBands*> bands;
    for (const float month : written.months) bands.push_back(BandsForMonth(table, month));
    const BandIntervals intervals(bands);
    std::vector<std::unique_ptr<MonthSweeper>> sweepers;
    std::vector<Sweeper> months;
    for (std::size_t i = 0; i < written.months.size(); ++i) {
        RunSettings settings;
        settings.Month = written.months[i];
        const Interpolation* weighting = nullptr;
        if (network) {
            // A month of one station is that station's grid, as a run of one station gives it.
            const std::size_t month = i % monthCount;
            const PlacedStation& first = network->months[month].front();
            settings.AnchorTemperature = first.point.temperature;
            settings.AnchorElevation = first.point.elevation;
            weighting = network->methods[month].get();
        } else {
            settings.AnchorTemperature = request.anchorTemperatures[i];
            settings.AnchorElevation = anchorElevation;
        }
        sweepers.push_back(std::make_unique<MonthSweeper>(settings, bands[i], intervals, request,
                                                          shape, unit, weighting,
                                                          network ? &network->places : nullptr));
        // The months after the temperatures' are their standard errors.
        if (i >= monthCount) {
            if (weighting == nullptr) {
                outcome.status = PassStatus::Refused;
                outcome.message =
                    request.stationsFile + ": " +
                    std::string(MonthName(static_cast<int>(request.months[i - monthCount]))) +
                    " has one station, which gives no standard error of prediction";
                return outcome;
            }
            sweepers.back()->rules.errors = true;
        } else if (network && weighting != nullptr) {
            sweepers.back()->rules.reach = network->reaches[i].get();
            sweepers.back()->rules.outsideHull = network->outsideHull[i].get();
            sweepers.back()->rules.farCells = network->farCells[i].get();
        }
        const MonthSweeper& month = *sweepers.back();
        months.push_back({month.rules, month.table ? &*month.table : nullptr});
    }
    // The cells of the stations, whose carried rate the cross-validation takes.
    std::vector<std::uint64_t> probes;
    std::vector<std::vector<std::uint8_t>> probed;
    if (crossValidation) probes = StationCells(*network, shape);
    PipelineJob job{*source, *sink, months, request.options,
                    [&](const std::string& why) { return NotWritten(request, why); }};
    if (crossValidation) {
        job.probes = &probes;
        job.probed = &probed;
    }
    if (!request.rowLapses.empty()) {
        if (std::string why = RefuseRowLapses(request, shape, sweepers); !why.empty()) {
            outcome.status = PassStatus::Refused;
            outcome.message = std::move(why);
            return outcome;
        }
        job.rowLapses = &request.rowLapses;
        job.rowLapsesLeft = &outcome.rowLapsesLeft;
    }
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
    const bool computeBound =
        network && std::any_of(network->methods.begin(), network->methods.end(),
                               [](const auto& month) { return month != nullptr; });
    // A cross-validation alone reads the cells only for the rates they carry to stations.
    const bool sweep =
        SinkKindOf(request) != SinkKind::NoGrids || NeedsCarriedRates(request, *network, bands);
    const double work = network ? NetworkWork(*network, shape) : 0.0;
    const unsigned workers =
        SweepingThreads(request.options.threads, source->bytes(), computeBound, work);
    // Cells that take long share a small grid among the threads: four blocks for each.
    if (workers != 0 && work >= kWorthThreads) {
        source->LimitBlockCells(
            std::max<std::size_t>(16 * 1024, shape.cells() / (4 * (std::size_t{workers} + 1))));
    }
    if (!sweep) {
        outcome.summaries.assign(monthCount, PassSummary{});
    } else if (!RunPipeline(job, workers, outcome)) {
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
    bool finished = sink->Finish();
    if (finished && crossValidation) {
        CrossValidation validation =
            CrossValidate(HeldMonths(request, *network, shape, bands, sweepers, probes, probed));
        const std::string text = CrossValidationText(validation);
        finished = crossValidation->Write(text.data(), text.size());
        if (!finished) {
            outcome.status = PassStatus::OutputError;
            outcome.message = crossValidation->error();
            return failed();
        }
        sink->Adopt(std::move(crossValidation));
        outcome.crossValidation = std::move(validation.months);
        outcome.stationsLeftOut = std::move(validation.leftOut);
    }
    if (!finished || !sink->Commit(outcome.replaced)) {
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
    KeepUnratedCells(request, bands, network ? &*network : nullptr, outcome);
    if (errorGrids) {
        for (std::size_t i = 0; i < monthCount; ++i) {
            const std::string output =
                request.bandPerMonth ? request.errorOutputs[0] + " band " + std::to_string(i + 1)
                                     : request.errorOutputs[i];
            outcome.summaries[i].notes.push_back(
                ErrorsNote(output, outcome.summaries[monthCount + i]));
        }
        outcome.summaries.resize(monthCount);
    }
    if (network) {
        for (std::size_t i = 0; i < outcome.summaries.size(); ++i) {
            outcome.summaries[i].fitted = network->fitted[i];
            std::vector<std::string>& notes = outcome.summaries[i].notes;
            notes.insert(notes.begin(), network->notes[i].begin(), network->notes[i].end());
            const Interpolation* method = network->methods[i].get();
            // The rate fitted serves inverse distance and a month of one station only.
            if (method != nullptr && !method->UsesLapseRates()) {
                outcome.summaries[i].fitted.reset();
            }
            if (const std::uint64_t outside = network->outsideHull[i]->load();
                outside != 0 && !request.outputs.empty()) {
                const PassSummary& s = outcome.summaries[i];
                std::string note = std::to_string(outside) + " of " +
                                   std::to_string(s.cells - s.noDataCells) +
                                   " cells lie outside the stations' convex hull, where the "
                                   "surface is extrapolated";
                if (const std::uint64_t far = network->farCells[i]->load(); far != 0) {
                    note += "; " + std::to_string(far) +
                            " of them farther from every station than the widest spacing of "
                            "neighbouring stations";
                }
                notes.push_back(std::move(note));
            }
            if (method != nullptr && method->FallbackCells() != 0) {
                outcome.summaries[i].notes.push_back(
                    std::to_string(method->FallbackCells()) +
                    " cells where the local fit was degenerate took fewer predictors");
            }
        }
    }
    if (picture != nullptr && request.keepPicture) outcome.picture = picture->picture();
    return outcome;
}

}  // namespace

unsigned SweepingThreads(unsigned asked, std::uint64_t gridBytes, bool computeBound, double work) {
    const bool small = gridBytes != 0 && gridBytes <= kSmallGridBytes && work < kWorthThreads;
    if (asked == 1 || (asked == 0 && small)) return 0;
    if (asked != 0) return std::min(asked, kMostWorkers);
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    // Beyond some eight threads reading and writing set the pace, unless the cells do.
    return std::clamp(cores, 2U, computeBound ? kMostWorkers : 8U);
}

bool NeedsRasterLibrary(const PassRequest& request) {
    if (request.arrays) return StationsNeedRasterLibrary(request);
    const bool asciiIn = request.elevations.empty() || IsAsciiGridInput(request.elevations);
    if (StationsNeedRasterLibrary(request)) return true;
    switch (SinkKindOf(request)) {
        case SinkKind::Sites:
            return !asciiIn || SitesNeedRasterLibrary(request);
        case SinkKind::Rasters:
            return true;
        case SinkKind::AsciiGrids:
        case SinkKind::NoGrids:
        case SinkKind::Arrays:
            break;
    }
    return !asciiIn;
}

PassOutcome GridPass(const PassRequest& request, const RasterLibrary* rasters) {
    return CatchingFailures([&] { return PassOf(request, rasters); },
                            [&](const std::string& why) { return NotWritten(request, why); });
}

}  // namespace zorvale
