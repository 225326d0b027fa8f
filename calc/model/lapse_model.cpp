/*
 * Chooses the lapse rate of a cell from its month and elevation band and hands it to
 * TemperatureAtRate.
 */
#include "calc/model/lapse_model.h"

namespace zorvale {

std::optional<MonthRates> RatesForMonth(float month) {
    for (int row = 1; row <= 12; ++row) {
        if (month == static_cast<float>(row)) return MonthlyLapseTable[row - 1];
    }
    return std::nullopt;
}

float CellTemperature(double elevation, const RunSettings& settings, float& currentLapse) {
    if (const auto rates = RatesForMonth(settings.Month)) {
        // An elevation of 900 or -9999 lies in neither band, so the rate set by an earlier cell
        // stays in force.
        if (const auto rate = BandRate(*rates, elevation)) currentLapse = *rate;
    }
    if (elevation == NoDataElevation) return static_cast<float>(NoDataElevation);
    return TemperatureAtRate(elevation, settings.AnchorTemperature, settings.AnchorElevation,
                             currentLapse);
}

}  // namespace zorvale
