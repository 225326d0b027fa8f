/*
 * Fits a month's temperatures to a straight line on elevation and words the reasons for turning a
 * fit down. The functions share no state: a fit from FitLapseRate goes on to UntrustedFit for
 * judgement and to FittedLapseTable for use, while UnfittableMonth words the case where there is
 * no fit. An empty string from UntrustedFit means no objection.
 */
#include "calc/stations/fitted_rates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

// Takes the means in a first pass and sums products of deviations in a second, which loses less
// precision than raw squares when the elevations are high but close together.
std::optional<FittedRate> FitLapseRate(const std::vector<StationPoint>& stations,
                                       std::size_t fewest) {
    const std::size_t count = stations.size();
    // The test against 2 holds even when the caller passes a `fewest` of 0 or 1, so n is never
    // zero below.
    if (count < fewest || count < 2) return std::nullopt;
    double sumElevation = 0.0;
    double sumTemperature = 0.0;
    for (const StationPoint& station : stations) {
        sumElevation += static_cast<double>(station.elevation);
        sumTemperature += station.temperature;
    }
    const double n = static_cast<double>(count);
    const double meanElevation = sumElevation / n;
    const double meanTemperature = sumTemperature / n;
    double spreadElevation = 0.0;  // sum of (e - mean e)^2
    double together = 0.0;         // sum of (e - mean e)(t - mean t)
    double spreadTemperature = 0.0;
    for (const StationPoint& station : stations) {
        const double e = static_cast<double>(station.elevation) - meanElevation;
        const double t = station.temperature - meanTemperature;
        spreadElevation += e * e;
        together += e * t;
        spreadTemperature += t * t;
    }
    // Written as a negation so that a NaN spread is refused along with zero.
    if (!(spreadElevation > 0.0)) return std::nullopt;
    const double slope = together / spreadElevation;
    FittedRate fitted;
    // Stations at 0 m with 15 degrees and 1000 m with 8.5 give a slope of -0.0065 and so a rate of
    // 0.65: cooling upwards is positive.
    fitted.rate = ToSingle(-100.0 * slope);
    // Equal temperatures would make the quotient 0 / 0; rSquared then keeps its default of 1.
    if (spreadTemperature > 0.0) {
        double residual = 0.0;
        for (const StationPoint& station : stations) {
            const double predicted =
                meanTemperature + slope * (static_cast<double>(station.elevation) - meanElevation);
            const double off = station.temperature - predicted;
            residual += off * off;
        }
        fitted.rSquared = 1.0 - residual / spreadTemperature;
    }
    return fitted;
}

LapseTable FittedLapseTable(const std::vector<std::pair<int, FittedRate>>& rates) {
    LapseTable table;
    for (const auto& [month, fitted] : rates) {
        // Months count from 1, so month 1 fills index 0, and a month of 0 would wrap to a huge
        // index. A month listed twice keeps its later rate.
        table.months[static_cast<std::size_t>(month - 1)] = {
            LapseBand{kFittedBandAbove, kFittedBandAtMost, fitted.rate}};
    }
    return table;
}

std::string UntrustedFit(std::string_view fileName, int month,
                         const std::vector<StationPoint>& stations, const FittedRate& fitted,
                         bool fahrenheit) {
    const std::string about = std::string(fileName) + ": " + std::string(MonthName(month)) + ": ";
    // Its closing bracket ends the one that each message opens before it.
    constexpr const char* kAnyway = "--accept-any-rate takes it all the same)";
    const auto [lowest, highest] = std::minmax_element(
        stations.begin(), stations.end(),
        [](const StationPoint& a, const StationPoint& b) { return a.elevation < b.elevation; });
    // With no stations both iterators are the end and must not be read.
    const double span = stations.empty() ? 0.0
                                         : static_cast<double>(highest->elevation) -
                                               static_cast<double>(lowest->elevation);
    char text[96];
    if (span < kLeastFittedSpan) {
        std::snprintf(text, sizeof text,
                      "only %.3g m, too little to fit a lapse rate (at least %g m", span,
                      kLeastFittedSpan);
        return about + "the stations' elevations span " + text + "; " + kAnyway;
    }
    // A rate is a difference of temperatures, so it scales by 1.8 without the offset of 32: the
    // limit of 3 becomes 5.4.
    const double steepest = fahrenheit ? kSteepestFittedRate * 1.8 : kSteepestFittedRate;
    const double rate = static_cast<double>(fitted.rate);
    // A rate exactly at the limit passes; a NaN fails the comparison and is reported.
    if (!(std::fabs(rate) <= steepest)) {
        std::snprintf(text, sizeof text, "%.4g per 100 m lies outside the plausible -%g to %g",
                      rate, steepest, steepest);
        return about + "the fitted lapse rate " + text +
               (fahrenheit ? " degrees F" : " degrees C") +
               " per 100 m; a station's elevation or temperature may be wrong (" + kAnyway;
    }
    return {};
}

std::string UnfittableMonth(std::string_view fileName, int month, std::size_t count) {
    const std::string name(MonthName(month));
    // The wording rests on the count alone, so from three stations up the caller must already know
    // that the fit failed for want of differing elevations.
    if (count < 3) {
        return std::string(fileName) + ": " + name + " has a temperature at " +
               std::to_string(count) + (count == 1 ? " station" : " stations") +
               "; fitting a lapse rate needs at least three";
    }
    return std::string(fileName) + ": every station with a temperature for " + name +
           " stands at one elevation; no lapse rate can be fitted from them";
}

}  // namespace zorvale
