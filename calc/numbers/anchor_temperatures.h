#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale {

// A temperature read as an anchor temperature is (ParseAnchorTemperature: to double), refused
// when its nearest single-precision value would be infinite. Station files and lists of
// temperatures take this rule; a station's temperature beyond single precision gives nothing
// but infinities.
std::optional<double> ParseTemperatureWithinSingle(std::string_view text);

// The station temperatures of --anchor-temperature, one for each of `monthsAsked` months (at
// least one), in the order of the months asked:
// - one value, without a comma, read exactly as a lone anchor temperature always has been
//   (ParseAnchorTemperature) and given to every month;
// - or a comma-separated list of exactly `monthsAsked` values ("-4.1,-2.6,1.0"), blanks around
//   each allowed, each read by ParseTemperatureWithinSingle.
// On a mistake returns none and sets `error` to the one line the user sees, for example
// "--anchor-temperature gives 3 temperatures for 12 months asked (give one, or one per month)".
std::optional<std::vector<double>> ParseAnchorTemperatures(std::string_view text,
                                                           std::size_t monthsAsked,
                                                           std::string& error);

}  // namespace zorvale
