#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale {

// One row of a small CSV file that holds data: the fields with the blanks and tabs around them
// removed, and the line it stands on (1 for the first line of the file).
struct CsvRow {
    std::size_t line = 0;
    std::vector<std::string> fields;  // fields[0] is column 1
};

// The rows of a CSV text as spreadsheets and normals tables export them: fields separated by
// commas (or `delimiter`: ';' or a tab); a field may stand in double quotes, with "" for a quote
// inside it; lines end in LF, CR LF or CR alone; a UTF-8 byte order mark at the start is skipped;
// blank lines and lines whose first character other than a blank is '#' are skipped. A quoted field
// cannot span lines. On a mistake returns none and sets `error` to one line naming the file,
// the line and the column.
std::optional<std::vector<CsvRow>> ReadCsvRows(std::string_view text, std::string_view fileName,
                                               std::string& error);
std::optional<std::vector<CsvRow>> ReadCsvRows(std::string_view text, std::string_view fileName,
                                               char delimiter, std::string& error);

// The delimiter of a table as its header row (the first line that is neither blank nor a
// comment) uses it: ',', ';' or a tab, whichever stands there most often outside quotes; a
// comma when none does. European exports separate by ';' and write decimal commas.
char CsvDelimiterOf(std::string_view text);

// A number's field as ParseNumber reads it: in a table not separated by commas a decimal comma
// ("-2,6") is taken for a decimal point; anything else as it stands.
std::string DecimalPointText(std::string_view field, char delimiter);

// A column's name as the names a table's columns go by are compared: letters without case or
// accents (the letters of Latin-1, as UTF-8), without blanks, '_', '-' and '.', and without a
// unit in parentheses or brackets after it: "Höhe [m]" and "hohe", "Station_Name" and
// "station name" are the same.
std::string FoldedName(std::string_view name);

// Why a data row of a table does not have the header's `expected` fields, with the column
// where it goes wrong (past the last field it has, or the first too many): none when it has
// them. Too many fields in a table separated by commas hint at decimals written with a comma.
struct RowWidthMistake {
    std::size_t column;
    std::string what;
};
std::optional<RowWidthMistake> RowWidth(const CsvRow& row, std::size_t expected,
                                        char delimiter = ',');

// "FILE: line N, column C: " to begin a message about one field of a file.
std::string CsvPlace(std::string_view fileName, std::size_t line, std::size_t column);

// Whether two names are the same without regard to the case of the letters A to Z (column
// names, month names).
bool SameName(std::string_view a, std::string_view b);

}  // namespace zorvale
