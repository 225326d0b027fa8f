/*
 * Turns the header row of a station table into 1-based column numbers, and words the mistakes of
 * headers that cannot be used. ReadTableColumns first collects every recognised name into a
 * scratch table, then settles each role from it, so the outcome depends on the order of the name
 * lists and not on the order of the header's columns. The same name lists supply the words of
 * NoColumn, which keeps matching and messages in step. A role the header lacks is no mistake at
 * this stage: its column stays 0, and NoColumn words the message for a reader that needs it.
 */
#include "calc/stations/table_columns.h"

#include <algorithm>
#include <vector>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/csv_rows.h"

namespace zorvale {
namespace {

// The views in `names` point at string literals, so they stay valid for the whole run.
struct RoleNames {
    TableRole role;
    const char* shown;  // as a message names the column
    // The names the column goes by, folded, the preferred first.
    std::vector<std::string_view> names;
};

// x and y come in pairs: x with y, easting with northing, a longitude with a latitude. Each
// list's names are grouped by pair: the first name of x pairs with the first of y, the second
// with the second, and every longitude (from the third on) with every latitude.
const std::vector<RoleNames>& Roles() {
    // The entries stand in the order of the TableRole enumerators, because ReadTableColumns
    // indexes what it found both by place in this list and by the enumerator's value. Reordering
    // one without the other would mix up x and y with other roles. Names are written as FoldedName
    // leaves them, or they would never match, and no name stands in two lists.
    static const std::vector<RoleNames> roles = {
        {TableRole::Name,
         "name",
         {"name", "station", "stationname", "stationid", "id", "stn", "site", "sitename", "nom",
          "nombre"}},
        {TableRole::X, "x", {"x", "easting", "longitude", "lon", "long", "lng"}},
        {TableRole::Y, "y", {"y", "northing", "latitude", "lat"}},
        {TableRole::Elevation,
         "elevation",
         {"elevation", "altitude", "height", "elev", "alt", "z", "hohe", "hoehe", "altitud"}},
        {TableRole::Month, "month", {"month", "mon", "mth", "monat", "mois", "mes"}},
        {TableRole::Year, "year", {"year", "yr", "jahr", "annee", "ano", "anno"}},
        {TableRole::Temperature,
         "temperature",
         {"temperature", "temp", "tmean", "tavg", "meantemperature", "airtemperature", "tas", "t",
          "temperatur", "temperatura", "value"}},
    };
    return roles;
}

// The pair of an x or y name's place in its list.
std::size_t PairOf(std::size_t place) {
    // Places 0 and 1 are their own pairs; 2 and up share pair 2, so `lon` (place 3) goes with
    // `latitude` (place 2).
    return place < 2 ? place : 2;
}

std::string ListOfNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        // An empty list can serve as the test for the first name because a blank name is written
        // as "(blank)", so the list is never empty after one: fields "" and "x" give "(blank), x".
        if (!list.empty()) list += ", ";
        list += name.empty() ? "(blank)" : name;
    }
    return list;
}

// For mistakes of the row as a whole; those of one field use CsvPlace, which also takes the
// column.
std::string HeaderPlace(std::string_view fileName, const CsvRow& header) {
    return std::string(fileName) + ": line " + std::to_string(header.line) + ": ";
}

}  // namespace

std::size_t TableColumns::Of(TableRole role) const {
    switch (role) {
        case TableRole::Name:
            return name;
        case TableRole::X:
            return x;
        case TableRole::Y:
            return y;
        case TableRole::Elevation:
            return elevation;
        case TableRole::Month:
            return month;
        case TableRole::Year:
            return year;
        // Leaves the switch for the return below it, so that every path returns a value.
        case TableRole::Temperature:
            break;
    }
    return temperature;
}

