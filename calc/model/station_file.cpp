/*
 * Turns a station file into one temperature per month. The text is split into rows by the detected
 * delimiter, the header fixes which column holds what, and each data row adds its values to a
 * StationReader. Once the rows are all read, the values become months: copied as they stand, or
 * averaged over years when the rules hold a normals period. The first mistake ends the reading,
 * with its message in `error` and no partial result. The helpers at the end answer which months a
 * station has and which temperatures go with the months asked.
 */
#include "calc/model/station_file.h"

#include <array>
#include <charconv>
#include <map>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/answers.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/text_file.h"
#include "calc/stations/table_columns.h"
#include "calc/stations/table_values.h"

namespace zorvale {
namespace {

// One value of the file: its month, its year (0 without a year column) and where it stands.
struct GivenValue {
    int month = 0;
    int year = 0;
    // None when the field was missing; the entry is still kept, because it shows that the file
    // names the month.
    std::optional<double> temperature;
};

// Reads one file once: what Read gathers stays in the members, so a second file needs a new
// reader. The name and the rules are not copied and must outlive it.
class StationReader {
  public:
    StationReader(std::string_view fileName, const TableRules& rules, char delimiter)
        : fileName_(fileName), rules_(rules), delimiter_(delimiter) {}

    std::optional<StationYear> Read(const std::vector<CsvRow>& rows, std::string& error);

  private:
    bool Fail(const CsvRow& row, std::size_t column, const std::string& what) {
        error_ = CsvPlace(fileName_, row.line, column) + what;
        return false;
    }
    bool ReadElevation(const CsvRow& row, StationYear& station);
    bool Take(const CsvRow& row, std::size_t column, std::size_t monthColumn, int month, int year);

    std::string_view fileName_;
    const TableRules& rules_;
    char delimiter_;
    // Column numbers count from 1, with 0 for a column the header lacks; hence the "- 1" wherever
    // a field is indexed.
    TableColumns columns_;
    std::string error_;
    std::size_t elevationLine_ = 0;
    std::string elevationText_;
    std::map<std::pair<int, int>, std::size_t> lineOf_;  // (year, month): where it is given
    std::vector<GivenValue> values_;                     // in the file's order
};

// Checks the row's elevation against the first one read, so a file mixing stations of different
// heights is refused. A missing elevation is a mistake on any row, unlike a missing temperature.
bool StationReader::ReadElevation(const CsvRow& row, StationYear& station) {
    const std::string& field = row.fields[columns_.elevation - 1];
    if (IsMissingField(field, rules_, delimiter_)) {
        return Fail(row, columns_.elevation, "the elevation is missing");
    }
    const std::string text = DecimalPointText(field, delimiter_);
    const auto elevation = ParseAnchorElevation(text);
    if (!elevation) {
        return Fail(
            row, columns_.elevation,
            "the elevation must be a number within single precision, found " + QuoteField(field));
    }
    // The comparison is between single-precision values, so "812" and "812.0" agree; the first
    // row's text is kept for the message.
    if (!station.elevation) {
        station.elevation = elevation;
        elevationLine_ = row.line;
        elevationText_ = field;
    } else if (*elevation != *station.elevation) {
        return Fail(row, columns_.elevation,
                    "the elevation " + field + " differs from " + elevationText_ + " on line " +
                        std::to_string(elevationLine_) + " (a station has one elevation)");
    }
    return true;
}

// The value of `month` in `column`; a month given twice is said at `monthColumn`.
bool StationReader::Take(const CsvRow& row, std::size_t column, std::size_t monthColumn, int month,
                         int year) {
    const std::string monthName(MonthName(month));
    const std::string when = year == 0 ? monthName : monthName + " " + std::to_string(year);
    // The month is entered before its value is read, so a second July is refused even when the
    // first one was empty. Keyed with the year, July 1991 and July 1992 can stand side by side.
    const auto [place, added] = lineOf_.emplace(std::pair{year, month}, row.line);
    if (!added) {
        return Fail(row, monthColumn,
                    when + " is given twice, also on line " + std::to_string(place->second));
    }
    const auto read = ReadTemperatureField(row.fields[column - 1], rules_, delimiter_,
                                           "the temperature of " + when);
    if (!read.mistake.empty()) return Fail(row, column, read.mistake);
    values_.push_back({month, year, read.value});
    return true;
}

// Works in two passes: the rows are checked and gathered first, then months are formed from the
// values. `rows` must hold at least the header.
std::optional<StationYear> StationReader::Read(const std::vector<CsvRow>& rows,
                                               std::string& error) {
    const CsvRow& header = rows.front();
    auto columns = ReadTableColumns(header, fileName_, error);
    if (!columns) return std::nullopt;
    columns_ = *columns;
    if (!columns_.Wide()) {
        for (const TableRole role : {TableRole::Month, TableRole::Temperature}) {
            if (columns_.Of(role) == 0) {
                error = NoColumn(header, fileName_, role);
                return std::nullopt;
            }
        }
    }
    error = SeriesMistake(header, columns_, fileName_, rules_.normals.has_value(), "the file",
                          "each month");
    if (!error.empty()) return std::nullopt;
    StationYear station;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        // The width is settled before any field is taken by column number; a short row would
        // otherwise be indexed past its end.
        if (const auto width = RowWidth(row, header.fields.size(), delimiter_)) {
            error = CsvPlace(fileName_, row.line, width->column) + width->what;
            return std::nullopt;
        }
        // 0 stands for "no year" and cannot clash with a given one, which starts at 1.
        int year = 0;
        if (columns_.year != 0) {
            const std::string& text = row.fields[columns_.year - 1];
            const std::optional<int> read = TableYear(text);
            if (!read) {
                Fail(row, columns_.year,
                     "the year must be a whole number from 1 to 9999, found " + QuoteField(text));
                error = error_;
                return std::nullopt;
            }
            year = *read;
        }
        bool ok = true;
        if (columns_.Wide()) {
            // Here the month is named by the column itself, so a bad value and a repeated month
            // are reported at the same column.
            for (std::size_t i = 0; i < columns_.monthCount && ok; ++i) {
                const int month = columns_.monthOrder[i];
                const std::size_t column = columns_.months[static_cast<std::size_t>(month - 1)];
                ok = Take(row, column, column, month, year);
            }
        } else {
            const std::string& monthText = row.fields[columns_.month - 1];
            const auto month = MonthFromText(monthText);
            ok = month ? Take(row, columns_.temperature, columns_.month, *month, year)
                       : Fail(row, columns_.month,
                              QuoteField(monthText) +
                                  " is not a month (1 to 12, an English month name or its first "
                                  "three letters)");
        }
        if (ok && columns_.elevation != 0) ok = ReadElevation(row, station);
        if (!ok) {
            error = error_;
            return std::nullopt;
        }
    }
    // Without normals a month with no value is left out, and the others keep the file's order.
    if (!rules_.normals) {
        for (const GivenValue& given : values_) {
            if (given.temperature) station.months.push_back({given.month, *given.temperature});
        }
    } else {
        // A month of the file is kept where enough years of the period have a value.
        NormalsCount count{*rules_.normals, 0, 0};
        // Averaged months come out in calendar order, whatever the order of the rows.
        for (int month = 1; month <= 12; ++month) {
            std::vector<YearValue> years;
            bool named = false;
            for (const GivenValue& given : values_) {
                if (given.month != month) continue;
                named = true;
                if (given.temperature) years.push_back({given.year, *given.temperature});
            }
            // A month the file never names counts neither as kept nor as dropped; one named with
            // nothing but missing values still goes to NormalOf, with an empty list.
            if (!named) continue;
            const auto normal = NormalOf(std::move(years), *rules_.normals);
            ++(normal ? count.kept : count.dropped);
            if (normal) station.months.push_back({month, *normal});
        }
        station.normals = count;
    }
    if (station.months.empty()) {
        error = std::string(fileName_) + ": holds no month below its header row";
        if (rules_.normals) {
            error += " with a normal of " + std::to_string(rules_.normals->first) + "-" +
                     std::to_string(rules_.normals->last);
        }
        return std::nullopt;
    }
    return station;
}

}  // namespace

