#pragma once

#include <optional>
#include <string_view>

namespace zorvale {

// The unit of a run's temperatures (--temperature-unit): that of the station's temperatures,
// which the model carries to the cells as they are. It names the numbers, in the picture's
// legend and a raster's unit type, and converts nothing.
enum class TemperatureUnit { Celsius, Fahrenheit };

inline std::optional<TemperatureUnit> ParseTemperatureUnit(std::string_view text) {
    if (text == "C" || text == "c") return TemperatureUnit::Celsius;
    if (text == "F" || text == "f") return TemperatureUnit::Fahrenheit;
    return std::nullopt;
}

// The unit as a legend writes it, UTF-8.
inline std::string_view TemperatureUnitSymbol(TemperatureUnit unit) {
    return unit == TemperatureUnit::Fahrenheit ? "\u00B0F" : "\u00B0C";
}

// The unit as a raster band's unit type holds it.
inline std::string_view TemperatureUnitType(TemperatureUnit unit) {
    return unit == TemperatureUnit::Fahrenheit ? "F" : "C";
}

}  // namespace zorvale
