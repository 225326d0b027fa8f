#include "calc/stations/fitted_rates.h"

#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

std::optional<FittedRate> FitLapseRate(const std::vector<StationPoint>& stations,
                                       std::size_t fewest) {
    const std::size_t count = stations.size();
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
    if (!(spreadElevation > 0.0)) return std::nullopt;
    const double slope = together / spreadElevation;
    FittedRate fitted;
    fitted.rate = ToSingle(-100.0 * slope);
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
        table.months[static_cast<std::size_t>(month - 1)] = {
            LapseBand{kFittedBandAbove, kFittedBandAtMost, fitted.rate}};
    }
    return table;
}

std::string UnfittableMonth(std::string_view fileName, int month, std::size_t count) {
    const std::string name(MonthName(month));
    if (count < 3) {
        return std::string(fileName) + ": " + name + " has a temperature at " +
               std::to_string(count) + (count == 1 ? " station" : " stations") +
               "; fitting a lapse rate needs at least three";
    }
    return std::string(fileName) + ": every station with a temperature for " + name +
           " stands at one elevation; no lapse rate can be fitted from them";
}

}  // namespace zorvale