std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            const TableRules& rules, std::string& error) {
    const char delimiter = CsvDelimiterOf(text);
    const auto rows = ReadCsvRows(text, fileName, delimiter, error);
    if (!rows) return std::nullopt;
    // Read takes the first row as the header without a check, so a file of blank and comment lines
    // must stop here.
    if (rows->empty()) {
        error = std::string(fileName) +
                ": holds no header row (a row naming the month and temperature columns)";
        return std::nullopt;
    }
    return StationReader(fileName, rules, delimiter).Read(*rows, error);
}

std::optional<StationYear> ParseStationFile(std::string_view text, std::string_view fileName,
                                            std::string& error) {
    return ParseStationFile(text, fileName, TableRules{}, error);
}

// The path doubles as the file name in the messages.
std::optional<StationYear> ReadStationFile(const std::string& path, const TableRules& rules,
                                           std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseStationFile(*text, path, rules, error);
}

std::optional<StationYear> ReadStationFile(const std::string& path, std::string& error) {
    return ReadStationFile(path, TableRules{}, error);
}

// Gives the text unparsed, so a conversion can start from the digits as written instead of the
// rounded single. `error` is local here and dropped: text that cannot be read as rows with a
// header gives an empty result.
std::string StationElevationText(std::string_view text) {
    const char delimiter = CsvDelimiterOf(text);
    std::string error;
    const auto rows = ReadCsvRows(text, "", delimiter, error);
    if (!rows || rows->size() < 2) return {};
    const auto columns = ReadTableColumns(rows->front(), "", error);
    if (!columns || columns->elevation == 0) return {};
    const std::vector<std::string>& fields = (*rows)[1].fields;
    if (fields.size() < columns->elevation) return {};
    return DecimalPointText(fields[columns->elevation - 1], delimiter);
}

// The result runs parallel to `months`: asking 7, 1 gives July's temperature first, and a month
// asked twice is answered twice. One month that is lacking refuses the whole request.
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
