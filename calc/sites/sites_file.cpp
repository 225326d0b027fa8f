/*
 * Turns the CSV text of a sites table into checked sites, stopping at the first mistake with a
 * message that says where it is. ReadSitesFile hands the whole text to ParseSitesFile, with the
 * path as the name shown in messages. The first row goes to FindColumns, which fixes the places of
 * x and y; each later row must match the header's width before those places are used to index it.
 * Places are 0-based in the table and 1-based in messages.
 */
#include "calc/sites/sites_file.h"

#include <cmath>

#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/text_file.h"

namespace zorvale {
namespace {

// Marks a column not found yet; it is the largest size_t, which no place in a header reaches.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A nameless column is shown as (blank), so the header x,,h is listed as x, (blank), h.
std::string ListOfNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += name.empty() ? "(blank)" : name;
    }
    return list;
}

// Goes through the whole header even after a match, so that a repeated name is refused: X,name,x
// fails at column 3, naming column 1 as the first. The table is changed only on success.
bool FindColumns(const CsvRow& header, std::string_view fileName, SitesTable& table,
                 std::string& error) {
    std::size_t x = kNone;
    std::size_t y = kNone;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        for (auto [name, column] : {std::pair{"x", &x}, std::pair{"y", &y}}) {
            if (!SameName(header.fields[i], name)) continue;
            if (*column != kNone) {
                error = CsvPlace(fileName, header.line, i + 1) + "a second column named " + name +
                        " (the first is column " + std::to_string(*column + 1) + ")";
                return false;
            }
            *column = i;
        }
    }
    for (auto [name, column] : {std::pair{"x", x}, std::pair{"y", y}}) {
        if (column != kNone) continue;
        error = std::string(fileName) + ": line " + std::to_string(header.line) +
                ": the header row names no " + name +
                " column (its columns: " + ListOfNames(header.fields) + ")";
        return false;
    }
    table.xColumn = x;
    table.yColumn = y;
    return true;
}

// A coordinate field: a finite decimal number, or why it is none.
std::optional<double> Coordinate(const std::string& text, const char* name, std::string& why) {
    double value = 0.0;
    // Tested apart from the parse so that an empty field is called missing, not a bad number.
    if (text.empty()) {
        why = std::string("the ") + name + " coordinate is missing";
        return std::nullopt;
    }
    // Infinite and NaN values are refused too, so the coordinates of a stored site are finite.
    if (ParseNumber(text, value) != NumberParse::Ok || !std::isfinite(value)) {
        why = std::string("the ") + name + " coordinate must be a number, found '" + text + "'";
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<SitesTable> ParseSitesFile(std::string_view text, std::string_view fileName,
                                         std::string& error) {
    auto rows = ReadCsvRows(text, fileName, error);
    if (!rows) return std::nullopt;
    if (rows->empty()) {
        error = std::string(fileName) + ": holds no header row (a row naming the x and y columns)";
        return std::nullopt;
    }
    SitesTable table;
    const CsvRow& header = rows->front();
    if (!FindColumns(header, fileName, table, error)) return std::nullopt;
    table.header = header.fields;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        CsvRow& row = (*rows)[r];
        const std::size_t count = row.fields.size();
        const std::size_t expected = table.header.size();
        if (count != expected) {
            std::string what = "the row has " + std::to_string(count) +
                               (count == 1 ? " field" : " fields") + ", the header " +
                               std::to_string(expected);
            // A decimal comma splits one number into two fields, which shows up as a row that is
            // too long.
            if (count > expected) what += " (the decimal separator is a period)";
            // Points at the first extra or first absent field: with a header of 3, a row of 5
            // fields gives column 4 and a row of 2 gives column 3.
            error = CsvPlace(fileName, row.line, std::min(count, expected) + 1) + what;
            return std::nullopt;
        }
        Site site;
        site.line = row.line;
        std::string why;
        const auto x = Coordinate(row.fields[table.xColumn], "x", why);
        if (!x) {
            error = CsvPlace(fileName, row.line, table.xColumn + 1) + why;
            return std::nullopt;
        }
        const auto y = Coordinate(row.fields[table.yColumn], "y", why);
        if (!y) {
            error = CsvPlace(fileName, row.line, table.yColumn + 1) + why;
            return std::nullopt;
        }
        site.x = *x;
        site.y = *y;
        // Moved only now, because the coordinates and their messages are read from these fields.
        site.fields = std::move(row.fields);
        table.sites.push_back(std::move(site));
    }
    return table;
}

std::optional<SitesTable> ReadSitesFile(const std::string& path, std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseSitesFile(*text, path, error);
}

}  // namespace zorvale
