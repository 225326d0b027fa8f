#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"
#include "calc/model/run_settings.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/stations_file.h"
#include "progress_bar.h"

namespace zorvale::cli {

struct Options {
    // Month: the first month asked; OutputPath: --out as given; AnchorElevation: in metres
    // when --elevation-unit is given, else as typed.
    RunSettings settings;
    // Every month asked, in order (see month_list.h); with --station and no --month, empty
    // until the station file gives them (ReadRunTables).
    std::vector<int> months;
    // The station's temperature in each month, in the order of `months`.
    std::vector<double> anchorTemperatures;
    std::string anchorElevationText;  // --anchor-elevation as typed; empty: not given
    std::string stationFile;          // --station: the station's months, temperatures, elevation
    std::string lapseTableFile;       // --lapse-table: the run's own lapse rates
    std::shared_ptr<const LapseTable> lapseTable;  // read from it; null: the built-in table
    ModelKind model = ModelKind::Banded;
    std::optional<ElevationUnit> elevationUnit;
    OutputFormat format;          // --format and --co: the raster format of the temperature grid
    bool stack = false;           // several months into one GeoTIFF, a band each (--out t.tif)
    unsigned threads = 0;         // 0: as many as help
    std::string points;           // --points: a sites file, whose table of temperatures --out is
    std::string pointsCrs;        // --points-crs: the sites' coordinate system, to convert from
    std::string picture;          // --picture: a PNG file of the run's maps; empty: none
    unsigned pictureSize = 1600;  // --picture-size: its long side, in pixels
    bool quiet = false;
    ProgressForm progress = ProgressForm::Bar;  // --progress; Lines is written even when quiet
    bool help = false;
    bool version = false;
    bool printLapseTable = false;  // --print-lapse-table: write the built-in table and stop
    // Several stations (--stations): their file, read by ReadRunTables, and how they combine.
    std::string stationsFile;
    std::shared_ptr<const StationNetwork> stations;
    std::string stationsCrs;      // --stations-crs: their coordinate system, to convert from
    double idwPower = 2.0;        // --idw-power
    bool fitLapseRates = false;   // --fit-lapse-rates
    std::string crossValidation;  // --cross-validate: the leave-one-out table's file
    // The rates fitted from the stations, by ReadRunTables, with --fit-lapse-rates.
    std::vector<std::pair<int, FittedRate>> fittedRates;
};

// Reads the command line (without the program name). On a mistake returns none and sets
// `error` to one line for the user.
// Reads nothing but the arguments: the files named are read by ReadRunTables.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// Takes `months` as the months asked, in order, with what they ask of --out: a {month} for each
// month's file when there are several, or one GeoTIFF that holds them all. On a mistake returns
// false and sets `error`.
bool AcceptMonths(std::vector<int> months, Options& options, std::string& error);

extern const char* const kUsage;

}  // namespace zorvale::cli
