/*
 * Formats numbers for the grid files as a sign position, digits and a closing blank. The
 * floating-point forms share WriteNumber, which leaves the digits to WriteMagnitude: 7 significant
 * digits for float, 15 for double. Whole numbers take their own path and keep every digit.
 */
#include "calc/numbers/number_form.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "calc/numbers/single_precision.h"
#include "calc/numbers/temperature_writer.h"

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
    // "0.5" becomes ".5", while a lone "0" keeps its digit.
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

}  // namespace

void AppendNumberDisplayForm(std::string& out, float value) {
    char buffer[48];
    out.append(buffer, WriteNumber(buffer, value, 7));
}

void AppendNumberDisplayForm(std::string& out, double value) {
    // The longest text, such as "-1.23456789012345E-308 ", takes 23 characters.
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
    // Negating as unsigned gives the right magnitude even for the smallest long long, whose signed
    // negation would overflow.
    const auto magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    out.append(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
    out += ' ';
    return out;
}

// Writes at most 14 characters and no terminating null; the caller provides the room and continues
// at the returned end.
char* WriteGeneralTemperature(char* p, float value) {
    return WriteNumber(p, value, 7);
}

}  // namespace zorvale
