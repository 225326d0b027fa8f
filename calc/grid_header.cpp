/*
 * Turns the leading keyword lines of an ASCII grid into dimensions, a no-data value and the header
 * text to write. ReadGridHeader walks the data line by line: IsKeyword decides where the header
 * stops, KnownEntry which values are checked, and HeaderLine rebuilds the lines of known keywords
 * while other lines are copied. After the loop it requires both dimensions and supplies a no-data
 * line if none was given. A failure returns with ok still false and a message in error.
 */
#include "grid_header.h"

#include <array>
#include <cmath>
#include <optional>

#include "number_form.h"
#include "number_parse.h"

namespace zorvale {
namespace {

// kEntries sizes the arrays indexed by Entry, so it has to stay last.
enum Entry { kNcols, kNrows, kXll, kYll, kCellsize, kNoData, kEntries };

// Ignores case for A to Z only, whatever the locale; other bytes must be equal.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The corner and center spellings share an entry, so a header with both xllcorner and xllcenter is
// refused as giving it twice.
std::optional<Entry> KnownEntry(std::string_view keyword) {
    static constexpr std::array<std::pair<std::string_view, Entry>, 8> kKeywords{{
        {"ncols", kNcols},
        {"nrows", kNrows},
        {"xllcorner", kXll},
        {"xllcenter", kXll},
        {"yllcorner", kYll},
        {"yllcenter", kYll},
        {"cellsize", kCellsize},
        {"nodata_value", kNoData},
    }};
    for (const auto& [name, entry] : kKeywords) {
        if (SameLetters(keyword, name)) return entry;
    }
    return std::nullopt;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A keyword begins with a letter and is not a number the cells could hold ("nan", "inf").
bool IsKeyword(std::string_view field) {
    if (field.empty() || !IsLetter(field[0])) return false;
    double ignored;
    return ParseNumber(field, ignored) == NumberParse::NotANumber;
}

// The largest signed 32-bit integer, which a double holds exactly. The message about counts spells
// it out and has to change with it.
constexpr double kLargestCount = 2147483647.0;

std::string HeaderLine(std::string_view label, const std::string& value) {
    // One blank between label and value whatever its sign: the sign position of a
    // non-negative value is that blank.
    std::string line(label);
    // "xllcorner" with "-5 " gives "xllcorner -5 ", and "ncols" with " 10 " gives "ncols 10 ". The
    // value must not be empty, since front() is read.
    if (value.front() != ' ') line += ' ';
    line += value;
    line += "\r\n";
    return line;
}

}  // namespace

// The limit counts bytes of the input, so 40 escaped bytes take 160 characters. A UTF-8 letter of
// two bytes shows as two escapes.
std::string QuoteField(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string quoted = "'";
    for (std::size_t i = 0; i < field.size() && i < kShown; ++i) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kHex.
        const auto c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += kHex[c >> 4];
            quoted += kHex[c & 15];
        }
    }
    if (field.size() > kShown) quoted += "...";
    quoted += "'";
    return quoted;
}

