#include "calc/stations/table_values.h"

#include <charconv>
#include <cmath>

#include "calc/grid/grid_header.h"
#include "calc/numbers/anchor_temperatures.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {

std::optional<int> TableYear(std::string_view field) {
    int year = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), year);
    if (field.empty() || ec != std::errc() || end != field.data() + field.size() || year < 1 ||
        year > 9999) {
        return std::nullopt;
    }
    return year;
}

bool IsMissingField(std::string_view field, const TableRules& rules, char delimiter) {
    if (field.empty() || SameName(field, "NA") || SameName(field, "N/A")) return true;
    if (!rules.missing) return false;
    double value = 0.0;
    return ParseNumber(DecimalPointText(field, delimiter), value) == NumberParse::Ok &&
           value == *rules.missing;
}

TemperatureField ReadTemperatureField(std::string_view field, const TableRules& rules,
                                      char delimiter, const std::string& what) {
    TemperatureField read;
    if (IsMissingField(field, rules, delimiter)) return read;
    const auto temperature = ParseTemperatureWithinSingle(DecimalPointText(field, delimiter));
    if (!temperature || !std::isfinite(*temperature)) {
        read.mistake =
            what + " must be a number within single precision, found " + QuoteField(field);
        return read;
    }
    const bool fahrenheit = rules.unit == TemperatureUnit::Fahrenheit;
    if (*temperature < (fahrenheit ? -459.67 : -273.15)) {
        const std::string code(field);
        read.mistake = what + ", " + code + ", lies below absolute zero (" +
                       (fahrenheit ? "-459.67 F" : "-273.15 C") +
                       "); if it marks a missing value, give --missing " + code;
        return read;
    }
    read.value = temperature;
    return read;
}

}  // namespace zorvale
