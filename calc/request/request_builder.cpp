/*
 * Turns the options of a run into the PassRequest that the engine takes, or into a RequestMistake
 * with the message to show. BuildRequest goes through three steps: ChooseRun checks the option
 * values against each other, ReadRunFiles reads the station, stations and lapse table files, and
 * RequestOf copies the result into the request. All three share one RunChoices, and the order
 * matters, because months, temperatures and elevation may be known only after a file has been
 * read. StationsToPrint and LapseTableToPrint take a shorter way through the same helpers, for
 * tables that need no elevation grid. Helpers that can fail return false or nothing and leave the
 * message in `error`.
 */
#include "calc/request/request_builder.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "calc/engine/stations_pass.h"
#include "calc/grid/ascii_case.h"
#include "calc/grid/grid_kind.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table_file.h"
#include "calc/model/station_file.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/answers.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/text_file.h"
#include "calc/picture/picture_layout.h"
#include "calc/request/month_list.h"
#include "calc/stations/stations_file.h"

namespace zorvale {

// Puts two dashes before the table's name for `code`, so messages quote an option as it is typed:
// the name out gives --out.
std::string OptionNameOf(int code) {
    return "--" + std::string(OptionOf(code).name);
}

// Walks the option table and takes the first exact match. The name comes without its dashes and in
// the table's own case; one the table lacks gives nullopt, so the caller has to handle an unknown
// option.
std::optional<OptionCode> OptionOfName(std::string_view name) {
    for (const OptionDefinition& option : OptionTable()) {
        if (name == option.name) return static_cast<OptionCode>(option.code);
    }
    return std::nullopt;
}

namespace {

// The engine sweeps with at most this many threads; more would be set aside without a word.
constexpr unsigned kMostThreads = kMostWorkers;

// Whether --out names one file that holds every month: a GeoTIFF (a .tif or .tiff name, or
// --format GTiff) or a NetCDF file (a .nc name, or --format netCDF).
bool HoldsEveryMonth(const std::string& out, const std::string& driver) {
    // Asked first, because the last line accepts no driver but GTiff and would turn netCDF away.
    if (IsNetCdfOutput(out, driver)) return true;
    // Without a driver the name decides, and any name that is not an ASCII grid's counts as a file
    // for every month. With a driver the name no longer matters here.
    if (driver.empty()) return !IsAsciiGridOutput(out, driver);
    return EqualIgnoringAsciiCase(driver, "GTiff");
}

// The elevation grid's unit, which --anchor-elevation takes too.
ElevationUnit UnitOf(const RunChoices& options) {
    // The unit stays unset in `options` when it was not given, so that other code can tell the two
    // cases apart; metres are filled in only here, at the point of use.
    return options.elevationUnit.value_or(ElevationUnit::Metre);
}

// Takes `months` as the months asked, in order, with what they ask of --out: a {month} for each
// month's file when there are several, or one GeoTIFF that holds them all. On a mistake returns
// false and sets `error`.
bool AcceptMonths(std::vector<int> months, RunChoices& options, std::string& error) {
    // Reads the output path, the format's driver, the points and the error output from `options`,
    // so these must be set before the call. `months` must hold at least one month, since front()
    // is taken below.
    const std::string& out = options.settings.OutputPath;
    // The temperatures at sites are one table, a column per month; a cross-validation alone
    // (no --out) is one table too.
    if (!options.points.empty() || out.empty()) {
        // Taken before the move on the next line, which leaves `months` without its values.
        options.settings.Month = static_cast<float>(months.front());
        options.months = std::move(months);
        return true;
    }
    // Standard output has no name to put a month into, so it can carry a single grid. This comes
    // before the placeholder test to give the clearer message.
    if (months.size() > 1 && out == "-") {
        error = "--out - writes one month only; give --out a file name with " +
                std::string(kMonthPlaceholder) + " for several months";
        return false;
    }
    // The placeholder wins over the stack: with months 1 and 2, t_{month}.tif gives two files,
    // t.tif gives one file with two bands, and t.asc is refused below. A single month is never a
    // stack, whatever the name.
    const bool onePerMonth = out.find(kMonthPlaceholder) != out.npos;
    options.stack =
        months.size() > 1 && !onePerMonth && HoldsEveryMonth(out, options.format.driver);
    if (months.size() > 1 && !onePerMonth && !options.stack) {
        error = "--out must contain " + std::string(kMonthPlaceholder) +
                " when several months are asked (--out t_" + std::string(kMonthPlaceholder) +
                ".asc gives t_01.asc, t_02.asc, ...), or name one GeoTIFF (--out t.tif) for a "
                "band per month or one NetCDF file (--out t.nc) for a time axis of months";
        return false;
    }
    // Empty when no standard errors were asked, and then both checks below are passed over.
    const std::string& errors = options.errorOut;
    // A NetCDF file holds the temperatures alone: its standard errors are grids of their own.
    if (!errors.empty() && (IsNetCdfOutput(out, options.format.driver) ||
                            IsNetCdfOutput(errors, options.format.driver))) {
        error =
            "--error-out does not go with a NetCDF file; write the standard errors as "
            "GeoTIFF or ESRI ASCII grids, with the temperatures in the same format";
        return false;
    }
    // The standard errors follow the layout of --out. With months 1 and 2 and --out t.tif, e.tif
    // is accepted as a stack of its own; with --out t_{month}.tif the same e.tif is refused,
    // because both months would be written to one name.
    if (!errors.empty() && months.size() > 1 && errors.find(kMonthPlaceholder) == errors.npos &&
        !(options.stack && HoldsEveryMonth(errors, options.format.driver))) {
        error = "--error-out must contain " + std::string(kMonthPlaceholder) +
                " when several months are asked, as --out does, or with --out a GeoTIFF of a "
                "band per month name one GeoTIFF too";
        return false;
    }
    options.settings.Month = static_cast<float>(months.front());
    options.months = std::move(months);
    return true;
}

// A whole number from `lowest` to `highest`, the whole of `text`.
std::optional<unsigned> WholeNumber(const std::string& text, unsigned lowest, unsigned highest) {
    // from_chars skips no spaces and takes no sign for an unsigned number, so " 4", "+4" and "-4"
    // all fail.
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Three kinds of mistake end here: no digits or a number too large for unsigned (`ec`), text
    // left over, as in "12x" where `end` stops at the x, and a number outside the range. Both
    // limits are themselves allowed.
    if (ec != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

// --picture and --picture-size, which means nothing without it.
bool ParsePicture(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // The count is tested before the value is read, since operator[] on the map adds an empty
    // entry for an option that was not given.
    if (values.count(kPicture) != 0) {
        options.picture = values[kPicture];
        if (options.picture.empty() || options.picture == "-") {
            error = "--picture must be a PNG file's name, found '" + options.picture + "'";
            return false;
        }
    }
    // Leaves pictureSize as it was, so the default of RunChoices holds.
    if (values.count(kPictureSize) == 0) return true;
    if (options.picture.empty()) {
        error = "--picture-size applies to a picture (--picture FILE.png)";
        return false;
    }
    const auto size = WholeNumber(values[kPictureSize], kSmallestPictureSide, kLargestPictureSide);
    if (!size) {
        error = "--picture-size must be a whole number from " +
                std::to_string(kSmallestPictureSide) + " to " +
                std::to_string(kLargestPictureSide) + ", found '" + values[kPictureSize] + "'";
        return false;
    }
    options.pictureSize = *size;
    return true;
}

// --stations and the options that mean nothing without it.
bool ParseStations(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // The caller has made sure that --stations was given. An empty value is still possible and is
    // refused here, because ReadFiles later takes an empty name to mean that there is no stations
    // file.
    options.stationsFile = values[kStations];
    if (options.stationsFile.empty()) {
        error = "--stations must be the stations file's name, found ''";
        return false;
    }
    if (values.count(kStationsCrs) != 0) {
        options.stationsCrs = values[kStationsCrs];
        if (options.stationsCrs.empty()) {
            error = "--stations-crs must be a coordinate system (EPSG:4326, say), found ''";
            return false;
        }
    }
    if (values.count(kIdwPower) != 0) {
        const std::string& text = values[kIdwPower];
        double power = 0.0;
        // Written as !(power > 0.0) rather than power <= 0.0 so that a NaN, which fails every
        // comparison, is refused too. The isfinite test then stops infinity.
        if (text.empty() || ParseNumber(text, power) != NumberParse::Ok || !(power > 0.0) ||
            !std::isfinite(power)) {
            error = "--idw-power must be a number greater than 0, found '" + text + "'";
            return false;
        }
        options.interpolation.power = power;
    }
    // Without --method, the method that measures best on the benchmark's networks (see
    // bench/method_errors.cpp), where a month's stations support it.
    options.interpolation.method = kDefaultMethod;
    options.interpolation.byDefault = true;
    if (values.count(kMethod) != 0) {
        // A method named by the user is not marked as the default, even when it is the same one,
        // so later code can tell a choice from a fallback.
        options.interpolation.byDefault = false;
        const auto method = MethodOfName(values[kMethod]);
        if (!method) {
            error = "--method must be idw, local, spline, kriging or auto, found '" +
                    values[kMethod] + "'";
            return false;
        }
        options.interpolation.method = *method;
    }
    if (values.count(kNeighbours) != 0) {
        // Both ends count: 1 and 1000000 are accepted, 0 is not.
        const auto neighbours = WholeNumber(values[kNeighbours], 1, 1000000);
        if (!neighbours) {
            error = "--neighbours must be a whole number of stations from 1 to 1000000, found '" +
                    values[kNeighbours] + "'";
            return false;
        }
        options.interpolation.neighbours = *neighbours;
    }
    if (values.count(kErrorOut) != 0) {
        options.errorOut = values[kErrorOut];
        if (options.errorOut.empty() || options.errorOut == "-") {
            error =
                "--error-out must be a file's name, as --out is, found '" + options.errorOut + "'";
            return false;
        }
        // Relies on count(), so it must run before Choose reads values[kOut] and values[kPoints],
        // which would add entries for options that were not given.
        if (values.count(kOut) == 0 || values.count(kPoints) != 0) {
            error = "--error-out goes beside the temperature grids of --out";
            return false;
        }
    }
    // The name kept here also tells Choose that --out may be left out.
    if (values.count(kCrossValidate) != 0) {
        options.crossValidation = values[kCrossValidate];
        if (options.crossValidation.empty() || options.crossValidation == "-") {
            error = "--cross-validate must be a CSV file's name, found '" +
                    options.crossValidation + "'";
            return false;
        }
    }
    // fitLapseRates comes from RunInputs and not from `values`, so the caller has to copy it into
    // `options` before this point.
    if (options.fitLapseRates && values.count(kLapseTable) != 0) {
        error = "--fit-lapse-rates and --lapse-table both give the lapse rates; give one of them";
        return false;
    }
    if (options.acceptAnyRate && !options.fitLapseRates) {
        error = "--accept-any-rate takes the rates fitted with --fit-lapse-rates; give both";
        return false;
    }
    return true;
}

// --missing, --normals and --min-years: how a station's table is read.
bool ParseTableRules(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // Either kind of file counts as a table. The flag is needed because this function also runs
    // when the run has a typed temperature and no file at all.
    const bool table = values.count(kStations) != 0 || values.count(kStation) != 0;
    for (const int code : {kMissing, kNormals}) {
        if (values.count(code) != 0 && !table) {
            error = OptionNameOf(code) +
                    " applies to a table of stations (--stations FILE.csv or --station FILE)";
            return false;
        }
    }
    // A minimum of years has a meaning only while a period is averaged, so it is refused alone,
    // before the period is parsed.
    if (values.count(kMinYears) != 0 && values.count(kNormals) == 0) {
        error = "--min-years applies to the normals of a series (--normals FIRST-LAST)";
        return false;
    }
    TableRules& rules = options.tableRules;
    if (values.count(kTemperatureUnit) != 0) {
        rules.unit = ParseTemperatureUnit(values[kTemperatureUnit]).value_or(rules.unit);
    }
    if (values.count(kMissing) != 0) {
        const std::string& text = values[kMissing];
        double code = 0.0;
        // Infinity and NaN are refused along with text that is no number: a NaN equals nothing, so
        // it could never match a value in the table.
        if (text.empty() || ParseNumber(text, code) != NumberParse::Ok || !std::isfinite(code)) {
            error =
                "--missing must be a number, the code of a missing value (-9999, say), found '" +
                text + "'";
            return false;
        }
        rules.missing = code;
    }
    if (values.count(kNormals) != 0) {
        // The period and its minimum of years are parsed together, and the parser sets `error`
        // itself, so nothing is added on failure.
        const auto period = ParseNormalsPeriod(
            values[kNormals], values.count(kMinYears) != 0 ? values[kMinYears] : "", error);
        if (!period) return false;
        rules.normals = period;
    }
    return true;
}

// Declared ahead of its body because PrintFittedTable, just below, calls it.
bool PrintedStations(std::map<int, std::string>& values, RunChoices& options, std::string& error);

// --print-lapse-table with --stations and --fit-lapse-rates: the rates fitted from the
// stations, in the months of --month or else the file's; no elevation grid is needed.
bool PrintFittedTable(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // Both are needed: the stations give the data and the flag makes ReadStations fit the rates
    // that LapseTableToPrint then returns.
    if (values.count(kStations) == 0 || !options.fitLapseRates) {
        error =
            "--print-lapse-table with --fit-lapse-rates prints the rates fitted from "
            "--stations FILE.csv; give both";
        return false;
    }
    return PrintedStations(values, options, error);
}

// The stations of a table printed without an elevation grid (--print-lapse-table,
// --print-normals): the stations file, how it is read, and the months of --month.
bool PrintedStations(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // ParseStations also brings its cross-checks with it, so --lapse-table beside
    // --fit-lapse-rates is refused for a printed table as well.
    if (!ParseStations(values, options, error)) return false;
    if (!ParseTableRules(values, options, error)) return false;
    if (values.count(kElevationUnit) != 0) {
        options.elevationUnit = ParseElevationUnit(values[kElevationUnit]);
        if (!options.elevationUnit) {
            error = "--elevation-unit must be m or ft, found '" + values[kElevationUnit] + "'";
            return false;
        }
    }
    if (values.count(kMonth) != 0) {
        auto months = ParseMonthList(values[kMonth], error);
        if (!months) return false;
        // Stored directly and not through AcceptMonths, whose rules are about the names of output
        // grids. Without --month the list stays empty, and ReadStations takes the file's months.
        options.months = std::move(*months);
    }
    return true;
}

// The rules of the options, with the value of each option as given in `values`.
bool Choose(std::map<int, std::string>& values, RunChoices& options, std::string& error) {
    // Several stations and a single station exclude each other. One branch refuses the options
    // that need several stations, the other those that describe a single one, so the code further
    // down meets only one kind.
    const bool network = values.count(kStations) != 0;
    if (!network) {
        for (const int code :
             {kStationsCrs, kIdwPower, kCrossValidate, kMethod, kNeighbours, kErrorOut}) {
            if (values.count(code) != 0) {
                error = OptionNameOf(code) + " applies to several stations (--stations FILE.csv)";
                return false;
            }
        }
        if (options.fitLapseRates) {
            error = "--fit-lapse-rates fits the rates from several stations (--stations FILE.csv)";
            return false;
        }
    } else {
        for (const int code : {kAnchorTemperature, kAnchorElevation, kStation}) {
            if (values.count(code) != 0) {
                error = "--stations gives every station's temperatures and elevation; " +
                        OptionNameOf(code) + " is not taken with it";
                return false;
            }
        }
        // Runs before the check for missing options, which needs to know whether a
        // cross-validation was asked.
        if (!ParseStations(values, options, error)) return false;
    }
    if (!ParseTableRules(values, options, error)) return false;
    // A station file gives the months and temperatures, and may give the elevation; whether
    // it does is known once it is read. A stations file gives them all.
    const bool station = values.count(kStation) != 0 || network;
    for (const int code : {kDem, kAnchorTemperature, kAnchorElevation, kMonth, kOut}) {
        // The cross-validation table may be the run's one output.
        if (code == kOut && !options.crossValidation.empty()) continue;
        // With a station or stations file only --dem and --out are required here, as the file can
        // supply the rest. With neither, all five are. The first one missing, in the order of the
        // list, is the one reported.
        if (values.count(code) == 0 && (!station || code == kDem || code == kOut)) {
            error = "missing " + OptionNameOf(code) + " (" + OptionOf(code).what + ")";
            return false;
        }
    }
    // In practice this concerns --station, since the loop above has already refused
    // --anchor-temperature beside --stations.
    if (station && values.count(kAnchorTemperature) != 0) {
        error =
            "--anchor-temperature and --station both give the station's temperatures; give "
            "one of them";
        return false;
    }
    RunSettings& s = options.settings;
    // Must be taken before values[kOut] is read two lines below: operator[] adds an empty entry,
    // and count() would then be 1 even when --out was not given.
    const bool givesOut = values.count(kOut) != 0;
    s.InputPath = values[kDem];
    s.OutputPath = values[kOut];
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    // Returns false so that a check can report and leave in one statement. It quotes the value as
    // given, so an empty one shows as ''.
    const auto refuse = [&](const char* name, const char* expected, int code) {
        error = std::string(name) + " must be " + expected + ", found " + quoted(values[code]);
        return false;
    };
    if (s.InputPath.empty()) return refuse("--dem", "the elevation grid's name", kDem);
    // An --out given as empty is a mistake, while an --out not given got past the loop above only
    // because a cross-validation was asked.
    if (s.OutputPath.empty() && givesOut) {
        return refuse("--out", "the temperature grid's name", kOut);
    }
    if (values.count(kStation) != 0 && values[kStation].empty()) {
        return refuse("--station", "the station file's name", kStation);
    }
    if (values.count(kLapseTable) != 0 && values[kLapseTable].empty()) {
        return refuse("--lapse-table", "the lapse table file's name", kLapseTable);
    }
    if (values.count(kModel) != 0) {
        const auto model = ParseModelKind(values[kModel]);
        if (!model) return refuse("--model", "banded or layered", kModel);
        options.model = *model;
        // Remembered apart from the model itself, because naming a model, even the default one,
        // keeps RequestOf from asking for rates fitted from the stations.
        options.modelGiven = true;
    }
    if (values.count(kTemperatureUnit) != 0) {
        const auto unit = ParseTemperatureUnit(values[kTemperatureUnit]);
        if (!unit) return refuse("--temperature-unit", "C or F", kTemperatureUnit);
        options.temperatureUnit = *unit;
    }
    if (values.count(kElevationUnit) != 0) {
        options.elevationUnit = ParseElevationUnit(values[kElevationUnit]);
        if (!options.elevationUnit) return refuse("--elevation-unit", "m or ft", kElevationUnit);
    }
    // One temperature is read as it always has been; a list needs the count of the months.
    const std::string& temperatures = values[kAnchorTemperature];
    // A comma is what marks a list: "12.5" is parsed now, "1,3,5" only after --month, when its
    // length can be checked against the months.
    const bool temperatureList = temperatures.find(',') != std::string::npos;
    if (!station && !temperatureList) {
        const auto temperature = ParseAnchorTemperature(temperatures);
        if (!temperature) return refuse("--anchor-temperature", "a number", kAnchorTemperature);
        // The temperatures are written in single precision: a station beyond it gives no grid.
        if (std::fabs(*temperature) > std::numeric_limits<float>::max()) {
            return refuse("--anchor-temperature", "a number within single precision",
                          kAnchorTemperature);
        }
        s.AnchorTemperature = *temperature;
    }
    if (values.count(kAnchorElevation) != 0) {
        // The text is kept as well as the number: ReadStation needs to know whether an elevation
        // was given at all, which a number such as 0 could not tell, and quotes it in a message.
        options.anchorElevationText = values[kAnchorElevation];
        // Has to follow the parsing of --elevation-unit, since UnitOf reads the unit from
        // `options`.
        const auto elevation = ParseAnchorElevationIn(values[kAnchorElevation], UnitOf(options));
        if (!elevation) {
            return refuse("--anchor-elevation", "a number within single precision",
                          kAnchorElevation);
        }
        s.AnchorElevation = *elevation;
    }
    // The driver, and the points below, are set before AcceptMonths, which reads both to decide
    // between a stack, a file per month and a table.
    options.format.driver = values[kFormat];
    // Reached with no output path only when the cross-validation table stands in for --out; a
    // picture or a table of sites still needs one.
    if (s.OutputPath.empty() && (values.count(kPicture) != 0 || values.count(kPoints) != 0)) {
        error = std::string("missing --out (") + OptionOf(kOut).what + ")";
        return false;
    }
    const bool givesPoints = values.count(kPoints) != 0;
    const bool givesPointsCrs = values.count(kPointsCrs) != 0;
    options.points = values[kPoints];
    options.pointsCrs = values[kPointsCrs];
    if (givesPoints && options.points.empty()) {
        return refuse("--points", "the sites file's name", kPoints);
    }
    if (givesPointsCrs) {
        if (options.points.empty()) {
            error = "--points-crs applies to the sites of --points";
            return false;
        }
        if (options.pointsCrs.empty()) {
            return refuse("--points-crs", "a coordinate system (EPSG:4326, say)", kPointsCrs);
        }
    }
    // The creation options were copied into `options` by ChooseRun before this function was
    // called, so they can be tested here.
    if (!options.points.empty() &&
        (!options.format.driver.empty() || !options.format.creationOptions.empty())) {
        error = "--points writes a CSV table; --format and --co apply to grids";
        return false;
    }
    if (values.count(kMonth) != 0) {
        // When --month is absent the months stay empty, and ReadStation or ReadStations calls
        // AcceptMonths with the file's months, so the rules for output names hold either way.
        auto months = ParseMonthList(values[kMonth], error);
        if (!months || !AcceptMonths(std::move(*months), options, error)) return false;
    }
    if (!station && !network) {
        if (temperatureList) {
            // Comes after the months are accepted, because the list is checked against their
            // number.
            auto list = ParseAnchorTemperatures(temperatures, options.months.size(), error);
            if (!list) return false;
            options.anchorTemperatures = std::move(*list);
            s.AnchorTemperature = options.anchorTemperatures.front();
        } else {
            // One temperature serves every month: 12.5 with three months becomes 12.5, 12.5, 12.5,
            // so later code can treat a single value and a list alike.
            options.anchorTemperatures.assign(options.months.size(), s.AnchorTemperature);
        }
    }
    // An option not given reads as an empty name here, and ReadFiles takes an empty name as no
    // file to read.
    options.stationFile = values[kStation];
    options.lapseTableFile = values[kLapseTable];
    if (values.count(kThreads) != 0) {
        const std::string& text = values[kThreads];
        const auto threads = WholeNumber(text, 1, kMostThreads);
        if (!threads) {
            error = "--threads must be a whole number from 1 to " + std::to_string(kMostThreads) +
                    ", found " + quoted(text);
            return false;
        }
        options.threads = *threads;
    }
    if (!ParsePicture(values, options, error)) return false;
    // Looks at the name only when no driver was given; with --format the options are left for that
    // driver.
    if (!options.format.creationOptions.empty() && options.format.driver.empty() &&
        IsAsciiGridOutput(s.OutputPath, "")) {
        error = "--co applies to a raster output (a .tif name, or --format)";
        return false;
    }
    return true;
}

std::optional<RequestMistake> ReadStation(RunChoices& options) {
    const std::string& path = options.stationFile;
    std::string error;
    // The second value of a RequestMistake in these readers is false when the file itself is at
    // fault, and true when the options have to change, as with output names that do not suit the
    // file's months.
    const auto station = ReadStationFile(path, options.tableRules, error);
    if (!station) return RequestMistake{error, false};
    // Months given with --month win. Otherwise the file's months are taken, and only now can it
    // turn out that --out lacks a placeholder for several of them.
    if (options.months.empty() && !AcceptMonths(StationMonths(*station), options, error)) {
        return RequestMistake{error, true};
    }
    options.normals = station->normals;
    auto temperatures = StationTemperatures(*station, options.months, path, error);
    if (!temperatures) return RequestMistake{error, false};
    options.anchorTemperatures = std::move(*temperatures);
    options.settings.AnchorTemperature = options.anchorTemperatures.front();

    if (!station->elevation) {
        // The file has no elevation but the command line gave one, which Choose has already parsed
        // into settings.AnchorElevation. Nothing is left to do.
        if (!options.anchorElevationText.empty()) return std::nullopt;
        return RequestMistake{
            "missing --anchor-elevation (a number): " + path + " has no elevation column", true};
    }
    // The elevation as the file writes it: in feet the text is converted, not the
    // metres-rounded single the station file holds. The file was read whole just before.
    const auto fileText = ReadTextFile(path, error);
    const std::string text = fileText ? StationElevationText(*fileText) : std::string();
    const auto elevation =
        ParseAnchorElevationIn(text, options.elevationUnit.value_or(ElevationUnit::Metre));
    if (!elevation) {
        return RequestMistake{path + ": the elevation " + text + " lies beyond single precision",
                              false};
    }
    const std::string& given = options.anchorElevationText;
    // Giving the elevation twice is allowed when both agree. Both texts go through the same parser
    // in the same unit, so the exact comparison works: 100 and 100.0 match, 100 and 101 are a
    // mistake.
    if (!given.empty() && *elevation != options.settings.AnchorElevation) {
        return RequestMistake{"--anchor-elevation " + given + " and the elevation " + text +
                                  " of " + path + " differ; give one of them",
                              true};
    }
    options.settings.AnchorElevation = *elevation;
    return std::nullopt;
}

// The stations file: the months (the file's, unless --month asks), a station for each, and
// the fitted rates when asked.
std::optional<RequestMistake> ReadStations(RunChoices& options) {
    const std::string& path = options.stationsFile;
    std::string error;
    auto network = ReadStationsFile(path, options.elevationUnit, options.tableRules, error);
    if (!network) return RequestMistake{error, false};
    // The months are passed as a copy, since the network goes on being used below with its own
    // list.
    if (options.months.empty() && !AcceptMonths(network->months, options, error)) {
        return RequestMistake{error, true};
    }
    // Checked before the fit and before any grid is computed, so a month that no station covers
    // ends the run here, with the message the check returns.
    if (const auto missing = MonthWithoutStations(*network, options.months, path)) {
        return RequestMistake{*missing, false};
    }
    if (options.fitLapseRates) {
        // Fitted for the months of the run, not for all those of the file, so this must follow the
        // choice of months above.
        auto rates = FitNetworkRates(*network, options.months, path, options.acceptAnyRate,
                                     options.temperatureUnit == TemperatureUnit::Fahrenheit, error);
        if (!rates) return RequestMistake{error, false};
        options.fittedRates = std::move(*rates);
    }
    // The move comes last because the check of the months and the fit still read the network. From
    // here on it is shared and constant, and RequestOf passes on the pointer, not the data.
    options.stations = std::make_shared<const StationNetwork>(std::move(*network));
    return std::nullopt;
}

std::optional<RequestMistake> ReadFiles(RunChoices& options) {
    // At most one of the two station files is named, because Choose refuses --station beside
    // --stations.
    if (!options.stationFile.empty()) {
        if (auto mistake = ReadStation(options)) return mistake;
    }
    if (!options.stationsFile.empty()) {
        if (auto mistake = ReadStations(options)) return mistake;
    }
    if (!options.lapseTableFile.empty()) {
        std::string error;
        auto table = ReadLapseTableFile(options.lapseTableFile, error);
        if (!table) return RequestMistake{error, false};
        // Set only when a file was read, so RequestOf can take a null pointer to mean that
        // --lapse-table was not given.
        options.lapseTable = std::make_shared<const LapseTable>(std::move(*table));
    }
    return std::nullopt;
}

}  // namespace

// Checks the options and fills `choices`; on a mistake `choices` may be left partly filled and
// should not be used. The values are copied first because the helpers read them with operator[],
// which adds entries to the map. The flags and creation options go into `choices` before Choose
// runs, as its rules depend on them.
std::optional<RequestMistake> ChooseRun(const RunInputs& inputs, RunChoices& choices) {
    std::map<int, std::string> values = inputs.values;
    choices.fitLapseRates = inputs.fitLapseRates;
    choices.acceptAnyRate = inputs.Has(kAcceptAnyRate);
    for (const std::string& option : inputs.creationOptions) {
        // TILED=YES passes and so does TILED= with no value, while TILED and =YES are refused. The
        // search comes first, so front() is not called on an empty option.
        if (option.find('=') == std::string::npos || option.front() == '=') {
            return RequestMistake{"--co must be NAME=VALUE, found '" + option + "'"};
        }
        choices.format.creationOptions.push_back(option);
    }
    std::string error;
    if (!Choose(values, choices, error)) return RequestMistake{error};
    return std::nullopt;
}

// Expects choices that ChooseRun has accepted. It completes them with what the files hold: months
// not given with --month, temperatures, the elevation, the stations and the rates.
std::optional<RequestMistake> ReadRunFiles(RunChoices& choices) {
    return ReadFiles(choices);
}

// Copies finished choices into the request and checks nothing, so ChooseRun and ReadRunFiles must
// both have succeeded. Later blocks replace parts of what earlier ones set, above all `outputs`,
// so their order counts.
PassRequest RequestOf(const RunChoices& options) {
    const RunSettings& settings = options.settings;
    PassRequest request;
    request.elevations = settings.InputPath;
    request.anchorElevation = settings.AnchorElevation;
    for (const int month : options.months) {
        request.months.push_back(static_cast<float>(month));
        // With months 1 and 2 this gives two output names, in the order of the months. A stack
        // gets its one name after the loop instead.
        if (!options.stack) {
            request.outputs.push_back(OutputForMonth(settings.OutputPath, month));
        }
    }
    request.anchorTemperatures = options.anchorTemperatures;
    if (options.stack) request.outputs = {settings.OutputPath};
    request.bandPerMonth = options.stack;
    request.format = options.format;
    request.options.threads = options.threads;
    request.model = options.model;
    request.temperatureUnit = options.temperatureUnit;
    request.elevationUnit = options.elevationUnit;
    if (!options.stationFile.empty()) {
        request.otherInputs.push_back({options.stationFile, "the station file"});
    }
    if (options.lapseTable) {
        request.lapseTable = options.lapseTable;
        request.lapseTableName = options.lapseTableFile;
        request.otherInputs.push_back({options.lapseTableFile, "the lapse table"});
    }
    if (!options.points.empty()) {
        // Replaces the names built per month: the sites' table is a single file with a column for
        // each month.
        request.outputs = {settings.OutputPath};
        request.bandPerMonth = false;
        request.sitesFile = options.points;
        request.sitesCrs = options.pointsCrs;
    }
    if (!options.stationsFile.empty()) {
        request.stations = options.stations;
        request.stationsFile = options.stationsFile;
        request.stationsCrs = options.stationsCrs;
        request.interpolation = options.interpolation;
        if (!options.errorOut.empty()) {
            // A stack has one file of standard errors, like its temperatures; otherwise there is
            // one for each month, in the same order as the outputs.
            if (options.stack) {
                request.errorOutputs = {options.errorOut};
            } else {
                for (const int month : options.months) {
                    request.errorOutputs.push_back(OutputForMonth(options.errorOut, month));
                }
            }
        }
        request.fitLapseRates = options.fitLapseRates;
        request.acceptAnyRate = options.acceptAnyRate;
        request.fittedRates = options.fittedRates;
        // The rates come from the stations unless a table is asked for (--lapse-table, or
        // --model for the built-in one).
        request.fitRatesWherePossible =
            !options.fitLapseRates && !options.lapseTable && !options.modelGiven;
        request.crossValidation = options.crossValidation;
        request.otherInputs.push_back({options.stationsFile, "the stations file"});
        // A cross-validation alone writes no grid, so the names that the loop over the months
        // built from the empty path are dropped.
        if (settings.OutputPath.empty()) request.outputs.clear();
    }
    request.picture = options.picture;
    request.pictureSize = options.pictureSize;
    // The pointer is set only by ReadStations, so it tells which file the normals came from; the
    // name beside them is chosen by the same test. Without normals the years below stay unset.
    request.normals = options.stations ? options.stations->normals : options.normals;
    request.normalsFile = options.stations ? options.stationsFile : options.stationFile;
    // The normals' years are the period a NetCDF file's time axis states as its climatology.
    if (request.normals) {
        request.normalYears =
            std::array<int, 2>{request.normals->period.first, request.normals->period.last};
    }
    return request;
}

// The first mistake ends the work, so a wrong option is reported before any station or lapse table
// file is opened.
std::variant<PassRequest, RequestMistake> BuildRequest(const RunInputs& inputs) {
    RunChoices choices;
    if (auto mistake = ChooseRun(inputs, choices)) return *mistake;
    if (auto mistake = ReadRunFiles(choices)) return *mistake;
    return RequestOf(choices);
}

// Reads the stations for --print-normals with the same rules as a run, but without Choose, so
// neither an elevation grid nor an output is asked for.
std::variant<StationNetwork, RequestMistake> StationsToPrint(const RunInputs& inputs) {
    std::map<int, std::string> values = inputs.values;
    if (values.count(kStations) == 0) {
        return RequestMistake{
            "--print-normals prints the stations of --stations FILE.csv; give it"};
    }
    RunChoices choices;
    std::string error;
    if (!PrintedStations(values, choices, error)) return RequestMistake{error};
    if (auto mistake = ReadStations(choices)) return *mistake;
    // A copy, because the choices hold the network as constant and shared. Its months are then
    // replaced by those chosen, so --month narrows what the caller sees.
    StationNetwork network = *choices.stations;
    network.months = choices.months;
    return network;
}

std::variant<LapseTable, RequestMistake> LapseTableToPrint(const RunInputs& inputs) {
    // With neither option the built-in table is the answer. With just one of them the code goes
    // on, so that PrintFittedTable can say that both are needed.
    if (!inputs.Has(kStations) && !inputs.fitLapseRates) return BuiltInLapseTable();
    std::map<int, std::string> values = inputs.values;
    RunChoices choices;
    // Set before PrintFittedTable, which refuses to go on without the first flag, and before
    // ReadStations, which fits rates only when it is set.
    choices.fitLapseRates = inputs.fitLapseRates;
    choices.acceptAnyRate = inputs.Has(kAcceptAnyRate);
    std::string error;
    if (!PrintFittedTable(values, choices, error)) return RequestMistake{error};
    if (auto mistake = ReadStations(choices)) return *mistake;
    return FittedLapseTable(choices.fittedRates);
}

}  // namespace zorvale
