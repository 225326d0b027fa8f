#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"
#include "calc/model/run_settings.h"
#include "calc/model/temperature_unit.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/stations_file.h"

namespace zorvale {

// The options of a run, as every front end names them: the command line's long options, whose
// names and words every mistake uses, whichever front end it came from.
enum OptionCode : int {
    kDem,
    kAnchorTemperature,
    kAnchorElevation,
    kMonth,
    kOut,
    kStation,
    kLapseTable,
    kModel,
    kElevationUnit,
    kPrintLapseTable,
    kThreads,
    kFormat,
    kProgress,
    kCo,
    kPoints,
    kPointsCrs,
    kPicture,
    kPictureSize,
    kTemperatureUnit,
    kStations,
    kStationsCrs,
    kIdwPower,
    kFitLapseRates,
    kCrossValidate,
    kMethod,
    kNeighbours,
    kErrorOut,
    kQuiet,
    kVersion,
    kHelp,
    kOptionCount
};

struct OptionName {
    const char* name;  // "anchor-temperature"
    const char* what;  // what its value is ("a number"); null for an option without a value
};

inline constexpr OptionName kOptions[kOptionCount] = {
    {"dem", "the elevation grid"},
    {"anchor-temperature", "a number"},
    {"anchor-elevation", "a number"},
    {"month", "a month from 1 to 12"},
    {"out", "the temperature grid"},
    {"station", "the station file"},
    {"lapse-table", "the lapse table file"},
    {"model", "banded or layered"},
    {"elevation-unit", "m or ft"},
    {"print-lapse-table", nullptr},
    {"threads", "a thread count"},
    {"format", "a GDAL driver name"},
    {"progress", "bar or lines"},
    {"co", "a creation option NAME=VALUE"},
    {"points", "a sites file"},
    {"points-crs", "a coordinate system"},
    {"picture", "a PNG file's name"},
    {"picture-size", "a width in pixels"},
    {"temperature-unit", "C or F"},
    {"stations", "the stations file"},
    {"stations-crs", "a coordinate system"},
    {"idw-power", "a number greater than 0"},
    {"fit-lapse-rates", nullptr},
    {"cross-validate", "the cross-validation table's file"},
    {"method", "idw, local, spline, kriging or auto"},
    {"neighbours", "a whole number of stations"},
    {"error-out", "the standard error grid"},
    {"quiet", nullptr},
    {"version", nullptr},
    {"help", nullptr},
};

// "--anchor-temperature".
std::string OptionNameOf(int code);

// The option of a name ("anchor-temperature"), or none.
std::optional<OptionCode> OptionOfName(std::string_view name);

// What a front end was given for one run, before any rule is applied: each option with a value
// as the user wrote it (an option not given is absent), the creation options in their order,
// and the options without a value.
struct RunInputs {
    std::map<int, std::string> values;
    std::vector<std::string> creationOptions;  // --co NAME=VALUE, each checked as given
    bool fitLapseRates = false;

    // Gives an option its value as written; false when it is given already.
    bool Give(int code, std::string value) { return values.emplace(code, std::move(value)).second; }
    bool Has(int code) const { return values.count(code) != 0; }
};

// What the rules made of the inputs, from which the request is made.
struct RunChoices {
    // Month: the first month asked; OutputPath: --out as given; AnchorElevation: in metres
    // when --elevation-unit is given, else as typed.
    RunSettings settings;
    // Every month asked, in order (see month_list.h); with --station or --stations and no
    // --month, empty until the file gives them (ReadRunFiles).
    std::vector<int> months;
    // The station's temperature in each month, in the order of `months`.
    std::vector<double> anchorTemperatures;
    std::string anchorElevationText;  // --anchor-elevation as typed; empty: not given
    std::string stationFile;          // --station: the station's months, temperatures, elevation
    std::string lapseTableFile;       // --lapse-table: the run's own lapse rates
    std::shared_ptr<const LapseTable> lapseTable;  // read from it; null: the built-in table
    ModelKind model = ModelKind::Banded;
    bool modelGiven = false;  // --model asks for the lapse table's rates over fitted ones
    TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;  // --temperature-unit
    std::optional<ElevationUnit> elevationUnit;
    OutputFormat format;          // --format and --co: the raster format of the temperature grid
    bool stack = false;           // several months into one GeoTIFF, a band each (--out t.tif)
    unsigned threads = 0;         // 0: as many as help
    std::string points;           // --points: a sites file, whose table of temperatures --out is
    std::string pointsCrs;        // --points-crs: the sites' coordinate system, to convert from
    std::string picture;          // --picture: a PNG file of the run's maps; empty: none
    unsigned pictureSize = 1600;  // --picture-size: its long side, in pixels
    // Several stations (--stations): their file, read by ReadRunFiles, and how they combine.
    std::string stationsFile;
    std::shared_ptr<const StationNetwork> stations;
    std::string stationsCrs;            // --stations-crs: their coordinate system, to convert from
    InterpolationChoice interpolation;  // --method, --neighbours, --idw-power
    std::string errorOut;               // --error-out: the standard error grids, as --out
    bool fitLapseRates = false;         // --fit-lapse-rates
    std::string crossValidation;        // --cross-validate: the leave-one-out table's file
    // The rates fitted from the stations, by ReadRunFiles, with --fit-lapse-rates.
    std::vector<std::pair<int, FittedRate>> fittedRates;
};

}  // namespace zorvale
