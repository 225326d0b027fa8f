#include "calc/engine/value_pass.h"

#include <cmath>

#include "calc/model/lapse_model.h"

namespace zorvale {
namespace {

PassOutcome Failed(PassStatus status, std::string message) {
    PassOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

bool Cancelled(const PassOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

}  // namespace

float OutputNoData(double sourceNoData) {
    if (std::isnan(sourceNoData)) return static_cast<float>(sourceNoData);
    const float single = static_cast<float>(sourceNoData);
    if (std::fabs(sourceNoData) <= 3.4028234663852886e38 &&
        static_cast<double>(single) == sourceNoData) {
        return single;
    }
    return static_cast<float>(NoDataElevation);
}

PassOutcome ValuePass(CellSource& source, CellSink& sink, const RunSettings& settings,
                      const PassOptions& options) {
    const double noData = source.noDataValue();
    const bool noDataIsNaN = std::isnan(noData);
    const float noDataOut = OutputNoData(noData);
    const std::uint64_t totalCells = source.columns() * source.rows();
    PassOutcome outcome;
    PassSummary& s = outcome.summary;
    float currentLapse = 0.0F;
    std::vector<double> elevations;
    std::vector<float> temperatures;
    while (s.cells < totalCells) {
        if (Cancelled(options))
            return Failed(PassStatus::Cancelled, "Cancelled: nothing was written.");
        if (!source.Next(elevations)) break;
        temperatures.resize(elevations.size());
        for (std::size_t i = 0; i < elevations.size(); ++i) {
            const double elevation = elevations[i];
            if (elevation == NoDataElevation || elevation == noData ||
                (noDataIsNaN && std::isnan(elevation))) {
                temperatures[i] = noDataOut;
                ++s.noDataCells;
                ++s.cells;
                continue;
            }
            const float temperature = CellTemperature(elevation, settings, currentLapse);
            const bool first = s.cells == s.noDataCells;
            if (first || temperature < s.lowest) s.lowest = temperature;
            if (first || temperature > s.highest) s.highest = temperature;
            ++s.cells;
            temperatures[i] = temperature;
        }
        if (!sink.Write(temperatures.data(), temperatures.size())) {
            return Failed(PassStatus::OutputError, sink.error());
        }
        if (options.progress) options.progress(source.done(), source.total());
    }
    if (!source.error().empty()) return Failed(PassStatus::InputError, source.error());
    if (s.cells != totalCells) {
        return Failed(PassStatus::InputError, "the elevation grid ended before its last cell");
    }
    // The last report comes before the output replaces anything, so that a cancel prompted by
    // it still leaves the old file in place.
    if (options.progress) options.progress(source.total(), source.total());
    if (Cancelled(options)) return Failed(PassStatus::Cancelled, "Cancelled: nothing was written.");
    if (!sink.Commit()) return Failed(PassStatus::OutputError, sink.error());
    return outcome;
}

}  // namespace zorvale
