#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace zorvale {

// The powers of ten that a double holds exactly: dividing a whole number of at most 15 digits
// by one of them is correctly rounded.
inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The most digits a plain decimal may have for ExactDecimal.
inline constexpr std::ptrdiff_t kExactDecimalDigits = 15;

// The value of a plain decimal (digits with at most one period, no exponent) of at most
// kExactDecimalDigits digits, from its digits read as one whole number and the count of them
// after the period. The whole number and the power of ten are both exact in a double, so the
// one division is correctly rounded: the value std::from_chars gives for the same text, in a
// fraction of its time.
inline double ExactDecimal(std::uint64_t digits, std::ptrdiff_t decimals, bool negative) {
    double value = static_cast<double>(digits);
    if (decimals != 0) value /= kExactPowersOfTen[decimals];
    return negative ? -value : value;
}

namespace detail {
// A leading '+' is allowed, but not alone nor before another sign; false for such a text.
inline bool SkipPlusSign(const char*& p, const char* end) {
    if (p != end && *p == '+') {
        ++p;
        if (p == end || *p == '-' || *p == '+') return false;
    }
    return true;
}
}  // namespace detail

enum class NumberParse { Ok, NotANumber, OutOfRange };

// Reads the whole of `text` as a decimal number (optional sign, digits with a period, optional
// exponent; also "nan" and "inf" as the C library spells them). The decimal separator is always
// a period. Plain decimals of up to 15 digits take the exact shortcut of ExactDecimal.
inline NumberParse ParseNumber(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (!detail::SkipPlusSign(p, end)) return NumberParse::NotANumber;
    {
        const char* q = p;
        const bool negative = q != end && *q == '-';
        q += negative;
        const char* digitsStart = q;
        const char* point = nullptr;
        std::uint64_t digits = 0;
        for (; q != end; ++q) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0';
            if (digit < 10) {
                digits = digits * 10 + digit;
            } else if (*q == '.' && point == nullptr) {
                point = q;
            } else {
                break;
            }
        }
        const auto count = (q - digitsStart) - (point != nullptr);
        if (q == end && count > 0 && count <= kExactDecimalDigits) {
            value = ExactDecimal(digits, point != nullptr ? q - point - 1 : 0, negative);
            return NumberParse::Ok;
        }
    }
    const auto [last, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return NumberParse::OutOfRange;
    if (ec != std::errc() || last != end) return NumberParse::NotANumber;
    return NumberParse::Ok;
}

// The same for single precision, rounded once from the decimal text to the nearest float.
inline NumberParse ParseNumber(std::string_view text, float& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (!detail::SkipPlusSign(p, end)) return NumberParse::NotANumber;
    const auto [last, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return NumberParse::OutOfRange;
    if (ec != std::errc() || last != end) return NumberParse::NotANumber;
    return NumberParse::Ok;
}

}  // namespace zorvale
