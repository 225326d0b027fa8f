/*
 * Converts between the text of an ESRI ASCII header and a corner with cell sizes. Reading goes
 * back to the header's text, since GridHeader keeps no corner or cell size as numbers: the lines
 * become a map by keyword, from which the cell size is taken first and then the corner.
 */
#include "calc/grid/georeference.h"

#include <cmath>
#include <map>
#include <string_view>

#include "calc/grid/ascii_case.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {
namespace {

// Keyword and value of each header line, keywords in lower case. The lines are written by the
// header reader, so each is a keyword, blanks and one field.
std::map<std::string, double> HeaderValues(const std::string& lines) {
    std::map<std::string, double> values;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) end = lines.size();
        const std::string_view line(lines.data() + start, end - start);
        // Without a closing CR LF this lands beyond the text, which ends the loop.
        start = end + 2;
        std::size_t keywordEnd = 0;
        while (keywordEnd < line.size() && line[keywordEnd] != ' ' && line[keywordEnd] != '\t' &&
               line[keywordEnd] != '-') {
            ++keywordEnd;
        }
        std::string_view value = line.substr(keywordEnd);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        double number = 0.0;
        // A value that does not parse leaves its keyword out of the map; of a repeated keyword,
        // such as dx, the later value stays.
        if (ParseNumber(value, number) == NumberParse::Ok) {
            values[AsciiLowerCase(line.substr(0, keywordEnd))] = number;
        }
    }
    return values;
}

std::string Line(std::string_view keyword, const std::string& value) {
    std::string line(keyword);
    // The value must not be empty. One that already begins with a blank gets no second one.
    if (value.front() != ' ') line += ' ';
    line += value;
    line += "\r\n";
    return line;
}

}  // namespace

std::optional<Georeference> GeoreferenceOf(const GridHeader& header) {
    const auto values = HeaderValues(header.lines);
    const auto value = [&](const char* key) -> std::optional<double> {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    Georeference where;
    // When cellsize is present, dx and dy are ignored.
    if (const auto size = value("cellsize")) {
        where.dx = where.dy = *size;
    } else if (value("dx") && value("dy")) {
        where.dx = *value("dx");
        where.dy = *value("dy");
    } else {
        return std::nullopt;
    }
    // The cell size must be known by now, because a centre lies half a cell inside the corner:
    // xllcenter 105 with cells 10 wide gives west 100. With neither keyword, west stays 0.
    if (const auto x = value("xllcorner")) {
        where.west = *x;
    } else if (const auto centre = value("xllcenter")) {
        where.west = *centre - where.dx / 2;
    }
    if (const auto y = value("yllcorner")) {
        where.south = *y;
    } else if (const auto centre = value("yllcenter")) {
        where.south = *centre - where.dy / 2;
    }
    return where;
}

std::string AsciiHeaderLines(std::uint64_t columns, std::uint64_t rows, const Georeference& where,
                             double noData) {
    std::string lines = Line("ncols", NumberDisplayForm(static_cast<long long>(columns)));
    lines += Line("nrows", NumberDisplayForm(static_cast<long long>(rows)));
    lines += Line("xllcorner", NumberDisplayForm(where.west));
    lines += Line("yllcorner", NumberDisplayForm(where.south));
    // GDAL's own tolerance for square cells.
    if (std::fabs(where.dx - where.dy) < 0.0000001) {
        // Only dx is written here, so a tiny difference is dropped: dx 10 and dy 10.00000001 go
        // out as one cellsize taken from dx.
        lines += Line("cellsize", NumberDisplayForm(where.dx));
    } else {
        lines += Line("dx", NumberDisplayForm(where.dx));
        lines += Line("dy", NumberDisplayForm(where.dy));
    }
    lines += Line("NODATA_value", NumberDisplayForm(noData));
    return lines;
}

}  // namespace zorvale