std::optional<TableColumns> ReadTableColumns(const CsvRow& header, std::string_view fileName,
                                             std::string& error) {
    // Comes before any name is looked up: a header split by the wrong delimiter is one long field,
    // and would otherwise be reported as lacking columns.
    if (auto single = SingleColumnHeader(header, fileName)) {
        error = std::move(*single);
        return std::nullopt;
    }
    TableColumns columns;
    // found[role][place]: the column of the role's name at that place of its list.
    std::vector<std::vector<std::size_t>> found;
    // 0 can mean "not in the header" because columns count from 1.
    for (const RoleNames& role : Roles()) found.emplace_back(role.names.size(), 0);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& field = header.fields[i];
        const std::size_t column = i + 1;
        auto month = MonthFromText(field);
        // The text as written is tried first, then its folded form, which sets aside a unit in
        // parentheses, as in "Jan (C)".
        if (!month) month = MonthFromText(FoldedName(field));
        if (month) {
            std::size_t& place = columns.months[static_cast<std::size_t>(*month - 1)];
            // Refusing a repeated month also bounds monthCount at 12, so the write to monthOrder
            // below stays inside the array.
            if (place != 0) {
                error = CsvPlace(fileName, header.line, column) + "a second column for " +
                        std::string(MonthName(*month)) + " (the first is column " +
                        std::to_string(place) + ")";
                return std::nullopt;
            }
            place = column;
            columns.monthOrder[columns.monthCount++] = *month;
            // A field that reads as a month is never tried as a role's name.
            continue;
        }
        const std::string folded = FoldedName(field);
        for (std::size_t r = 0; r < Roles().size(); ++r) {
            const RoleNames& role = Roles()[r];
            for (std::size_t place = 0; place < role.names.size(); ++place) {
                if (folded != role.names[place]) continue;
                // Only the same folded name twice is refused. `name` and `id` fill different
                // places of one role and both stay, to be chosen between below.
                if (found[r][place] != 0) {
                    error = CsvPlace(fileName, header.line, column) + "a second column for " +
                            role.shown + " (the first is column " +
                            std::to_string(found[r][place]) + ")";
                    return std::nullopt;
                }
                found[r][place] = column;
            }
        }
    }
    for (std::size_t r = 0; r < Roles().size(); ++r) {
        const TableRole role = Roles()[r].role;
        // x and y cannot be chosen one by one, as the best name of each could come from different
        // pairs.
        if (role == TableRole::X || role == TableRole::Y) continue;
        // The last arm takes every role not named above it, so a role added to TableRole needs an
        // arm of its own here.
        std::size_t* const place = role == TableRole::Name        ? &columns.name
                                   : role == TableRole::Elevation ? &columns.elevation
                                   : role == TableRole::Month     ? &columns.month
                                   : role == TableRole::Year      ? &columns.year
                                                                  : &columns.temperature;
        // Walks the places in order of preference: for the header "id,name" the list holds 2 at
        // `name` and 1 at `id`, and column 2 is taken.
        for (const std::size_t column : found[r]) {
            if (column == 0) continue;
            *place = column;
            break;
        }
    }
    // The first pair whose x and y both stand in the header.
    const auto& xs = found[static_cast<std::size_t>(TableRole::X)];
    const auto& ys = found[static_cast<std::size_t>(TableRole::Y)];
    // With the header "name,x,lon,lat", pair 0 has x = 2 but no y, pair 1 has neither, and pair 2
    // gives x = 3 and y = 4. The lone `x` column is then ignored.
    for (std::size_t pair = 0; pair < 3 && columns.x == 0; ++pair) {
        std::size_t x = 0;
        std::size_t y = 0;
        for (std::size_t place = 0; place < xs.size(); ++place) {
            // Keeps the first hit, so `longitude` is preferred to `lon` when both are there.
            if (PairOf(place) == pair && x == 0) x = xs[place];
        }
        for (std::size_t place = 0; place < ys.size(); ++place) {
            if (PairOf(place) == pair && y == 0) y = ys[place];
        }
        if (x != 0 && y != 0) {
            columns.x = x;
            columns.y = y;
        }
    }
    if (columns.x == 0) {
        // Half a pair: the mistake names the half that is missing.
        for (std::size_t place = 0; place < xs.size() && columns.x == 0; ++place) {
            if (xs[place] != 0) columns.x = xs[place];
        }
        for (std::size_t place = 0; place < ys.size() && columns.y == 0; ++place) {
            if (ys[place] != 0) columns.y = ys[place];
        }
        // With `x` and `lat`, say, neither half can be trusted to be the right one, so both count
        // as lacking. With `x` alone, x keeps its column and only y is 0.
        if (columns.x != 0 && columns.y != 0) columns.x = columns.y = 0;  // not of one pair
    }
    // Wide() makes sure that monthOrder[0] is set before the message reads it. A year column is
    // allowed beside either layout.
    if (columns.Wide() && columns.month != 0) {
        error = HeaderPlace(fileName, header) + "the header row names both month columns (" +
                std::string(MonthName(columns.monthOrder[0])) + ", column " +
                std::to_string(columns.months[columns.monthOrder[0] - 1]) +
                ") and a month column (" + header.fields[columns.month - 1] + ", column " +
                std::to_string(columns.month) +
                "); a table has a column per month or a row per month, not both";
        return std::nullopt;
    }
    return columns;
}

