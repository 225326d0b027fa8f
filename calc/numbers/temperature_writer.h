#pragma once

#include <cmath>
#include <cstring>

#include "calc/numbers/single_precision.h"

namespace zorvale {

// The general writer, for a temperature that is not a whole number of hundredths below 10^5.
char* WriteGeneralTemperature(char* p, float value);

namespace detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes a whole number below 10^5 without leading zeros.
inline char* WriteWhole(char* p, unsigned value) {
    const int digits = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
    char* q = p + digits;
    while (value >= 10) {
        const unsigned pair = (value % 100) * 2;
        value /= 100;
        *--q = kDigitPairs[pair + 1];
        *--q = kDigitPairs[pair];
    }
    if (q != p) *--q = static_cast<char>('0' + value);
    return p + digits;
}

}  // namespace detail

// Writes a cell temperature given as its whole number of hundredths (or an infinity) in the grid
// files' number form: the text of the float nearest to hundredths / 100, with its sign position
// and trailing blank. p must have room for 32 characters; returns the end.
//
// The float nearest to k/100, for |k| < 10^7, lies closer to k/100 than half a unit of its
// seventh significant digit, so its %.7g digits are those of k/100 itself.
inline char* WriteHundredths(char* p, double hundredths) {
    if (!(std::fabs(hundredths) < 1e7)) {
        return WriteGeneralTemperature(p, ToSingle(hundredths / 100.0));
    }
    const bool negative = hundredths < 0;
    const auto k = static_cast<unsigned>(negative ? -hundredths : hundredths);
    *p++ = negative ? '-' : ' ';
    const unsigned whole = k / 100;
    const unsigned fraction = k % 100;
    if (whole != 0 || k == 0) p = detail::WriteWhole(p, whole);
    if (fraction != 0) {
        *p++ = '.';
        *p++ = detail::kDigitPairs[fraction * 2];
        if (fraction % 10 != 0) *p++ = detail::kDigitPairs[fraction * 2 + 1];
    }
    *p++ = ' ';
    return p;
}

}  // namespace zorvale