HeaderRead ReadGridHeader(std::string_view data, bool complete, std::string_view fileName) {
    HeaderRead read;
    std::array<bool, kEntries> seen{};
    std::array<double, kEntries> values{};
    std::size_t pos = 0;
    std::uint64_t line = 1;
    const auto fail = [&](const std::string& what) {
        read.error = std::string(fileName) + ": line " + std::to_string(line) + ": " + what;
        return read;
    };

    if (data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // UTF-8 byte-order mark
    while (true) {
        // The cells are reported from the start of their line, so blanks before the first cell
        // stay part of the cells' data.
        const std::size_t lineStart = pos;
        std::size_t p = pos;
        while (p < data.size() && IsBlank(data[p])) ++p;
        std::size_t fieldEnd = p;
        // A comma ends the field too: "nan,5" yields "nan", which is recognised as a cell and not
        // taken for a keyword.
        while (fieldEnd < data.size() && !IsBlank(data[fieldEnd]) && !IsLineEnd(data[fieldEnd]) &&
               data[fieldEnd] != ',') {
            ++fieldEnd;
        }
        const std::string_view first = data.substr(p, fieldEnd - p);
        std::size_t lineEnd = fieldEnd;
        while (lineEnd < data.size() && !IsLineEnd(data[lineEnd])) ++lineEnd;
        // A line that starts with a comma has an empty first field but is not blank; it ends the
        // header as a line of cells.
        const bool blankLine = first.empty() && (p == data.size() || IsLineEnd(data[p]));
        if (!blankLine && !IsKeyword(first)) {
            read.cellsOffset = lineStart;
            read.cellsLine = line;
            break;
        }
        // In partial data, a line that reaches the end may be cut short, so its value cannot be
        // relied on. This comes after the test for cells because a long first row may well run
        // past the data given.
        if (lineEnd == data.size() && !complete) {
            return fail("the header line is too long");
        }
        if (blankLine && p == data.size()) {  // the data ends within the header
            read.cellsOffset = p;
            read.cellsLine = line;
            break;
        }
        if (!blankLine) {
            const std::string_view text = data.substr(lineStart, lineEnd - lineStart);
            if (const auto entry = KnownEntry(first)) {
                std::size_t v = fieldEnd;
                while (v < lineEnd && IsBlank(data[v])) ++v;
                std::size_t valueEnd = v;
                while (valueEnd < lineEnd && !IsBlank(data[valueEnd])) ++valueEnd;
                std::size_t rest = valueEnd;
                while (rest < lineEnd && IsBlank(data[rest])) ++rest;
                const std::string_view valueText = data.substr(v, valueEnd - v);
                const std::string label(first);
                // "ncols 10 20" stops `rest` at the 2, short of the line end, and is refused like
                // a missing value.
                if (valueText.empty() || rest != lineEnd) {
                    return fail("expected one number after " + label + ", found " +
                                QuoteField(data.substr(fieldEnd, lineEnd - fieldEnd)));
                }
                if (seen[*entry]) return fail(label + " is given twice");
                double value = 0;
                const NumberParse parse = ParseNumber(valueText, value);
                // NaN may mark cells without data, but a NaN position or cell size is refused.
                const bool allowNaN = *entry == kNoData;
                if (parse != NumberParse::Ok || std::isinf(value) ||
                    (std::isnan(value) && !allowNaN)) {
                    return fail("the value of " + label +
                                " is not a number: " + QuoteField(valueText));
                }
                if (*entry == kNcols || *entry == kNrows) {
                    // The range check comes before the conversions to integer types, which are
                    // therefore exact. 2.5 fails the floor comparison.
                    if (!(value >= 1 && value <= kLargestCount && std::floor(value) == value)) {
                        return fail(label + " must be a whole number from 1 to 2147483647, found " +
                                    QuoteField(valueText));
                    }
                    read.header.lines +=
                        HeaderLine(label, NumberDisplayForm(static_cast<long long>(value)));
                } else {
                    read.header.lines += HeaderLine(label, NumberDisplayForm(value));
                }
                seen[*entry] = true;
                values[*entry] = value;
            } else {
                read.header.lines.append(text);  // another keyword (dx, dy): copied as it stands
                read.header.lines += "\r\n";
            }
        }
        // Past the line end: CR LF, LF or CR.
        pos = lineEnd;
        // Testing CR before LF takes CR LF as one line end, which keeps `line` correct for
        // messages.
        if (pos < data.size() && data[pos] == '\r') ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
        ++line;
    }

    for (const auto& [entry, name] : {std::pair{kNcols, "ncols"}, std::pair{kNrows, "nrows"}}) {
        if (!seen[entry]) {
            read.error = std::string(fileName) + ": the header has no " + name + " line";
            return read;
        }
    }
    GridHeader& header = read.header;
    header.ncols = static_cast<std::uint64_t>(values[kNcols]);
    header.nrows = static_cast<std::uint64_t>(values[kNrows]);
    header.hasNoDataValue = seen[kNoData];
    if (seen[kNoData]) header.noDataValue = values[kNoData];
    // Without a no-data line the default -9999.0 is still in place here, and "NODATA_value -9999 "
    // is appended as the last header line.
    header.noDataText = NumberDisplayForm(header.noDataValue);
    if (!seen[kNoData]) header.lines += HeaderLine("NODATA_value", header.noDataText);
    read.ok = true;
    return read;
}

}  // namespace zorvale
