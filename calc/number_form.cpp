#include "number_form.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "single_precision.h"

namespace zorvale {
namespace {

// Writes the magnitude of `value` with `precision` significant digits in the grid files' form:
// %g's digits, no '0' before the point, an uppercase 'E' exponent. Returns the end.
template <typename T>
char* WriteMagnitude(char* p, T magnitude, int precision) {
    if (std::isnan(magnitude)) return std::memcpy(p, "nan", 3), p + 3;
    if (std::isinf(magnitude)) return std::memcpy(p, "inf", 3), p + 3;
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, magnitude,
                                      std::chars_format::general, precision);
    const char* from = digits;
    if (result.ptr - digits > 1 && digits[0] == '0' && digits[1] == '.') ++from;
    for (; from != result.ptr; ++from) *p++ = (*from == 'e') ? 'E' : *from;
    return p;
}

template <typename T>
char* WriteNumber(char* p, T value, int precision) {
    // Negative zero has the sign position of zero.
    *p++ = (value < 0) ? '-' : ' ';
    p = WriteMagnitude(p, std::fabs(value), precision);
    *p++ = ' ';
    return p;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes a whole number below 10^7 without leading zeros.
inline char* WriteWhole(char* p, unsigned value) {
    char buffer[8];
    char* end = buffer + sizeof buffer;
    char* q = end;
    while (value >= 100) {
        const unsigned pair = (value % 100) * 2;
        value /= 100;
        *--q = kDigitPairs[pair + 1];
        *--q = kDigitPairs[pair];
    }
    if (value >= 10) {
        *--q = kDigitPairs[value * 2 + 1];
        *--q = kDigitPairs[value * 2];
    } else {
        *--q = static_cast<char>('0' + value);
    }
    const auto length = static_cast<std::size_t>(end - q);
    std::memcpy(p, q, length);
    return p + length;
}

}  // namespace

void AppendNumberDisplayForm(std::string& out, float value) {
    char buffer[48];
    out.append(buffer, WriteNumber(buffer, value, 7));
}

void AppendNumberDisplayForm(std::string& out, double value) {
    char buffer[48];
    out.append(buffer, WriteNumber(buffer, value, 15));
}

std::string NumberDisplayForm(float value) {
    std::string out;
    AppendNumberDisplayForm(out, value);
    return out;
}

std::string NumberDisplayForm(double value) {
    std::string out;
    AppendNumberDisplayForm(out, value);
    return out;
}

std::string NumberDisplayForm(long long value) {
    std::string out(1, value < 0 ? '-' : ' ');
    char digits[24];
    const auto magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    out.append(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
    out += ' ';
    return out;
}

char* WriteTemperature(char* p, float value) {
    // Temperatures come out of the model rounded to hundredths: a value that is the float nearest
    // to k/100 with |k| < 10^7 has %.7g digits equal to those of k/100 (the float lies closer to
    // k/100 than half a unit of the seventh digit). Anything else takes the general route.
    const double wide = value;
    const double hundredths = RoundHalfEven(wide * 100.0);
    if (std::fabs(hundredths) < 1e7 && ToSingle(hundredths / 100.0) == value && value != 0.0F) {
        const bool negative = hundredths < 0;
        const auto k = static_cast<unsigned>(negative ? -hundredths : hundredths);
        *p++ = negative ? '-' : ' ';
        const unsigned whole = k / 100;
        const unsigned fraction = k % 100;
        if (whole != 0) p = WriteWhole(p, whole);
        if (fraction != 0) {
            *p++ = '.';
            *p++ = kDigitPairs[fraction * 2];
            if (fraction % 10 != 0) *p++ = kDigitPairs[fraction * 2 + 1];
        }
        *p++ = ' ';
        return p;
    }
    return WriteNumber(p, value, 7);
}

}  // namespace zorvale
