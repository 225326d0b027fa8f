#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "number_parse.h"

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

// Scans the cell fields of [begin, end), handing each value to sink(double), until maxFields
// were taken, a field is bad, or the text ends. `cutAtEnd` says that the text stops inside a
// field that went on beyond it (a field longer than any block). A NaN is a good field only when
// the grid's no-data value is NaN.
template <typename Sink>
FieldScan ScanFields(const char* begin, const char* end, std::uint64_t maxFields, bool cutAtEnd,
                     bool acceptNaN, Sink&& sink) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    FieldScan scan;
    const char* p = begin;
    while (scan.fields < maxFields) {
        while (p != end && IsSeparator(*p)) {
            if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++scan.lineEnds;
            ++p;
        }
        if (p == end) break;
        const char* fieldStart = p;

        // Most fields are plain decimals of a few digits: read them in the same sweep that finds
        // their end. An integer of at most 15 digits divided by an exact power of ten is
        // correctly rounded, the value the general reader gives.
        const bool negative = *p == '-';
        p += negative;
        const char* digitsStart = p;
        const char* point = nullptr;
        std::uint64_t digits = 0;
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (digit < 10) {
                digits = digits * 10 + digit;
            } else if (*p == '.' && point == nullptr) {
                point = p;
            } else {
                break;
            }
        }
        const auto count = (p - digitsStart) - (point != nullptr);
        const bool ended = p == end ? !cutAtEnd : IsSeparator(*p);
        if (ended && count > 0 && count <= 15) {
            double value = static_cast<double>(digits);
            if (point != nullptr && point + 1 != p) value /= kPowersOfTen[p - point - 1];
            sink(negative ? -value : value);
            ++scan.fields;
            continue;
        }

        // Everything else: exponents, long numbers, nan, and fields that are no number at all.
        p = fieldStart;
        while (p != end && !IsSeparator(*p)) ++p;
        const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
        double value;
        const NumberParse parse = ParseNumber(field, value);
        FieldProblem problem = FieldProblem::None;
        if (p == end && cutAtEnd) {
            problem = FieldProblem::TooLong;
        } else if (parse == NumberParse::NotANumber) {
            problem = FieldProblem::NotANumber;
        } else if (parse == NumberParse::OutOfRange) {
            problem = FieldProblem::OutOfRange;
        } else if (!std::isfinite(value) && !(acceptNaN && std::isnan(value))) {
            problem = FieldProblem::NotFinite;
        }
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

// The words for a bad field in a message, e.g. "'12a' is not a number".
std::string DescribeBadField(FieldProblem problem, std::string_view field);

}  // namespace zorvale
