#include "calc/grid/field_scan.h"

#include <cstring>
#include <string>

#include "calc/grid/byte_search.h"
#include "calc/grid/grid_header.h"

namespace zorvale {

std::uint64_t CountLineEnds(const char* begin, const char* end) {
    // LF, CR LF and a lone CR each end a line: every LF, and every CR not followed by an LF.
    // FindByte goes through the text many bytes at a time.
    std::uint64_t count = 0;
    for (const char* p = begin;; ++p, ++count) {
        p = FindByte(p, end, '\n');
        if (p == nullptr) break;
    }
    for (const char* p = begin;; ++p) {
        p = FindByte(p, end, '\r');
        if (p == nullptr) break;
        if (p + 1 == end || p[1] != '\n') ++count;
    }
    return count;
}

bool HasDecimalComma(const char* begin, const char* end) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (end - begin < 3) return false;
    // Commas are rare in a grid: FindByte goes from one to the next.
    for (const char* p = begin + 1; p + 1 < end; ++p) {
        p = FindByte(p, end - 1, ',');
        if (p == nullptr) return false;
        if (isDigit(p[-1]) && isDigit(p[1])) return true;
    }
    return false;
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
