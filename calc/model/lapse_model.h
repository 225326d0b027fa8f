#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "calc/model/run_settings.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

// Monthly lapse rates in degrees per 100 units of elevation: row = month 1..12,
// column 0 = lower band (1000, 1500], column 1 = upper band (1500, 4500].
inline constexpr std::array<std::array<float, 2>, 12> MonthlyLapseTable{{
    {0.19F, 0.62F},
    {0.56F, 0.72F},
    {1.53F, 0.86F},
    {1.49F, 0.94F},
    {2.08F, 0.93F},
    {1.90F, 0.90F},
    {1.54F, 0.86F},
    {1.51F, 0.83F},
    {0.84F, 0.80F},
    {0.46F, 0.71F},
    {0.09F, 0.63F},
    {0.45F, 0.58F},
}};

struct ElevationBand {
    double above;   // exclusive lower limit
    double atMost;  // inclusive upper limit
};
inline constexpr ElevationBand LowerBand{1000.0, 1500.0};
inline constexpr ElevationBand UpperBand{1500.0, 4500.0};

inline constexpr double NoDataElevation = -9999.0;

// The table row for a month, or none when the month is not exactly one of 1..12.
using MonthRates = std::array<float, 2>;
std::optional<MonthRates> RatesForMonth(float month);

// The band of an elevation: 1 for the lower, 2 for the upper, 0 for neither.
inline std::uint8_t BandOf(double elevation) {
    if (elevation > LowerBand.above && elevation <= LowerBand.atMost) return 1;
    if (elevation > UpperBand.above && elevation <= UpperBand.atMost) return 2;
    return 0;
}

// The rate a cell of this elevation sets, or none when it lies in neither band.
inline std::optional<float> BandRate(const MonthRates& rates, double elevation) {
    const std::uint8_t band = BandOf(elevation);
    if (band == 0) return std::nullopt;
    return rates[band - 1];
}

// Temperature of a cell with a known elevation at the lapse rate in force for it, before
// rounding: every step in double precision, rounded to single only where the model stores a
// single (the correction and the result), with no step fused or reordered. Overflow gives an
// infinity, never a trap.
inline float UnroundedTemperature(double elevation, double anchorTemperature, float anchorElevation,
                                  float lapse) {
    const double anchor = anchorElevation;
    const double rate = lapse;
    // The branch is chosen on the cell's elevation in single precision, as the station's is.
    if (ToSingle(elevation) < anchorElevation) {
        const float correction = ToSingle(((anchor - elevation) / 100.0) * rate);
        return ToSingle(static_cast<double>(correction) + anchorTemperature);
    }
    const float correction = ToSingle(((elevation - anchor) / 100.0) * rate);
    return ToSingle(anchorTemperature - static_cast<double>(correction));
}

// The number of hundredths nearest to a temperature, exact halves to the even number: the
// rounding to two decimals, before the conversion back to single. Widening to double and
// multiplying by 100 is exact for every float. Infinities stay infinite.
inline double Hundredths(float value) {
    return RoundHalfEven(static_cast<double>(value) * 100.0);
}

// Rounds to the nearest multiple of 0.01, exact halves to the even multiple; infinities stay.
inline float RoundToHundredths(float value) {
    return ToSingle(Hundredths(value) / 100.0);
}

// The cell's temperature, rounded to two decimals.
inline float TemperatureAtRate(double elevation, double anchorTemperature, float anchorElevation,
                               float lapse) {
    return RoundToHundredths(
        UnroundedTemperature(elevation, anchorTemperature, anchorElevation, lapse));
}

// One cell of the model: chooses the rate (which may update currentLapse, carried from cell to
// cell in reading order), then computes the temperature. -9999 returns -9999.
float CellTemperature(double elevation, const RunSettings& settings, float& currentLapse);

}  // namespace zorvale
