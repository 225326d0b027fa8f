/*
 * Turns typed answers into numbers: each parser goes through ParseFinite, which trims, parses and
 * range-checks in the target type, and ParseMonth also asks the model's RatesForMonth whether the
 * month has a row.
 */
#include "calc/numbers/answers.h"

#include <cmath>

#include "calc/model/lapse_model.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {
namespace {

template <typename T>
std::optional<T> ParseFinite(std::string_view text) {
    T value{};
    const std::string_view number = TrimBlanks(text);
    if (number.empty() || ParseNumber(number, value) != NumberParse::Ok) return std::nullopt;
    // A successful parse can still yield an infinity or NaN.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> ParseAnchorTemperature(std::string_view text) {
    return ParseFinite<double>(text);
}

std::optional<float> ParseAnchorElevation(std::string_view text) {
    return ParseFinite<float>(text);
}

std::optional<float> ParseMonth(std::string_view text) {
    const auto month = ParseFinite<float>(text);
    // 7.0000001 is already 7.0F here, as neighbouring floats near 7 lie about 0.0000005 apart.
    if (!month || !RatesForMonth(*month)) return std::nullopt;
    return month;
}

}  // namespace zorvale
