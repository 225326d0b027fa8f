/*
 * Counts the line ends in a span of text and puts a field's problem into words, with the field
 * itself quoted by QuoteField.
 */
#include "field_scan.h"

#include <string>

#include "grid_header.h"

namespace zorvale {

std::uint64_t CountLineEnds(const char* begin, const char* end) {
    std::uint64_t count = 0;
    for (const char* p = begin; p != end; ++p) {
        // CR LF counts once, at its LF, so "a\r\nb\rc" gives 2. A CR that is the span's last
        // character counts by itself, and testing for that first keeps p[1] inside the span.
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++count;
    }
    return count;
}

std::string DescribeBadField(FieldProblem problem, std::string_view field) {
    switch (problem) {
        case FieldProblem::NotANumber:
            return QuoteField(field) + " is not a number";
        case FieldProblem::OutOfRange:
            return QuoteField(field) + " is out of range";
        case FieldProblem::NotFinite:
            return QuoteField(field) + " is not a finite elevation";
        case FieldProblem::TooLong:
            return "a value of more than a million characters, beginning " + QuoteField(field);
        case FieldProblem::None:
            break;
    }
    return {};
}

}  // namespace zorvale
