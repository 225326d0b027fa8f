#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calc/numbers/number_parse.h"

namespace zorvale {

// Cell fields are separated by blanks, tabs, commas and line ends (LF, CR LF or CR).
struct Separators {
    std::array<bool, 256> table{};
    constexpr Separators() {
        for (const char c : {' ', '\t', ',', '\r', '\n'})
            table[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
inline constexpr Separators IsSeparator{};

enum class FieldProblem { None, NotANumber, OutOfRange, NotFinite, TooLong };

struct FieldScan {
    std::uint64_t fields = 0;    // good fields handed to the sink
    std::uint64_t lineEnds = 0;  // line ends passed before the stop
    FieldProblem problem = FieldProblem::None;
    std::string_view badField;  // the field that stopped the scan
};

// Reads one whole cell field. `cut` says that the text stops inside it (a field longer than any
// block). A NaN is a good field only when the grid's no-data value is NaN.
inline FieldProblem ReadField(std::string_view field, bool cut, bool acceptNaN, double& value) {
    if (cut) return FieldProblem::TooLong;
    switch (ParseNumber(field, value)) {
        case NumberParse::NotANumber:
            return FieldProblem::NotANumber;
        case NumberParse::OutOfRange:
            return FieldProblem::OutOfRange;
        case NumberParse::Ok:
            break;
    }
    if (!std::isfinite(value) && !(acceptNaN && std::isnan(value))) return FieldProblem::NotFinite;
    return FieldProblem::None;
}

// Scans the cell fields of [begin, end), handing each value to sink(double), until maxFields
// were taken, a field is bad, or the text ends. `cutAtEnd` says that the text stops inside a
// field that went on beyond it.
template <typename Sink>
FieldScan ScanFields(const char* begin, const char* end, std::uint64_t maxFields, bool cutAtEnd,
                     bool acceptNaN, Sink&& sink) {
    FieldScan scan;
    const char* p = begin;
    while (scan.fields < maxFields) {
        while (p != end && IsSeparator(*p)) {
            if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++scan.lineEnds;
            ++p;
        }
        if (p == end) break;
        const char* fieldStart = p;
        while (p != end && !IsSeparator(*p)) ++p;
        const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
        double value;
        const FieldProblem problem = ReadField(field, p == end && cutAtEnd, acceptNaN, value);
        if (problem != FieldProblem::None) {
            scan.problem = problem;
            scan.badField = field;
            return scan;
        }
        sink(value);
        ++scan.fields;
    }
    return scan;
}

// Line ends in [begin, end), counted as the scanner counts them.
std::uint64_t CountLineEnds(const char* begin, const char* end);

// Whether [begin, end) holds a digit, a comma and a digit: a decimal written with a comma,
// which the grid reads as two values.
bool HasDecimalComma(const char* begin, const char* end);

// The words for a bad field in a message, e.g. "'12a' is not a number".
std::string DescribeBadField(FieldProblem problem, std::string_view field);

}  // namespace zorvale
