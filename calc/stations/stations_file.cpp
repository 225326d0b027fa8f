#include "calc/stations/stations_file.h"

#include <cmath>
#include <map>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/text_file.h"

namespace zorvale {
namespace {

constexpr std::size_t kNone = 0;

// Where the columns stand in the header: 1-based, kNone when absent.
struct Columns {
    std::size_t name = kNone;
    std::size_t x = kNone;
    std::size_t y = kNone;
    std::size_t elevation = kNone;
    std::array<std::size_t, 12> months{};  // [month - 1]
};

bool ReadHeader(const CsvRow& header, std::string_view fileName, Columns& columns,
                std::vector<int>& months, std::string& error) {
    const std::pair<std::string_view, std::size_t*> known[] = {
        {"name", &columns.name},
        {"x", &columns.x},
        {"y", &columns.y},
        {"elevation", &columns.elevation},
    };
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& field = header.fields[i];
        std::size_t* column = nullptr;
        std::string what;
        for (const auto& [name, place] : known) {
            if (SameName(field, name)) {
                column = place;
                what = std::string(name);
            }
        }
        // A month column's name: a month's English name, its first three letters, or 1 to 12.
        if (column == nullptr) {
            if (const auto month = MonthFromText(field)) {
                column = &columns.months[static_cast<std::size_t>(*month - 1)];
                what = std::string(MonthName(*month));
                if (*column == kNone) months.push_back(*month);
            }
        }
        if (column == nullptr) continue;
        if (*column != kNone) {
            error = CsvPlace(fileName, header.line, i + 1) + "a second column for " + what +
                    " (the first is column " + std::to_string(*column) + ")";
            return false;
        }
        *column = i + 1;
    }
    for (const auto& [name, column] : known) {
        if (*column != kNone) continue;
        error = std::string(fileName) + ": line " + std::to_string(header.line) +
                ": the header row names no " + std::string(name) + " column";
        return false;
    }
    if (months.empty()) {
        error = std::string(fileName) + ": line " + std::to_string(header.line) +
                ": the header row names no month column (jan ... dec, or 1 to 12)";
        return false;
    }
    return true;
}

bool ReadCoordinate(const std::string& text, double& value) {
    return !text.empty() && ParseNumber(text, value) == NumberParse::Ok && std::isfinite(value);
}

}  // namespace

std::vector<const Station*> StationNetwork::In(int month) const {
    std::vector<const Station*> found;
    if (month < 1 || month > 12) return found;
    for (const Station& station : stations) {
        if (station.temperatures[static_cast<std::size_t>(month - 1)]) found.push_back(&station);
    }
    return found;
}

std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                std::string& error) {
    const auto rows = ReadCsvRows(text, fileName, error);
    if (!rows) return std::nullopt;
    if (rows->empty()) {
        error = std::string(fileName) +
                ": holds no header row (a row naming the name, x, y, elevation and month "
                "columns)";
        return std::nullopt;
    }
    const CsvRow& header = rows->front();
    Columns columns;
    StationNetwork network;
    if (!ReadHeader(header, fileName, columns, network.months, error)) return std::nullopt;

    std::map<std::string, std::size_t> lineOfName;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const CsvRow& row = (*rows)[r];
        const auto fail = [&](std::size_t column, const std::string& what) {
            error = CsvPlace(fileName, row.line, column) + what;
            return std::nullopt;
        };
        if (const auto width = RowWidth(row, header.fields.size())) {
            return fail(width->column, width->what);
        }
        Station station;
        station.line = row.line;
        station.name = row.fields[columns.name - 1];
        if (station.name.empty()) return fail(columns.name, "the station's name is missing");
        if (const auto [place, added] = lineOfName.emplace(station.name, row.line); !added) {
            return fail(columns.name, "the station " + QuoteField(station.name) +
                                          " is named twice, also on line " +
                                          std::to_string(place->second));
        }
        for (const auto& [column, value, axis] :
             {std::tuple{columns.x, &station.x, "x"}, std::tuple{columns.y, &station.y, "y"}}) {
            const std::string& field = row.fields[column - 1];
            if (!ReadCoordinate(field, *value)) {
                return fail(column, std::string("the ") + axis + " coordinate must be a number, " +
                                        "found " + QuoteField(field));
            }
        }
        station.elevationText = row.fields[columns.elevation - 1];
        const auto elevation =
            ParseAnchorElevationIn(station.elevationText, unit.value_or(ElevationUnit::Metre));
        if (!elevation || !std::isfinite(*elevation)) {
            return fail(columns.elevation,
                        station.elevationText.empty()
                            ? std::string("the elevation is missing")
                            : "the elevation must be a number within single precision, found " +
                                  QuoteField(station.elevationText));
        }
        station.elevation = *elevation;
        for (const int month : network.months) {
            const std::size_t column = columns.months[static_cast<std::size_t>(month - 1)];
            const std::string& field = row.fields[column - 1];
            if (field.empty()) continue;
            const auto temperature = ParseTemperatureWithinSingle(field);
            if (!temperature || !std::isfinite(*temperature)) {
                return fail(column, "the temperature of " + std::string(MonthName(month)) +
                                        " must be a number within single precision, found " +
                                        QuoteField(field));
            }
            station.temperatures[static_cast<std::size_t>(month - 1)] = *temperature;
        }
        network.stations.push_back(std::move(station));
    }
    if (network.stations.empty()) {
        error = std::string(fileName) + ": holds no station below its header row";
        return std::nullopt;
    }
    return network;
}

std::optional<StationNetwork> ReadStationsFile(const std::string& path,
                                               std::optional<ElevationUnit> unit,
                                               std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseStationsFile(*text, path, unit, error);
}

std::optional<std::string> MonthWithoutStations(const StationNetwork& network,
                                                const std::vector<int>& months,
                                                std::string_view fileName) {
    for (const int month : months) {
        if (network.In(month).empty()) {
            return std::string(fileName) + ": no station has a temperature for " +
                   std::string(MonthName(month)) + ", a month asked";
        }
    }
    return std::nullopt;
}

}  // namespace zorvale
