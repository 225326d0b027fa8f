/*
 * Computes one cell with the built-in table; calls must follow reading order and share one
 * currentLapse, which band cells update.
 */
#include "calc/model/lapse_model.h"

#include "calc/model/carried_rate.h"

namespace zorvale {

std::optional<MonthRates> RatesForMonth(float month) {
    for (int row = 1; row <= 12; ++row) {
        // Exact equality: 2.5 or NaN matches no row, and currentLapse then stays as it was.
        if (month == static_cast<float>(row)) return MonthlyLapseTable[row - 1];
    }
    return std::nullopt;
}

float CellTemperature(double elevation, const RunSettings& settings, float& currentLapse) {
    if (const auto rates = RatesForMonth(settings.Month)) {
        CarryRate(BandRate(*rates, elevation), currentLapse);
    }
    if (elevation == NoDataElevation) return static_cast<float>(NoDataElevation);
    return TemperatureAtRate(elevation, settings.AnchorTemperature, settings.AnchorElevation,
                             currentLapse);
}

}  // namespace zorvale
