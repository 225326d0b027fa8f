// The temperatures of a batch of cells for several stations, by the month's interpolation.

#include <optional>

#include "calc/engine/cell_rules.h"

namespace zorvale {

// `count` may be at most kBatch, the fixed size of the working arrays; ForEachRun keeps to this by
// flushing as soon as a batch is full.
void CellRules::NetworkHundredths(const double* elevations, const std::uint8_t* lapseIndices,
                                  const std::uint64_t* cells, std::size_t count, double* hundredths,
                                  bool swept) const {
    constexpr std::size_t kBatch = Interpolation::kBatch;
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
    if (swept && !errors && reach != nullptr) {
        std::uint64_t outside = 0;
        std::uint64_t far = 0;
        std::optional<ConvexHull::Row> row;
        for (std::size_t i = 0; i < count; ++i) {
            // Cells come in reading order, so neighbours mostly share a y: the hull's row is built
            // anew only when y changes, and `Contains` then needs just x.
            if (!row || row->y() != y[i]) row.emplace(reach->hull(), y[i]);
            if (row->Contains(x[i])) continue;
            ++outside;
            far += reach->Far(x[i], y[i]);
        }
        // Added once per batch rather than per cell; relaxed order is enough for a plain sum that
        // guards no other data.
        if (outside != 0) outsideHull->fetch_add(outside, std::memory_order_relaxed);
        if (far != 0) farCells->fetch_add(far, std::memory_order_relaxed);
    }
    const CellBatch batch{x, y, elevations, rate, layered ? &*layered : nullptr, count};
    if (errors) {
        // With `errors` set, the second output of Predict becomes the result and the first is
        // dropped.
        float values[kBatch];
        network->Predict(batch, values, out);
    } else {
        network->Predict(batch, out, nullptr);
    }
    for (std::size_t i = 0; i < count; ++i) hundredths[i] = zorvale::Hundredths(out[i]);
}

}  // namespace zorvale
