#include "calc/engine/cell_reader.h"

#include <string_view>

namespace zorvale {

OtherField ReadOtherField(const char* p, const char* end, bool cut, bool acceptNaN) {
    OtherField result{p};
    const char* const fieldStart = p;
    // Plain decimals of a few digits are read in the sweep that finds their end (see
    // ExactDecimal).
    const bool negative = *p == '-';
    p += negative;
    const char* digitsStart = p;
    std::uint64_t digits = 0;
    const auto readDigits = [&] {
        unsigned digit;
        while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
            digits = digits * 10 + digit;
            ++p;
        }
    };
    readDigits();
    std::ptrdiff_t decimals = 0;
    const bool point = *p == '.';
    if (point) {
        const char* fractionStart = ++p;
        readDigits();
        decimals = p - fractionStart;
    }
    const auto count = (p - digitsStart) - point;
    const bool ended = p == end ? !cut : (p < end && IsSeparator(*p));
    if (ended && count > 0 && count <= kExactDecimalDigits) {
        result.end = p + (p != end);  // over the separator just seen
        if (!negative && decimals <= 1 && cell_reader_detail::InTable(digits, decimals == 1)) {
            result.tenths = static_cast<std::uint32_t>(decimals == 1 ? digits : digits * 10);
        } else {
            result.elevation = ExactDecimal(digits, decimals, negative);
        }
        return result;
    }
    // Everything else: exponents, long numbers, nan, and fields that are no number.
    p = fieldStart;
    while (p != end && !IsSeparator(*p)) ++p;
    const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
    result.problem = ReadField(field, p == end && cut, acceptNaN, result.elevation);
    result.end = p;
    return result;
}

}  // namespace zorvale