std::string SeriesMistake(const CsvRow& header, const TableColumns& columns,
                          std::string_view fileName, bool normalsAsked, std::string_view what,
                          std::string_view averaged) {
    // `columns` must come from this same `header`, since its year column indexes the header's
    // fields. When a year column and --normals are both present or both absent, neither branch
    // applies and the result is empty.
    if (columns.year != 0 && !normalsAsked) {
        return CsvPlace(fileName, header.line, columns.year) + std::string(what) +
               " is a series of years (a column " + QuoteField(header.fields[columns.year - 1]) +
               "); give --normals FIRST-LAST (--normals 1991-2020, say) to average " +
               std::string(averaged) + " over those years";
    }
    if (columns.year == 0 && normalsAsked) {
        return std::string(fileName) + ": line " + std::to_string(header.line) +
               ": --normals averages a series of years, and the header row names no year "
               "column (its months are normals already; leave out --normals)";
    }
    return {};
}

std::string NoColumn(const CsvRow& header, std::string_view fileName, TableRole role) {
    for (const RoleNames& names : Roles()) {
        if (names.role != role) continue;
        std::string list;
        // At most four names are shown, in list order and in folded form: for the year, "year, yr,
        // jahr or annee".
        const std::size_t shown = std::min<std::size_t>(names.names.size(), 4);
        for (std::size_t i = 0; i < shown; ++i) {
            list += i == 0 ? "" : i + 1 == shown ? " or " : ", ";
            list += names.names[i];
        }
        return HeaderPlace(fileName, header) + "the header row names no " + names.shown +
               " column (" + list + "; its columns: " + ListOfNames(header.fields) + ")";
    }
    return {};
}

std::optional<std::string> SingleColumnHeader(const CsvRow& header, std::string_view fileName) {
    if (header.fields.size() != 1) return std::nullopt;
    const std::string& only = header.fields.front();
    char likely = 0;
    std::size_t most = 0;
    for (const char candidate : {'|', ':', ' '}) {
        std::size_t count = 0;
        for (const char c : only) count += c == candidate;
        // The strict comparison lets the earlier candidate win a tie: "name: x" has one colon and
        // one blank, and the colon is suggested. If none occurs, `likely` stays 0 and the message
        // quotes the field instead.
        if (count > most) {
            most = count;
            likely = candidate;
        }
    }
    std::string line = HeaderPlace(fileName, header) + "the header row has one column";
    if (likely != 0) {
        line += "; is the delimiter '" + std::string(1, likely) + "'?";
    } else {
        line += ", " + QuoteField(only);
    }
    return line + " (the columns are separated by commas, semicolons or tabs)";
}

}  // namespace zorvale
