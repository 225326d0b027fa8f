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

void CellRules::NetworkHundredths(const double* elevations, const std::uint8_t* lapseIndices,
                                  const std::uint64_t* cells, std::size_t count,
                                  double* hundredths) const {
    constexpr std::size_t kBatch = InverseDistance::kBatch;
    double x[kBatch];
    double y[kBatch];
    double rate[kBatch];
    float out[kBatch];
    for (std::size_t i = 0; i < count; ++i) {
        const CellCentre centre = places->Centre(cells[i]);
        x[i] = centre.x;
        y[i] = centre.y;
        rate[i] = lapses[lapseIndices[i]];
    }
    const std::vector<StationPoint>& stations = network->stations();
    if (layered) {
        network->CombineCells(
            x, y, count,
            [&](std::size_t s, std::size_t i) {
                return UnroundedLayeredTemperature(elevations[i], stations[s].temperature,
                                                   stations[s].elevation, *layered);
            },
            out);
    } else {
        // The banded model's two branches give the same value for every input (the correction
        // below the station is the negation of the one above it, rounded alike), so each
        // station's value is taken by the upper branch's steps, which the loop over the cells
        // can run on many at once.
        network->CombineCells(
            x, y, count,
            [&](std::size_t s, std::size_t i) {
                const double anchor = stations[s].elevation;
                const float correction =
                    ToSingleInLoop(((elevations[i] - anchor) / 100.0) * rate[i]);
                return ToSingleInLoop(stations[s].temperature - static_cast<double>(correction));
            },
            out);
    }
    for (std::size_t i = 0; i < count; ++i) hundredths[i] = zorvale::Hundredths(out[i]);
}

}  // namespace zorvale
