/*
 * Explains a refused answer by parsing it again in the precision it was meant for. Only an
 * out-of-range result needs a closer look: the power of ten of its leading digit, read from the
 * text because no usable value exists, tells too large from too small.
 */
#include "run/answer_refusal.h"

#include <algorithm>
#include <charconv>

#include "calc/numbers/answers.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {
namespace {

// The power of ten of a number's leading digit, read off its text: 2 for "123.4", -3 for
// "0.00123", 39 for "1e39". Exponents too long to hold count as very large or very small.
long long LeadingPowerOfTen(std::string_view number) {
    constexpr long long kFar = 1'000'000'000;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
    const std::size_t e = std::min(number.find_first_of("eE"), number.size());
    const std::string_view mantissa = number.substr(0, e);
    // A missing point counts as standing after the last digit. In "0.00123" point is 1 and lead is
    // 4, giving -3; in "123.4" they are 3 and 0, giving 2.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_not_of("0.");
    if (lead == std::string_view::npos) return -kFar;  // zero, however it is written
    long long power = lead < point ? static_cast<long long>(point - lead) - 1
                                   : -static_cast<long long>(lead - point);
    if (e < number.size()) {
        const char* first = number.data() + e + 1;
        const char* last = number.data() + number.size();
        // from_chars accepts a minus sign but not a plus.
        if (first != last && *first == '+') ++first;
        long long exponent = 0;
        const auto [end, ec] = std::from_chars(first, last, exponent);
        // from_chars leaves exponent untouched when it overflows, so its sign is taken from the
        // text.
        if (ec == std::errc::result_out_of_range) exponent = *first == '-' ? -kFar : kFar;
        power += std::clamp(exponent, -kFar, kFar);
    }
    return power;
}

}  // namespace

AnswerRefusal WhyRefused(std::string_view answer, bool single) {
    const std::string_view number = TrimBlanks(answer);
    NumberParse parse = NumberParse::NotANumber;
    if (single) {
        float value = 0;
        parse = ParseNumber(number, value);
    } else {
        double value = 0;
        parse = ParseNumber(number, value);
    }
    if (parse != NumberParse::OutOfRange) return AnswerRefusal::NotTaken;
    // Tested before the sign, so "-1e-50" in single precision is too close to zero, while "-1e39"
    // is too far below it. In double precision both fit and give NotTaken.
    if (LeadingPowerOfTen(number) < 0) return AnswerRefusal::TooCloseToZero;
    return number.front() == '-' ? AnswerRefusal::TooFarBelowZero : AnswerRefusal::TooLarge;
}

}  // namespace zorvale
