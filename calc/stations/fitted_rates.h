#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/stations/inverse_distance.h"

namespace zorvale {

// A month's lapse rate fitted from its stations: the least-squares line of temperature on
// elevation, every sum in double in the stations' order; the rate, in degrees per 100 units of
// elevation, is -100 x the slope rounded to single. rSquared is 1 - (residual sum of squares /
// total sum of squares), 1 when every station has the same temperature.
struct FittedRate {
    float rate = 0.0F;
    double rSquared = 1.0;
};

// The fit of these stations; none when fewer than `fewest` stations are given or all stand at
// one elevation.
std::optional<FittedRate> FitLapseRate(const std::vector<StationPoint>& stations,
                                       std::size_t fewest = 3);

// The band of a fitted rate: one band over every elevation a grid can hold on the Earth, in
// metres or feet, so that every cell takes the month's rate and none carries one.
inline constexpr double kFittedBandAbove = -100000.0;
inline constexpr double kFittedBandAtMost = 100000.0;

// The table of the fitted rates: one band in each month that has a rate.
LapseTable FittedLapseTable(const std::vector<std::pair<int, FittedRate>>& rates);

// A fit that cannot be trusted is refused unless asked for (--accept-any-rate): its stations'
// elevations span less than kLeastFittedSpan metres, where a tenth of a degree in one station's
// temperature moves the rate by more than 0.2 degrees per 100 m; or its rate is steeper either
// way than kSteepestFittedRate degrees Celsius per 100 m, three times the dry adiabatic lapse
// rate (0.98), beyond the strongest mean inversions of winter valleys (about 2): a rate only
// a mistake in the file gives. The elevations are taken as metres.
inline constexpr double kLeastFittedSpan = 50.0;
inline constexpr double kSteepestFittedRate = 3.0;

// Why the fit of a month's stations cannot be trusted, as one line naming the file and the
// month; empty when it can. `fahrenheit`: the temperatures are in degrees Fahrenheit, and so
// the rate.
std::string UntrustedFit(std::string_view fileName, int month,
                         const std::vector<StationPoint>& stations, const FittedRate& fitted,
                         bool fahrenheit);

// Why a month's rate cannot be fitted from `count` stations (fewer than three, or all at one
// elevation), as one line naming the file and the month.
std::string UnfittableMonth(std::string_view fileName, int month, std::size_t count);

}  // namespace zorvale
