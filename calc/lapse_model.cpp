#include "lapse_model.h"

#include <cmath>

#include "single_precision.h"

namespace zorvale {

std::optional<MonthRates> RatesForMonth(float month) {
    for (int row = 1; row <= 12; ++row) {
        if (month == static_cast<float>(row)) return MonthlyLapseTable[row - 1];
    }
    return std::nullopt;
}

float RoundToHundredths(float value) {
    if (!std::isfinite(value)) return value;
    // Widening to double and multiplying by 100 is exact for every float, so the only roundings
    // are the intended one to a whole number of hundredths and the final one to float.
    const double hundredths = RoundHalfEven(static_cast<double>(value) * 100.0);
    return ToSingle(hundredths / 100.0);
}

float TemperatureAtRate(double elevation, double anchorTemperature, float anchorElevation,
                        float lapse) {
    const double anchor = anchorElevation;
    const double rate = lapse;
    float result;
    // The branch is chosen on the cell's elevation in single precision, as the station's is.
    if (ToSingle(elevation) < anchorElevation) {
        const float correction = ToSingle(((anchor - elevation) / 100.0) * rate);
        result = ToSingle(static_cast<double>(correction) + anchorTemperature);
    } else {
        const float correction = ToSingle(((elevation - anchor) / 100.0) * rate);
        result = ToSingle(anchorTemperature - static_cast<double>(correction));
    }
    return RoundToHundredths(result);
}

float CellTemperature(double elevation, const RunSettings& settings, float& currentLapse) {
    if (const auto rates = RatesForMonth(settings.Month)) {
        if (const auto rate = BandRate(*rates, elevation)) currentLapse = *rate;
    }
    if (elevation == NoDataElevation) return static_cast<float>(NoDataElevation);
    return TemperatureAtRate(elevation, settings.AnchorTemperature, settings.AnchorElevation,
                             currentLapse);
}

}  // namespace zorvale
