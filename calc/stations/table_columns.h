#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "calc/numbers/csv_rows.h"

namespace zorvale {

// What a column of a table of station data holds, found by its name in the header row.
enum class TableRole { Name, X, Y, Elevation, Month, Year, Temperature };

// The columns of a header row of station data, 1-based, 0 for a column the header lacks. A
// table is wide (a column per month, named jan ... dec, a month's English name or 1 to 12) or
// long (a month column and a temperature column, a row per month); either may have a year
// column, for a series of years.
struct TableColumns {
    std::size_t name = 0;
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t elevation = 0;
    std::size_t month = 0;
    std::size_t year = 0;
    std::size_t temperature = 0;
    std::array<std::size_t, 12> months{};  // [month - 1]: the wide table's month columns
    std::array<int, 12> monthOrder{};      // the months of those columns, in the header's order
    std::size_t monthCount = 0;            // how many of monthOrder are set

    bool Wide() const { return monthCount != 0; }
    std::size_t Of(TableRole role) const;
};

// Where each column stands. Every column goes by its common names, compared as FoldedName
// compares them (case, accents, blanks and a unit in parentheses aside): `name` (station, id,
// ...), `x` and `y` (easting and northing, or longitude and latitude, lon and lat, taken as a
// pair), `elevation` (elev, altitude, height, z, ...), `month`, `year`, `temperature` (temp,
// tmean, t, value, ...). Where several names of a column stand in the header, the first of its
// list holds and the others are ignored (a table with `name` and `id` is named by `name`); the
// same name twice is a mistake. Other columns are ignored. On a mistake returns none and sets
// `error` to one line naming the file, the line and the column.
std::optional<TableColumns> ReadTableColumns(const CsvRow& header, std::string_view fileName,
                                             std::string& error);

// The mistake of a header without a column the reader needs: "FILE: line N: the header row
// names no elevation column (elevation, elev, altitude, height or z; its columns: ...)".
std::string NoColumn(const CsvRow& header, std::string_view fileName, TableRole role);

// The mistake of a table whose series of years and --normals do not go together: a year column
// without --normals (which `averaged`, "each month" say, over the years would mend), or
// --normals on a table of normals. Empty when they go together.
std::string SeriesMistake(const CsvRow& header, const TableColumns& columns,
                          std::string_view fileName, bool normalsAsked, std::string_view what,
                          std::string_view averaged);

// The mistake of a header row with a single field, which no table of station data has: the
// columns are separated by something else ("the header row has one column; is the delimiter
// '|'?"). None for a header of more fields.
std::optional<std::string> SingleColumnHeader(const CsvRow& header, std::string_view fileName);

}  // namespace zorvale
