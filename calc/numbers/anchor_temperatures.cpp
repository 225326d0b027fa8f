/*
 * Reads the station temperatures typed for the months of a run and returns one for each month. A
 * text without a comma is a single value repeated for all months; otherwise it is cut at the
 * commas and must yield as many values as months. Each failure writes one message and returns
 * none.
 */
#include "calc/numbers/anchor_temperatures.h"

#include <cmath>

#include "calc/numbers/answers.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {
namespace {

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::optional<double> ParseTemperatureWithinSingle(std::string_view text) {
    const auto value = ParseAnchorTemperature(text);
    // The test is made on a rounded copy: 1e39 fits a double but becomes infinite as a single and
    // is refused. The value returned keeps double precision.
    if (!value || std::isinf(ToSingle(*value))) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> ParseAnchorTemperatures(std::string_view text,
                                                           std::size_t monthsAsked,
                                                           std::string& error) {
    // A lone value skips the single-precision check that list items get, so 1e39 passes here.
    if (text.find(',') == text.npos) {
        const auto value = ParseAnchorTemperature(text);
        if (!value) {
            error = "--anchor-temperature must be a number, found " + Quoted(text);
            return std::nullopt;
        }
        return std::vector<double>(monthsAsked, *value);
    }
    std::vector<double> temperatures;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            TrimBlanks(text.substr(start, comma == text.npos ? text.npos : comma - start));
        const std::string which = "temperature " + std::to_string(temperatures.size() + 1);
        // A trailing comma leads here too: "1.0," has an empty second item.
        if (item.empty()) {
            error = "--anchor-temperature: " + which + " of the list is empty (in " + Quoted(text) +
                    ")";
            return std::nullopt;
        }
        const auto value = ParseTemperatureWithinSingle(item);
        if (!value) {
            error = "--anchor-temperature: " + which +
                    " must be a number within single precision, found " + Quoted(item);
            return std::nullopt;
        }
        temperatures.push_back(*value);
        if (comma == text.npos) break;
        start = comma + 1;
    }
    // Counted after the items are read, so a bad item is reported before a wrong count.
    if (temperatures.size() != monthsAsked) {
        error = "--anchor-temperature gives " +
                Counted(temperatures.size(), "temperature", "temperatures") + " for " +
                Counted(monthsAsked, "month", "months") + " asked (give one, or one per month)";
        return std::nullopt;
    }
    return temperatures;
}

}  // namespace zorvale
