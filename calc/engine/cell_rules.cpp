#include "calc/engine/cell_rules.h"

#include <algorithm>

#include "calc/engine/temperature_table.h"

namespace zorvale {

namespace {
// Sign, "1.234568E+38", blank, CR LF, and the 16 bytes a table line is copied in, with room.
constexpr std::size_t kLongestLine = 32;
}  // namespace

CellRules::CellRules(const RunSettings& settings, double headerNoData,
                     const std::string& noDataForm, const MonthBands* bands,
                     const BandIntervals& runIntervals, ModelKind model, ElevationUnit inUnit)
    : anchorTemperature(settings.AnchorTemperature),
      anchorElevation(settings.AnchorElevation),
      intervals(&runIntervals),
      noDataValue(headerNoData),
      acceptNaN(std::isnan(headerNoData)),
      feet(inUnit != ElevationUnit::Metre),
      noDataText(noDataForm + "\r\n"),
      lineRoom(std::max(noDataText.size(), kLongestLine)),
      noDataSingle(NoDataSingle::Of(headerNoData)),
      unit(inUnit) {
    lapses.push_back(0.0F);
    if (model == ModelKind::Layered) {
        // Nothing is carried: every cell's temperature is its elevation's alone.
        layered.emplace(bands != nullptr ? *bands : MonthBands{});
        bandOf.assign(runIntervals.count() + 1, 0);
    } else {
        bandOf = runIntervals.BandsOf(bands);
        if (bands != nullptr) {
            for (const LapseBand& band : *bands) lapses.push_back(band.rate);
        }
    }
    // The one whole number of tenths, if any, whose elevation is the header's no-data value.
    if (headerNoData >= 0.0 && headerNoData < TemperatureTable::kTenths / 10.0) {
        const auto tenths = static_cast<std::uint32_t>(std::lround(headerNoData * 10.0));
        if (TemperatureTable::Elevation(tenths) == headerNoData) noDataTenths = tenths;
    }
}

}  // namespace zorvale
