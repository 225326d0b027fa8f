#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine/grid_arrays.h"
#include "calc/grid/output_collisions.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"
#include "calc/model/run_settings.h"
#include "calc/model/temperature_unit.h"
#include "calc/picture/picture.h"
#include "calc/picture/picture_layout.h"
#include "calc/stations/cross_validation.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/interpolation.h"
#include "calc/stations/stations_file.h"

namespace zorvale {

// How a pass did, for the front end to show. Errors are values here: the pass itself never
// talks to the user.
enum class PassStatus {
    Written,      // every temperature grid was written whole and replaced its target
    InputError,   // the elevation grid could not be opened or read, or is malformed
    OutputError,  // a temperature grid could not be created or written, or the system ran
                  // out of memory for the pass
    SameFile,     // an output is an input, or two outputs are one file; nothing was opened
    Refused,      // the request itself cannot be carried out as asked; nothing was read
    Cancelled,    // stopped on request; nothing was written
};

struct PassSummary {
    std::uint64_t cells = 0;        // cells written, no-data included
    std::uint64_t noDataCells = 0;  // cells written as the no-data value
    float lowest = 0.0F;            // lowest and highest temperature of the data cells;
    float highest = 0.0F;           // meaningful only when cells > noDataCells
    // Data cells that came before the month's first band cell in reading order, and so took
    // the station's temperature unchanged (the banded model, in a month with bands; 0 for any
    // other).
    std::uint64_t unratedCells = 0;
    // The month's rate fitted from the stations, when the request fits them.
    std::optional<FittedRate> fitted;
    // Several stations: what the month's method says of itself beyond the numbers above (the
    // choice of --method auto, cells whose fit fell back), a line each.
    std::vector<std::string> notes;
};

// How the sites of a run of sites fared.
struct SitesCount {
    std::size_t sites = 0;
    std::size_t outside = 0;      // outside the grid
    std::size_t noData = 0;       // on a no-data cell
    std::size_t unconverted = 0;  // not convertible into the grid's coordinate system
};

struct PassOutcome {
    PassStatus status = PassStatus::Written;
    // One line for the user when status is not Written, naming the file and, for a malformed
    // grid, "line N, row R, column C" and the text found.
    std::string message;
    // One per month, in the order asked, when status is Written.
    std::vector<PassSummary> summaries;
    std::string inputFormat;   // e.g. "ESRI ASCII grid", "GeoTIFF"
    std::string outputFormat;  // likewise
    int bandCount = 1;         // bands of the elevation raster; band 1 was read
    // Lines the user should see although the pass went on, e.g. a coordinate system that a
    // raster output cannot take.
    std::vector<std::string> warnings;
    // The highest elevation of the grid's cells, in metres (-infinity when every cell is
    // no-data).
    double highestElevation = 0.0;
    // The targets that existed before and were replaced, when status is Written.
    std::vector<std::string> replaced;
    // What the pass did, before anything else, to a set of its outputs that a killed run left
    // half renamed: a line for each set finished or undone (see FinishInterruptedCommits), for
    // the user to see whatever the status.
    std::vector<std::string> recovered;
    // A run of sites (PassRequest::sitesFile), when status is Written.
    SitesCount sites;
    // The picture of the run, when the request asked to keep it and status is Written.
    std::shared_ptr<const Picture> picture;
    // How well the stations predict each other, one per month, when the request asked for a
    // cross-validation and status is Written.
    std::vector<MonthErrors> crossValidation;
    std::vector<std::string> stationsLeftOut;  // left out of it, each with why
    // With PassRequest::rowLapses, each month's lapse index in force after the last cell of
    // each row ([month][row]), when status is Written.
    std::vector<std::vector<std::uint8_t>> rowLapsesLeft;
};

struct PassOptions {
    // Threads that sweep the cells; 0 picks from the machine and the grid's size, 1 does
    // everything on the calling thread.
    unsigned threads = 0;
    // Called on the calling thread now and then with how far reading has come and its whole
    // (input bytes of an ESRI ASCII grid, rows of a raster). Cheap enough to update a bar.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // When set and it becomes true, the pass stops soon and leaves every output untouched.
    const std::atomic<bool>* cancel = nullptr;
};

// The raster format of the temperature grids. Empty: the name decides (.tif and .tiff make a
// GeoTIFF, anything else an ESRI ASCII grid).
struct OutputFormat {
    std::string driver;                        // a GDAL driver's short name, e.g. "GTiff"
    std::vector<std::string> creationOptions;  // "NAME=VALUE", as GDAL's tools take them
};

inline constexpr const char* kAsciiGridFormat = "ESRI ASCII grid";

// Draws a picture into a file at `path`, which it creates or replaces; false with one line in
// `error` when it cannot. The front end gives it: the engine knows no drawing library.
using PictureWriter =
    std::function<bool(const Picture& picture, const std::string& path, std::string& error)>;

// Everything one run needs: the elevation grid, the station, the months in the order asked
// and where each month's temperatures go.
struct PassRequest {
    std::string elevations;  // a path; "-" reads an ESRI ASCII grid from standard input
    float anchorElevation = 0.0F;
    // The months, each as typed: 1 to 12 take that month's lapse rates, anything else none.
    std::vector<float> months;
    // The station's temperature in each month, in the order of `months`.
    std::vector<double> anchorTemperatures;
    // One grid per month (outputs[i] for months[i]; "-" is standard output), or, with
    // bandPerMonth, one file outputs[0] with a band per month.
    std::vector<std::string> outputs;
    bool bandPerMonth = false;
    OutputFormat format;
    PassOptions options;

