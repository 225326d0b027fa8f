/*
 * Turns the text of a CSV table into a StationNetwork, and a network back into a wide table.
 * TableReader resolves the header's columns, then sends each row through ReadRow, which finds or
 * adds the station in StationOf and stores its months through TakeValue. Values without a year go
 * straight into the station; values with a year gather in series_ until Finish averages them into
 * normals. The first mistake ends the reading: the row methods leave its text in error_ and return
 * false, and Read passes it on.
 */
#include "calc/stations/stations_file.h"

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/text_file.h"
#include "calc/stations/table_columns.h"
#include "calc/stations/table_values.h"

namespace zorvale {
namespace {

// The columns a stations file must have, named in a mistake when one is missing.
bool NeedColumns(const CsvRow& header, const TableColumns& columns, std::string_view fileName,
                 std::string& error) {
    // Column numbers count from 1, and 0 means that the header lacks the column. Once this check
    // has passed, the row methods can index fields[column - 1] for these roles without asking
    // again.
    for (const TableRole role :
         {TableRole::Name, TableRole::X, TableRole::Y, TableRole::Elevation}) {
        if (columns.Of(role) == 0) {
            error = NoColumn(header, fileName, role);
            return false;
        }
    }
    // A wide table needs neither a month nor a temperature column, a long one needs both. A month
    // column alone gets the precise mistake; a temperature column alone falls through to the
    // general one.
    if (columns.Wide() || (columns.month != 0 && columns.temperature != 0)) return true;
    if (columns.month != 0) {
        error = NoColumn(header, fileName, TableRole::Temperature);
        return false;
    }
    error = std::string(fileName) + ": line " + std::to_string(header.line) +
            ": the header row names no month column (jan ... dec, or 1 to 12), nor a month and "
            "a temperature column for a row per month";
    return false;
}

// Only a finite number passes, so no infinite or NaN coordinate gets into a station and from there
// into distances.
bool ReadCoordinate(const std::string& text, char delimiter, double& value) {
    return !text.empty() &&
           ParseNumber(DecimalPointText(text, delimiter), value) == NumberParse::Ok &&
           std::isfinite(value);
}

// Without a precision to_chars writes the shortest text that reads back as the same double, such
// as 0.1, whatever the locale. That takes at most 24 characters, so the buffer is large enough and
// the error code needs no look.
std::string ShortestText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A field of a CSV file written as a reader takes it back: in quotes where it holds a comma, a
// quote or blanks around it, or begins with '#', which would make its line a comment.
std::string CsvField(const std::string& text) {
    // The test for empty comes before front() and back(), which are undefined on an empty string.
    // An empty field is written as nothing, without quotes.
    const bool plain =
        text.find_first_of(",\"\r\n") == text.npos &&
        (text.empty() || (text.front() != ' ' && text.front() != '#' && text.back() != ' '));
    if (plain) return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled, so the text 5" Hill is written as "5"" Hill".
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The reading of one file: its header's columns, the rules, and each station's series.
class TableReader {
  public:
    // The reader keeps a view of the file name and a reference to the rules, so both must outlive
    // it.
    TableReader(std::string_view fileName, std::optional<ElevationUnit> unit,
                const TableRules& rules, char delimiter)
        : fileName_(fileName), unit_(unit), rules_(rules), delimiter_(delimiter) {}

    bool Read(const std::vector<CsvRow>& rows, StationNetwork& network, std::string& error);

  private:
    // Always returns false, so that a caller can note the mistake and leave in one statement.
    bool Fail(const CsvRow& row, std::size_t column, const std::string& what) {
        error_ = CsvPlace(fileName_, row.line, column) + what;
        return false;
    }
    bool ReadRow(const CsvRow& row, StationNetwork& network);
    bool StationOf(const CsvRow& row, StationNetwork& network, std::size_t& index);
    bool TakeValue(const CsvRow& row, std::size_t column, std::size_t monthColumn,
                   std::size_t station, int year, int month, StationNetwork& network);
    void Finish(StationNetwork& network);

    std::string_view fileName_;
    std::optional<ElevationUnit> unit_;
    const TableRules& rules_;
    char delimiter_;
    TableColumns columns_;
    std::string error_;
    // Holds indices into network.stations and not pointers, since adding a station can move the
    // others in memory.
    std::map<std::string, std::size_t> stationOfName_;
    // Where each station's month (and year, 0 without a year column) is given.
    std::map<std::tuple<std::size_t, int, int>, std::size_t> lineOfValue_;
    // The line of each station's row for a year, used for wide tables only, so that a second such
    // row can name the first.
    std::map<std::pair<std::size_t, int>, std::size_t> lineOfYearRow_;
    // A series: every station's months, each with its years' values; a month named with no
    // value at all still counts among the station-months.
    std::map<std::pair<std::size_t, int>, std::vector<YearValue>> series_;
    // Indexed by month - 1; set once any station has a temperature, or a normal, for that month.
    // Finish picks the network's months from it.
    std::array<bool, 12> monthHasValue_{};
};

// Reads the row's name, place and elevation in full even when the station is known, because they
// are then compared with those of its first row. On success index is the station's position in the
// network.
bool TableReader::StationOf(const CsvRow& row, StationNetwork& network, std::size_t& index) {
    Station station;
    station.line = row.line;
    station.name = row.fields[columns_.name - 1];
    if (station.name.empty()) return Fail(row, columns_.name, "the station's name is missing");
    for (const auto& [column, value, axis] :
         {std::tuple{columns_.x, &station.x, "x"}, std::tuple{columns_.y, &station.y, "y"}}) {
        const std::string& field = row.fields[column - 1];
        if (!ReadCoordinate(field, delimiter_, *value)) {
            return Fail(row, column,
                        field.empty() || IsMissingField(field, rules_, delimiter_)
                            ? std::string("the ") + axis + " coordinate is missing"
                            : std::string("the ") + axis + " coordinate must be a number, found " +
                                  QuoteField(field));
        }
    }
    const std::string& elevationField = row.fields[columns_.elevation - 1];
    station.elevationText = DecimalPointText(elevationField, delimiter_);
    const auto elevation =
        ParseAnchorElevationIn(station.elevationText, unit_.value_or(ElevationUnit::Metre));
    // This comes before the parsed number is judged, so NA is called missing and not a bad number,
    // and a numeric code for missing values is not taken as an elevation.
    if (IsMissingField(elevationField, rules_, delimiter_)) {
        return Fail(row, columns_.elevation, "the elevation is missing");
    }
    if (!elevation || !std::isfinite(*elevation)) {
        return Fail(row, columns_.elevation,
                    "the elevation must be a number within single precision, found " +
                        QuoteField(elevationField));
    }
    station.elevation = *elevation;

    // emplace leaves an existing name alone and returns its entry. For a new name the index stored
    // is the size before the push_back below, which must follow directly or map and vector would
    // disagree.
    const auto [place, added] = stationOfName_.emplace(station.name, network.stations.size());
    index = place->second;
    if (added) {
        network.stations.push_back(std::move(station));
        return true;
    }
    // A wide table of one row per station names each once; the rows of a long table or of a
    // series of years give one station's place and elevation again, which must agree.
    const Station& first = network.stations[index];
    if (columns_.Wide() && columns_.year == 0) {
        return Fail(row, columns_.name,
                    "the station " + QuoteField(station.name) + " is named twice, also on line " +
                        std::to_string(first.line));
    }
    const auto differs = [&](std::size_t column, const char* what) {
        return Fail(row, column,
                    "the station " + QuoteField(station.name) + " has another " + what +
                        " here than on line " + std::to_string(first.line) + " (" +
                        QuoteField(row.fields[column - 1]) +
                        "); a station has one place and one elevation");
    };
    // The parsed numbers are compared, not the texts, so 7.50 agrees with 7.5. The comparison is
    // exact: 7.5001 is another place.
    if (station.x != first.x) return differs(columns_.x, "x coordinate");
    if (station.y != first.y) return differs(columns_.y, "y coordinate");
    if (station.elevation != first.elevation) return differs(columns_.elevation, "elevation");
    return true;
}

// The value of `month` in `column`; a month given twice is said at `monthColumn`.
bool TableReader::TakeValue(const CsvRow& row, std::size_t column, std::size_t monthColumn,
                            std::size_t station, int year, int month, StationNetwork& network) {
    const std::string monthName(MonthName(month));
    const std::string when = year == 0 ? monthName : monthName + " " + std::to_string(year);
    // The month is entered before its field is read, so giving it twice is a mistake even when one
    // of the two fields is empty.
    const auto [place, added] = lineOfValue_.emplace(std::tuple{station, year, month}, row.line);
    if (!added) {
        return Fail(row, monthColumn,
                    when + " of the station " + QuoteField(network.stations[station].name) +
                        " is given twice, also on line " + std::to_string(place->second));
    }
    // The result has three outcomes: a mistake, a value, or neither for a field marked missing,
    // which is no error and stores no temperature.
    const auto read = ReadTemperatureField(row.fields[column - 1], rules_, delimiter_,
                                           "the temperature of " + when);
    if (!read.mistake.empty()) return Fail(row, column, read.mistake);
    if (year != 0) {
        // The lookup creates the entry even when there is no value to add. Finish then finds an
        // empty list for that station-month and counts it as dropped.
        auto& values = series_[{station, month}];
        if (read.value) values.push_back({year, *read.value});
        return true;
    }
    if (read.value) {
        network.stations[station].temperatures[static_cast<std::size_t>(month - 1)] = read.value;
        monthHasValue_[static_cast<std::size_t>(month - 1)] = true;
    }
    return true;
}

// The station is settled first, since the later mistakes name it and all values are filed under
// its index. The year stays 0 in a table without a year column, which TakeValue reads as "no
// series".
bool TableReader::ReadRow(const CsvRow& row, StationNetwork& network) {
    std::size_t station = 0;
    if (!StationOf(row, network, station)) return false;
    int year = 0;
    if (columns_.year != 0) {
        const std::string& text = row.fields[columns_.year - 1];
        const std::optional<int> read = TableYear(text);
        if (!read) {
            return Fail(
                row, columns_.year,
                "the year must be a whole number from 1 to 9999, found " + QuoteField(text));
        }
        year = *read;
        // TakeValue would also refuse a repeated row, but at its first month; caught here, the
        // mistake points at the year. A long table repeats station and year for every month, so it
        // is exempt.
        if (columns_.Wide()) {
            const auto [place, added] = lineOfYearRow_.emplace(std::pair{station, year}, row.line);
            if (!added) {
                return Fail(row, columns_.year,
                            "the station " + QuoteField(network.stations[station].name) +
                                " has a second row for " + std::to_string(year) +
                                ", also on line " + std::to_string(place->second));
            }
        }
    }
    if (columns_.Wide()) {
        // monthOrder lists the months as the columns stand, and months gives each month's column.
        // If the header runs dec, jan, then monthOrder begins 12, 1 and the column of dec is in
        // months[11].
        for (std::size_t i = 0; i < columns_.monthCount; ++i) {
            const int month = columns_.monthOrder[i];
            const std::size_t column = columns_.months[static_cast<std::size_t>(month - 1)];
            if (!TakeValue(row, column, column, station, year, month, network)) return false;
        }
        return true;
    }
    const std::string& monthText = row.fields[columns_.month - 1];
    const auto month = MonthFromText(monthText);
    if (!month) {
        return Fail(row, columns_.month,
                    QuoteField(monthText) +
                        " is not a month (1 to 12, an English month name or its first three "
                        "letters)");
    }
    // Here the two columns differ: a month given twice is reported at the month column, a bad
    // value at the temperature column.
    return TakeValue(row, columns_.temperature, columns_.month, station, year, *month, network);
}

// Runs once, after the last row, because a normal can be judged only when all years of a
// station-month are in.
void TableReader::Finish(StationNetwork& network) {
    if (rules_.normals) {
        NormalsCount count{*rules_.normals, 0, 0};
        for (const auto& [key, values] : series_) {
            const auto normal = NormalOf(values, *rules_.normals);
            // With 24 as the fewest years, a station-month with 23 values is dropped: its
            // temperature stays empty and it does not mark the month as having a value.
            if (!normal) {
                ++count.dropped;
                continue;
            }
            ++count.kept;
            network.stations[key.first].temperatures[static_cast<std::size_t>(key.second - 1)] =
                normal;
            monthHasValue_[static_cast<std::size_t>(key.second - 1)] = true;
        }
        network.normals = count;
    }
    // A wide table's months are its columns, as they always were; otherwise the months with a
    // value.
    if (columns_.Wide() && !rules_.normals) {
        network.months.assign(
            columns_.monthOrder.begin(),
            columns_.monthOrder.begin() + static_cast<std::ptrdiff_t>(columns_.monthCount));
        return;
    }
    const auto hasValue = [&](int month) {
        return monthHasValue_[static_cast<std::size_t>(month - 1)];
    };
    // A wide table keeps the order of its columns, so one that runs from December to November
    // stays that way. The months of a long table come out from 1 to 12, whatever the order of its
    // rows.
    if (columns_.Wide()) {
        for (std::size_t i = 0; i < columns_.monthCount; ++i) {
            if (hasValue(columns_.monthOrder[i])) network.months.push_back(columns_.monthOrder[i]);
        }
        return;
    }
    for (int month = 1; month <= 12; ++month) {
        if (hasValue(month)) network.months.push_back(month);
    }
}

// Needs at least the header in rows; ParseStationsFile checks that before the call. The network is
// filled along the way, so after a failure it holds the stations read up to the mistake and should
// be dropped.
bool TableReader::Read(const std::vector<CsvRow>& rows, StationNetwork& network,
                       std::string& error) {
    const CsvRow& header = rows.front();
    auto columns = ReadTableColumns(header, fileName_, error);
    if (!columns || !NeedColumns(header, *columns, fileName_, error)) return false;
    columns_ = *columns;
    // An empty text means no mistake, so the result can go straight into error and be tested
    // there.
    error = SeriesMistake(header, columns_, fileName_, rules_.normals.has_value(), "the table",
                          "each station's months");
    if (!error.empty()) return false;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        // The width must be checked before ReadRow, which indexes the fields by the header's
        // column numbers and would read past the end of a short row.
        if (const auto width = RowWidth(row, header.fields.size(), delimiter_)) {
            error = CsvPlace(fileName_, row.line, width->column) + width->what;
            return false;
        }
        if (!ReadRow(row, network)) {
            error = error_;
            return false;
        }
    }
    Finish(network);
    // A table without any station is let through here, because ParseStationsFile has its own
    // message for it.
    if (network.months.empty() && !network.stations.empty()) {
        if (const auto& period = rules_.normals) {
            error = std::string(fileName_) + ": no station's month has a value in at least " +
                    std::to_string(period->fewestYears) + " of the " +
                    std::to_string(period->Years()) + " years of --normals " +
                    std::to_string(period->first) + "-" + std::to_string(period->last) +
                    " (--min-years takes fewer)";
        } else {
            error = std::string(fileName_) + ": no station has a temperature in any month";
        }
        return false;
    }
    return true;
}

}  // namespace

// The pointers lead into stations, in the order of the file. They hold only as long as the network
// lives and its vector is not changed.
std::vector<const Station*> StationNetwork::In(int month) const {
    std::vector<const Station*> found;
    // A month outside 1 to 12 finds no station; without this test it would index outside the
    // array.
    if (month < 1 || month > 12) return found;
    for (const Station& station : stations) {
        if (station.temperatures[static_cast<std::size_t>(month - 1)]) found.push_back(&station);
    }
    return found;
}

std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                const TableRules& rules, std::string& error) {
    // The delimiter is found once from the text and serves both to split the rows and, in the
    // reader, to interpret the numbers' decimal signs.
    const char delimiter = CsvDelimiterOf(text);
    const auto rows = ReadCsvRows(text, fileName, delimiter, error);
    if (!rows) return std::nullopt;
    if (rows->empty()) {
        error = std::string(fileName) +
                ": holds no header row (a row naming the name, x, y, elevation and month "
                "columns)";
        return std::nullopt;
    }
    StationNetwork network;
    TableReader reader(fileName, unit, rules, delimiter);
    if (!reader.Read(*rows, network, error)) return std::nullopt;
    if (network.stations.empty()) {
        error = std::string(fileName) + ": holds no station below its header row";
        return std::nullopt;
    }
    return network;
}

