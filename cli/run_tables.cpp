/*
 * Completes the options of a run from the tables they name, in place: the single station first,
 * then the stations file, then the lapse table. The first mistake ends the reading and is
 * returned, with what was read before it left in the options. Both station readers settle the
 * months before anything else, because temperatures, station checks and fitted rates are all
 * worked out for options.months.
 */
#include "run_tables.h"

#include <utility>
#include <vector>

#include "calc/engine/stations_pass.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table_file.h"
#include "calc/model/station_file.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/text_file.h"
#include "calc/stations/stations_file.h"

namespace zorvale::cli {
namespace {

// The station's elevation as the file writes it on its first row of data: in feet the text is
// converted, not the metres-rounded single the station file holds. ParseStationFile has
// checked the file, so its header names the column and every row holds it.
std::string ElevationText(const std::string& path) {
    // The reason for a failure stays in this local; the caller sees only an empty text.
    std::string error;
    const auto text = ReadTextFile(path, error);
    const auto rows = text ? ReadCsvRows(*text, path, error) : std::nullopt;
    // Row 0 is the header and row 1 the first row of data, so fewer than two rows hold no
    // elevation.
    if (!rows || rows->size() < 2) return {};
    const std::vector<std::string>& header = rows->front().fields;
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (SameName(header[column], "elevation")) return (*rows)[1].fields.at(column);
    }
    return {};
}

std::optional<TableMistake> ReadStation(Options& options) {
    const std::string& path = options.stationFile;
    std::string error;
    const auto station = ReadStationFile(path, error);
    if (!station) return TableMistake{error};
    // Months already in the options win; the file's are taken only when there are none.
    if (options.months.empty() && !AcceptMonths(StationMonths(*station), options, error)) {
        return TableMistake{error, true};
    }
    auto temperatures = StationTemperatures(*station, options.months, path, error);
    if (!temperatures) return TableMistake{error};
    options.anchorTemperatures = std::move(*temperatures);
    // The settings start with the first month's temperature; the others stay in
    // anchorTemperatures.
    options.settings.AnchorTemperature = options.anchorTemperatures.front();

    // Without the column, a given --anchor-elevation is enough: its value is already in the
    // settings.
    if (!station->elevation) {
        if (!options.anchorElevationText.empty()) return std::nullopt;
        return TableMistake{
            "missing --anchor-elevation (a number): " + path + " has no elevation column", true};
    }
    const std::string text = ElevationText(path);
    const auto elevation =
        ParseAnchorElevationIn(text, options.elevationUnit.value_or(ElevationUnit::Metre));
    if (!elevation) {
        return TableMistake{path + ": the elevation " + text + " lies beyond single precision"};
    }
    const std::string& given = options.anchorElevationText;
    // Giving the elevation twice is allowed when both come to exactly the same number after
    // conversion.
    if (!given.empty() && *elevation != options.settings.AnchorElevation) {
        return TableMistake{"--anchor-elevation " + given + " and the elevation " + text + " of " +
                                path + " differ; give one of them",
                            true};
    }
    options.settings.AnchorElevation = *elevation;
    return std::nullopt;
}

// The stations file: the months (the file's, unless --month asks), a station for each, and
// the fitted rates when asked.
std::optional<TableMistake> ReadStations(Options& options) {
    const std::string& path = options.stationsFile;
    std::string error;
    auto network = ReadStationsFile(path, options.elevationUnit, error);
    if (!network) return TableMistake{error};
    if (options.months.empty() && !AcceptMonths(network->months, options, error)) {
        return TableMistake{error, true};
    }
    // Needs the settled months, and comes before the fit so that a month without stations is
    // reported as such.
    if (const auto missing = MonthWithoutStations(*network, options.months, path)) {
        return TableMistake{*missing};
    }
    if (options.fitLapseRates) {
        auto rates = FitNetworkRates(*network, options.months, path, error);
        if (!rates) return TableMistake{error};
        options.fittedRates = std::move(*rates);
    }
    // The move empties the local network, so it follows the last use of it, the fit above.
    options.stations = std::make_shared<const StationNetwork>(std::move(*network));
    return std::nullopt;
}

}  // namespace

// Does not test whether a stations file is named, as ReadRunTables does; the caller has to know
// that one is.
std::optional<TableMistake> ReadStationsOnly(Options& options) {
    return ReadStations(options);
}

std::optional<TableMistake> ReadRunTables(Options& options) {
    if (!options.stationFile.empty()) {
        if (auto mistake = ReadStation(options)) return mistake;
    }
    if (!options.stationsFile.empty()) {
        if (auto mistake = ReadStations(options)) return mistake;
    }
    if (!options.lapseTableFile.empty()) {
        std::string error;
        auto table = ReadLapseTableFile(options.lapseTableFile, error);
        if (!table) return TableMistake{error};
        options.lapseTable = std::make_shared<const LapseTable>(std::move(*table));
    }
    return std::nullopt;
}

}  // namespace zorvale::cli