    // The lapse rates of every month: the built-in table unless a file gives others.
    std::shared_ptr<const LapseTable> lapseTable;  // null: BuiltInLapseTable()
    std::string lapseTableName = "built-in";       // how summaries and metadata name it
    ModelKind model = ModelKind::Banded;
    // The unit of the elevations; none: the unit a raster declares, else metres. A front end
    // that sets it gives anchorElevation already in metres, read from the text typed in this
    // unit (ParseAnchorElevationIn, rounded to single once); without it anchorElevation is in
    // the grid's own unit.
    std::optional<ElevationUnit> elevationUnit;
    // Files the run reads besides the elevation grid (a station file, a lapse table, sites),
    // which no output may be.
    std::vector<InputFile> otherInputs;
    // Sites: when set, the temperature of every month at each site of this CSV goes to
    // outputs[0] as CSV, instead of grids. Their coordinates are in the elevation grid's
    // system unless sitesCrs names another (e.g. "EPSG:4326").
    std::string sitesFile;
    std::string sitesCrs;
    // A picture of every month's temperatures as PNG, made from the same pass; empty: none.
    std::string picture;
    unsigned pictureSize = kDefaultPictureSide;  // its long side, in pixels
    PictureWriter writePicture;                  // draws `picture`; needed when it is set
    // Keep the picture in the outcome, with or without its file (the desktop shows it).
    bool keepPicture = false;
    // The unit of the temperatures, that of the station's: it names them in the picture's
    // legend and a raster band's unit type, and converts nothing.
    TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
    // The years the station's normals average (1991 and 2020), when known: a NetCDF file's time
    // axis then spans them (CF climatology bounds); without them each month stands alone.
    std::optional<std::array<int, 2>> normalYears;

    // Several stations: when set, every month's temperatures come from the stations of the
    // network that have a value in it, each carried to the cell by the model and weighted by
    // inverse distance (see InverseDistance); anchorElevation and anchorTemperatures are then
    // not used. Their coordinates are in the elevation grid's system unless stationsCrs names
    // another.
    std::shared_ptr<const StationNetwork> stations;
    std::string stationsFile;  // how messages and metadata name the network
    std::string stationsCrs;
    // How the stations of each month make its surface (--method, --neighbours, --idw-power).
    InterpolationChoice interpolation;
    // Each month's rate fitted from its stations, one band over every elevation, instead of
    // the lapse table.
    bool fitLapseRates = false;
    bool acceptAnyRate = false;  // a fitted rate is taken even when UntrustedFit refuses it
    // The rates the request builder fitted, a month each, from the stations' elevations as the
    // file gives them: the pass takes them rather than fit again where those are its own (a
    // grid in metres).
    std::vector<std::pair<int, FittedRate>> fittedRates;
    // Each month's rate fitted where its stations allow (three at more than one elevation, and
    // a rate to trust); the other months keep the lapse table's bands.
    bool fitRatesWherePossible = false;
    // A CSV of every station's temperature in every month predicted from the others (leave one
    // out), one more output of the run's set; empty: none. With no outputs, the table alone.
    std::string crossValidation;
    // Each month's standard error of prediction per cell, written as the temperatures are
    // (errorOutputs[i] for months[i], or one file with a band per month with bandPerMonth);
    // empty: none. Several stations only.
    std::vector<std::string> errorOutputs;
    // The station file's or stations file's normals of a series (--normals): the station-months
    // kept and dropped, and the file, for the summary.
    std::optional<NormalsCount> normals;
    std::string normalsFile;

    // A grid in memory instead of files: the elevations read from it and every month's
    // temperatures written into it; `elevations` then names it in messages and `outputs` is
    // not used.
    std::shared_ptr<const GridArrays> arrays;
    // A grid that is a part of a larger one, swept on its own (a chunk of it): each month's
    // lapse index entering each of its rows ([month][row]), the rate the larger grid's cells
    // before the row in reading order carry into it (0: none yet; a month's bands count from
    // 1). Empty: each row is entered with what the row before it left, as in a whole grid.
    // Taken with `arrays` only.
    std::vector<std::vector<std::uint8_t>> rowLapses;
};

// How summaries, metadata and the picture name the lapse rates of the run: the table's name,
// or "fitted from" the stations file.
std::string LapseTableName(const PassRequest& request);

class RasterLibrary;

// Runs the request: reads the elevation grid once and writes every month's temperatures, each
// grid byte for byte what the model gives its cells. All or nothing: every file is written
// beside its target and none replaces its target before all are complete; on any failure every
// existing output is left as it was and no temporary file remains. Formats other than the ESRI
// ASCII grid need `rasters`.
PassOutcome GridPass(const PassRequest& request, const RasterLibrary* rasters = nullptr);

// Whether the request reads or writes a format other than the ESRI ASCII grid.
bool NeedsRasterLibrary(const PassRequest& request);

// Threads that sweep blocks besides the calling thread, 0 for none: as many as asked, or, when
// none are asked, none for a small grid and some by the machine's cores for any other (also
// for a grid of unknown size, read from a pipe). A pass whose cells take far longer to compute
// than to read and write (several stations) takes every core.
// `work`: the steps the cells take (several stations), which repay threads on a small grid too.
unsigned SweepingThreads(unsigned asked, std::uint64_t gridBytes, bool computeBound = false,
                         double work = 0.0);

// The most threads a pass uses: more only wait for the reader and the writing.
inline constexpr unsigned kMostWorkers = 64;

}  // namespace zorvale
