#include "calc/model/station_file.h"

#include <array>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/answers.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/text_file.h"

namespace zorvale {
namespace {

constexpr std::size_t kNone = 0;

// Where the columns the program reads stand in the header: 1-based, kNone when absent.
struct Columns {
    std::size_t month = kNone;
    std::size_t temperature = kNone;
    std::size_t elevation = kNone;
};

std::string ListOfNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += name.empty() ? "(blank)" : name;
    }
    return list;
}

bool ReadHeader(const CsvRow& header, std::string_view fileName, Columns& columns,
                std::string& error) {
    const std::pair<std::string_view, std::size_t*> known[] = {
        {"month", &columns.month},
        {"temperature", &columns.temperature},
        {"elevation", &columns.elevation},
    };
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        for (const auto& [name, column] : known) {
            if (!SameName(header.fields[i], name)) continue;
            if (*column != kNone) {
                error = CsvPlace(fileName, header.line, i + 1) + "a second column named " +
                        std::string(name) + " (the first is column " + std::to_string(*column) +
                        ")";
                return false;
            }
            *column = i + 1;
        }
    }
    for (const auto& [name, column] : known) {
        if (*column != kNone || name == "elevation") continue;
        error = std::string(fileName) + ": line " + std::to_string(header.line) +
                ": the header row names no " + std::string(name) +
                " column (its columns: " + ListOfNames(header.fields) + ")";
        return false;
    }
    return true;
}

}  // namespace

std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            std::string& error) {
    const auto rows = ReadCsvRows(text, fileName, error);
    if (!rows) return std::nullopt;
    if (rows->empty()) {
        error = std::string(fileName) +
                ": holds no header row (a row naming the month and temperature columns)";
        return std::nullopt;
    }
    const CsvRow& header = rows->front();
    Columns columns;
    if (!ReadHeader(header, fileName, columns, error)) return std::nullopt;

    StationYear station;
    std::array<std::size_t, 13> lineOfMonth{};  // 0: not yet given
    std::size_t elevationLine = 0;
    std::string elevationText;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const CsvRow& row = (*rows)[r];
        const auto fail = [&](std::size_t column, const std::string& what) {
            error = CsvPlace(fileName, row.line, column) + what;
            return std::nullopt;
        };
        if (const auto width = RowWidth(row, header.fields.size())) {
            return fail(width->column, width->what);
        }
        const std::string& monthText = row.fields[columns.month - 1];
        const auto month = MonthFromText(monthText);
        if (!month) {
            return fail(columns.month, QuoteField(monthText) +
                                           " is not a month (1 to 12, an English month name or "
                                           "its first three letters)");
        }
        if (lineOfMonth[*month] != 0) {
            return fail(columns.month, std::string(MonthName(*month)) +
                                           " is given twice, also on line " +
                                           std::to_string(lineOfMonth[*month]));
        }
        lineOfMonth[*month] = row.line;

        const std::string& temperatureText = row.fields[columns.temperature - 1];
        const auto temperature = ParseTemperatureWithinSingle(temperatureText);
        if (!temperature) {
            return fail(columns.temperature,
                        temperatureText.empty()
                            ? "the temperature of " + std::string(MonthName(*month)) + " is missing"
                            : "the temperature must be a number within single precision, found " +
                                  QuoteField(temperatureText));
        }
        station.months.push_back({*month, *temperature});

        if (columns.elevation == kNone) continue;
        const std::string& text = row.fields[columns.elevation - 1];
        if (text.empty()) return fail(columns.elevation, "the elevation is missing");
        const auto elevation = ParseAnchorElevation(text);
        if (!elevation) {
            return fail(columns.elevation,
                        "the elevation must be a number within single precision, found " +
                            QuoteField(text));
        }
        if (!station.elevation) {
            station.elevation = elevation;
            elevationLine = row.line;
            elevationText = text;
        } else if (*elevation != *station.elevation) {
            return fail(columns.elevation,
                        "the elevation " + text + " differs from " + elevationText + " on line " +
                            std::to_string(elevationLine) + " (a station has one elevation)");
        }
    }
    if (station.months.empty()) {
        error = std::string(fileName) + ": holds no month below its header row";
        return std::nullopt;
    }
    return station;
}

std::optional<StationYear> ReadStationFile(const std::string& path, std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseStationFile(*text, path, error);
}

std::optional<std::vector<double>> StationTemperatures(const StationYear& station,
                                                       const std::vector<int>& months,
                                                       std::string_view fileName,
                                                       std::string& error) {
    std::vector<double> temperatures;
    for (int month : months) {
        const StationMonth* found = nullptr;
        for (const StationMonth& given : station.months) {
            if (given.month == month) found = &given;
        }
        if (found == nullptr) {
            error = std::string(fileName) + ": holds no temperature for " +
                    std::string(MonthName(month)) + ", a month asked";
            return std::nullopt;
        }
        temperatures.push_back(found->temperature);
    }
    return temperatures;
}

std::vector<int> StationMonths(const StationYear& station) {
    std::vector<int> months;
    for (const StationMonth& given : station.months) months.push_back(given.month);
    return months;
}

}  // namespace zorvale
