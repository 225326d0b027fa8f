#include "calc/model/lapse_table.h"

#include <algorithm>

#include "calc/model/carried_rate.h"
#include "calc/model/lapse_model.h"

namespace zorvale {

const LapseTable& BuiltInLapseTable() {
    static const LapseTable table = [] {
        LapseTable built;
        for (std::size_t month = 0; month < 12; ++month) {
            const MonthRates& rates = MonthlyLapseTable[month];
            built.months[month] = {{LowerBand.above, LowerBand.atMost, rates[0]},
                                   {UpperBand.above, UpperBand.atMost, rates[1]}};
        }
        return built;
    }();
    return table;
}

const MonthBands* BandsForMonth(const LapseTable& table, float month) {
    for (int row = 1; row <= 12; ++row) {
        if (month == static_cast<float>(row)) return &table.months[row - 1];
    }
    return nullptr;
}

std::size_t BandNumber(const MonthBands& bands, double elevation) {
    // The bands do not overlap and come lowest first, so their upper limits rise too: the only
    // band that can hold the elevation is the first whose upper limit is not below it.
    const auto band =
        std::lower_bound(bands.begin(), bands.end(), elevation,
                         [](const LapseBand& b, double value) { return b.atMost < value; });
    if (band == bands.end() || !band->Holds(elevation)) return 0;
    return static_cast<std::size_t>(band - bands.begin()) + 1;
}

float CellTemperature(double elevation, const RunSettings& settings, const LapseTable& table,
                      float& currentLapse) {
    if (elevation == NoDataElevation) return static_cast<float>(NoDataElevation);
    if (const MonthBands* bands = BandsForMonth(table, settings.Month)) {
        CarryRate(BandRateIn(*bands, elevation), currentLapse);
    }
    return TemperatureAtRate(elevation, settings.AnchorTemperature, settings.AnchorElevation,
                             currentLapse);
}

}  // namespace zorvale
