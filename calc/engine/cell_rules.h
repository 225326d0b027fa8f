#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "calc/model/lapse_model.h"

namespace zorvale {

namespace band_tenths {
constexpr bool IsWhole(double value) {
    return value == static_cast<double>(static_cast<long long>(value));
}
static_assert(IsWhole(LowerBand.above) && IsWhole(LowerBand.atMost) && IsWhole(UpperBand.above) &&
              IsWhole(UpperBand.atMost));
constexpr std::uint32_t Of(double wholeLimit) {
    return static_cast<std::uint32_t>(wholeLimit * 10);
}
}  // namespace band_tenths

// What every cell of one pass is turned into a line by: the settings, the month's rates and the
// no-data rule. The lapse rate in force is one of three values, kept as an index into `lapses`:
// 0 before any band cell, then the band (1 lower, 2 upper) of the last band cell.
struct CellRules {
    double anchorTemperature = 0.0;
    float anchorElevation = 0.0F;
    std::optional<MonthRates> rates;
    std::array<float, 3> lapses{};
    double noDataValue = NoDataElevation;
    bool acceptNaN = false;    // NaN cells are no-data when the header's no-data value is NaN
    std::string noDataText;    // a no-data cell's line, CR LF included
    std::size_t lineRoom = 0;  // the most one cell's line can take

    // Elevations are often read as whole tenths ("1234.5", "1234"): the no-data value in tenths,
    // or kNoTenths when it is none of them.
    static constexpr std::uint32_t kNoTenths = UINT32_MAX;
    std::uint32_t noDataTenths = kNoTenths;

    CellRules(const RunSettings& settings, double headerNoData, const std::string& noDataForm);

    bool IsNoData(double elevation) const {
        // NaN reaches here only when the header's no-data value is NaN.
        return elevation == NoDataElevation || elevation == noDataValue ||
               (acceptNaN && std::isnan(elevation));
    }

    // The band of an elevation of whole tenths. The band limits are whole numbers, so such an
    // elevation lies in a band exactly when its tenths lie within ten times the limits.
    static std::uint8_t BandOfTenths(std::uint32_t tenths) {
        if (tenths > kLowerAbove && tenths <= kLowerAtMost) return 1;
        if (tenths > kUpperAbove && tenths <= kUpperAtMost) return 2;
        return 0;
    }

    // The temperature of an elevation at a lapse index, rounded to hundredths and given in them.
    double Hundredths(double elevation, std::uint8_t lapse) const {
        return zorvale::Hundredths(
            UnroundedTemperature(elevation, anchorTemperature, anchorElevation, lapses[lapse]));
    }

  private:
    static constexpr std::uint32_t kLowerAbove = band_tenths::Of(LowerBand.above);
    static constexpr std::uint32_t kLowerAtMost = band_tenths::Of(LowerBand.atMost);
    static constexpr std::uint32_t kUpperAbove = band_tenths::Of(UpperBand.above);
    static constexpr std::uint32_t kUpperAtMost = band_tenths::Of(UpperBand.atMost);
};

}  // namespace zorvale
