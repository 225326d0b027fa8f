#pragma once

#include <optional>
#include <string_view>

namespace zorvale {

// Conversion of the user's typed answers (desktop text boxes, command-line options).
// Blanks and tabs around the number are ignored; a leading '+' is allowed; the decimal
// separator is always a period; exponent notation is accepted. Empty text, text that is not a
// number, "nan"/"inf" and numbers beyond the target type's range give no value.

// The answer without the blanks and tabs around it: the number that the parsers below read.
std::string_view TrimBlanks(std::string_view text);

// To double precision.
std::optional<double> ParseAnchorTemperature(std::string_view text);

// To the nearest single-precision value.
std::optional<float> ParseAnchorElevation(std::string_view text);

// To the nearest single-precision value, accepted only when that value is one of 1..12
// exactly (so "7.0000001" is July, "7.5" and "13" are refused).
std::optional<float> ParseMonth(std::string_view text);

}  // namespace zorvale
