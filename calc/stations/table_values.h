#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/stations/series_normals.h"

namespace zorvale {

// A year column's field: a whole number from 1 to 9999, or none.
std::optional<int> TableYear(std::string_view field);

// Whether a field of a table of station data holds no value: empty, NA or N/A (any case), or
// a number equal to the rules' missing code (--missing -9999 takes "-9999" and "-9999.0").
bool IsMissingField(std::string_view field, const TableRules& rules, char delimiter);

// A temperature field: its value, none for a missing value, or the mistake (`mistake` set to
// the words after the field's place): no number, beyond single precision, or below absolute
// zero in the rules' unit, which names the --missing code that would take it for a missing
// value. `what` names the temperature in the words ("the temperature of July").
struct TemperatureField {
    std::optional<double> value;
    std::string mistake;
};
TemperatureField ReadTemperatureField(std::string_view field, const TableRules& rules,
                                      char delimiter, const std::string& what);

}  // namespace zorvale
