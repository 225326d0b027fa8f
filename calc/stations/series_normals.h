#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/temperature_unit.h"

namespace zorvale {

// The years whose months make the normals of a series (--normals FIRST-LAST), and the fewest of
// them a station's month must have a value in (--min-years; by default 80 % of the years, the
// usual rule for normals, rounded up).
struct NormalsPeriod {
    int first = 0;
    int last = 0;
    int fewestYears = 0;

    int Years() const { return last - first + 1; }
    friend bool operator==(const NormalsPeriod&, const NormalsPeriod&) = default;
};

// How a table of station data is read besides its layout: the code that marks a missing value
// (--missing, besides an empty field, NA and N/A), the normals to average a series of years
// into, and the temperatures' unit (no temperature lies below absolute zero).
struct TableRules {
    std::optional<double> missing;
    std::optional<NormalsPeriod> normals;
    TemperatureUnit unit = TemperatureUnit::Celsius;
};

// How many station-months had their normal and how many were dropped for too few years.
struct NormalsCount {
    NormalsPeriod period;
    std::size_t kept = 0;
    std::size_t dropped = 0;
    friend bool operator==(const NormalsCount&, const NormalsCount&) = default;
};

// --normals "1991-2020" (two years from 1 to 9999, the first not after the last) with
// --min-years `fewest` (empty: 80 % of the years, rounded up; else 1 to the period's years). On
// a mistake returns none and sets `error` to the option's line.
std::optional<NormalsPeriod> ParseNormalsPeriod(std::string_view text, std::string_view fewest,
                                                std::string& error);

// One year's value of a station's month.
struct YearValue {
    int year = 0;
    double value = 0.0;
};

// The normal of one station's month: the mean of the values of the period's years, summed in
// double in the order of the years and divided by their count; none when fewer than the
// period's fewest years have a value. Each year is given at most once.
std::optional<double> NormalOf(std::vector<YearValue> values, const NormalsPeriod& period);

// The line a summary gives the count: "normals 1991-2020 of FILE: 58 station-months kept, 2
// dropped (a value in fewer than 24 of the 30 years)".
std::string NormalsLine(const NormalsCount& count, std::string_view fileName);

}  // namespace zorvale
