#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/elevation_unit.h"
#include "calc/stations/series_normals.h"

namespace zorvale {

// One climate station of a network: where it stands, how high, and its mean temperature in
// each month it has one.
struct Station {
    std::string name;
    double x = 0.0;  // in the coordinate system the file is in
    double y = 0.0;
    // In metres when the file's unit is known (--elevation-unit), else in the grid's own unit,
    // read to the nearest single as a lone station's elevation is.
    float elevation = 0.0F;
    std::string elevationText;                           // as the file writes it
    std::array<std::optional<double>, 12> temperatures;  // [month - 1]; none: no value
    std::size_t line = 0;                                // where the file names it
};

// The stations of a file, in the file's order, and which of its columns are months.
struct StationNetwork {
    std::vector<Station> stations;
    // The months of the file: a wide table's month columns in the order of its header; a long
    // table's months that have a value, in calendar order; of normals, the months that have
    // one, in either order.
    std::vector<int> months;
    std::optional<NormalsCount> normals;  // with --normals: the station-months kept and dropped

    // The stations that have a temperature in `month`, in the file's order.
    std::vector<const Station*> In(int month) const;
};

// A stations file (--stations): a table with a header row naming `name`, `x`, `y`, `elevation`
// (or their other names, see table_columns.h), its fields separated by commas, semicolons or
// tabs (CsvDelimiterOf; a decimal comma where they are not commas), and either
// - wide: a column per month (jan ... dec, full English month names or 1 to 12, any case), one
//   station a row; or
// - long: a `month` and a `temperature` column, a row per station and month, each row of a
//   station at its one place and elevation;
// other columns are ignored. An empty field, NA, N/A or the rules' missing code means no value
// that month. A `year` column makes the table a series, which the rules' normals average (see
// series_normals.h) and which is refused without them. Coordinates are finite numbers,
// elevations numbers within single precision (in the unit `unit` says, converted to metres as
// a lone station's elevation is), temperatures numbers within single precision and not below
// absolute zero. Names are unique (a station's month, or month of a year, given once). On a
// mistake returns none and sets `error` to one line naming the file, the line and the column.
std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                const TableRules& rules, std::string& error);
std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                std::string& error);

// The same, reading the file first.
std::optional<StationNetwork> ReadStationsFile(const std::string& path,
                                               std::optional<ElevationUnit> unit,
                                               const TableRules& rules, std::string& error);

// The stations as a wide stations file that gives them back as they are (--print-normals):
// name, x, y, elevation (as the file writes it) and a column per month of the network, each
// number in the shortest form that reads back as the same double, an empty field for a month
// without a value.
std::string WideStationsText(const StationNetwork& network);

// None when every month of `months` has a station with a value; else the line that says which
// month has none.
std::optional<std::string> MonthWithoutStations(const StationNetwork& network,
                                                const std::vector<int>& months,
                                                std::string_view fileName);

}  // namespace zorvale
