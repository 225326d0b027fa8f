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
#include "calc/picture/picture_layout.h"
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
    kAcceptAnyRate,
    kCrossValidate,
    kMissing,
    kNormals,
    kMinYears,
    kPrintNormals,
    kMethod,
    kNeighbours,
    kErrorOut,
    kQuiet,
    kVersion,
    kHelp,
    kOptionCount
};

// How an option's value follows its name in the usage.
enum class ValueForm {
    None,         // --quiet
    Placeholder,  // --dem PATH: the user's own value, which PATH stands for
    Words,        // --model banded|layered: one of these words
    Attached,     // --progress=lines: the one form the usage shows, with its "="
};

// The numbers an option's texts name, so that they are typed once: @lowest@, @highest@ and
// @default@ in a text stand for them.
struct OptionNumbers {
    double lowest = 0.0;
    double highest = 0.0;
    double fallback = 0.0;
};

// Everything about one option, in one place: the command line reads its name and value by it,
// mistakes name it by it, and --help, the manual page and the README's table of options are
// made from it (see option_table.cpp).
struct OptionDefinition {
    int code = kOptionCount;
    const char* name = "";       // "anchor-temperature"
    const char* what = nullptr;  // what its value is ("a number"); null: it takes no value
    const char* value = "";      // the value as the usage shows it ("T", "banded|layered")
    ValueForm form = ValueForm::None;
    char shortName = 0;  // 'h' for -h; 0 for none
    OptionNumbers numbers{};
    const char* help = "";    // --help's paragraph: plain text, wrapped by the usage
    const char* manual = "";  // the manual page's: `bold` and *italic*, as in Markdown
    const char* readme = "";  // the README table's meaning, in Markdown
    // The label of the QGIS plugin's parameter that gives the option, where it has one (its
    // help there is `help`); empty: none.
    const char* qgisLabel = "";
};

// Every option, in the order --help, the manual page and the README show them.
const std::vector<OptionDefinition>& OptionTable();

// The option of a code.
const OptionDefinition& OptionOf(int code);

// `text` of the option with its numbers in place of @lowest@, @highest@ and @default@.
std::string OptionText(const OptionDefinition& option, std::string_view text);

// How the usage names the option and its value: "--dem PATH", "-h, --help", "--progress=lines".
std::string OptionLabel(const OptionDefinition& option);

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
    OutputFormat format;    // --format and --co: the raster format of the temperature grid
    bool stack = false;     // several months into one GeoTIFF, a band each (--out t.tif)
    unsigned threads = 0;   // 0: as many as help
    std::string points;     // --points: a sites file, whose table of temperatures --out is
    std::string pointsCrs;  // --points-crs: the sites' coordinate system, to convert from
    std::string picture;    // --picture: a PNG file of the run's maps; empty: none
    unsigned pictureSize = kDefaultPictureSide;  // --picture-size: its long side, in pixels
    // Several stations (--stations): their file, read by ReadRunFiles, and how they combine.
    std::string stationsFile;
    std::shared_ptr<const StationNetwork> stations;
    std::string stationsCrs;            // --stations-crs: their coordinate system, to convert from
    InterpolationChoice interpolation;  // --method, --neighbours, --idw-power
    std::string errorOut;               // --error-out: the standard error grids, as --out
    bool fitLapseRates = false;         // --fit-lapse-rates
    bool acceptAnyRate = false;         // --accept-any-rate
    std::string crossValidation;        // --cross-validate: the leave-one-out table's file
    // The rates fitted from the stations, by ReadRunFiles, with --fit-lapse-rates.
    std::vector<std::pair<int, FittedRate>> fittedRates;
    // How the station file or stations file is read: --missing, --normals and --min-years.
    TableRules tableRules;
    std::optional<NormalsCount> normals;  // what the normals of a series kept and dropped
};

}  // namespace zorvale