std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                std::string& error) {
    // The default rules have no code for missing values, no normals and Celsius. The temporary
    // lives until the call returns, long enough for the reader's reference to it.
    return ParseStationsFile(text, fileName, unit, TableRules{}, error);
}

std::optional<StationNetwork> ReadStationsFile(const std::string& path,
                                               std::optional<ElevationUnit> unit,
                                               const TableRules& rules, std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    // The path doubles as the file name in every mistake.
    return ParseStationsFile(*text, path, unit, rules, error);
}

std::string WideStationsText(const StationNetwork& network) {
    std::string text = "name,x,y,elevation";
    for (const int month : network.months) {
        text += ",";
        text += MonthName(month).substr(0, 3);
    }
    text += "\n";
    for (const Station& station : network.stations) {
        // The elevation is written from its text and not from the parsed number, so it loses no
        // digits to single precision. Name and elevation go through CsvField since they are free
        // text; the coordinates are numbers and need no quotes.
        text += CsvField(station.name) + "," + ShortestText(station.x) + "," +
                ShortestText(station.y) + "," + CsvField(station.elevationText);
        for (const int month : network.months) {
            text += ",";
            // The comma is already written, so a month without a temperature leaves an empty
            // field, and every row has as many fields as the header.
            if (const auto& t = station.temperatures[static_cast<std::size_t>(month - 1)]) {
                text += ShortestText(*t);
            }
        }
        text += "\n";
    }
    return text;
}

// Returns the mistake for the first month, in the order asked, that no station covers, and none
// when every month has at least one station.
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
