#include "calc/stations/local_method.h"

#include <algorithm>

#include "calc/numbers/single_precision.h"
#include "calc/stations/local_regression.h"

namespace zorvale {

LocalMethod::LocalMethod(const std::vector<StationPoint>& stations, DistanceKind kind,
                         std::size_t neighbours)
    : plane_(stations, kind),
      nearest_(plane_.stations()),
      neighbours_(std::min(neighbours == 0 ? kDefaultNeighbours : neighbours, stations.size())) {}

void LocalMethod::Predict(const CellBatch& cells, float* values, float* errors) const {
    thread_local std::vector<std::size_t> indices;
    std::uint64_t fellBack = 0;
    for (std::size_t i = 0; i < cells.count; ++i) {
        const auto [x, y] = plane_.ToPlane(cells.x[i], cells.y[i]);
        nearest_.Nearest(x, y, neighbours_, indices);
        const LocalFit fit =
            LocalRegressionAt(plane_.stations(), indices, x, y, cells.elevation[i]);
        // The cells' errors are the same fits again: the values' count them.
        fellBack += errors == nullptr && fit.predictors < 4;
        values[i] = ToSingle(fit.prediction.value);
        if (errors != nullptr) errors[i] = ToSingle(fit.prediction.standardError);
    }
    if (fellBack != 0) fallbacks_.fetch_add(fellBack, std::memory_order_relaxed);
}

// The nearest stations but `held`, in the same order as the method made from the others finds
// them (their indices keep their order with one taken out, and so their ties), feed the same
// fit. A geographic grid's plane is centred on the stations, which one station out moves.
bool LocalMethod::PredictWithout(std::size_t held, const CellBatch& cell, float* value,
                                 float* error) const {
    const std::size_t others = plane_.stations().size() - 1;
    if (!plane_.IsTheGrids() || neighbours_ > others || cell.count != 1) return false;
    thread_local std::vector<std::size_t> indices;
    const auto [x, y] = plane_.ToPlane(cell.x[0], cell.y[0]);
    nearest_.Nearest(x, y, neighbours_, indices, held);
    const LocalFit fit = LocalRegressionAt(plane_.stations(), indices, x, y, cell.elevation[0]);
    *value = ToSingle(fit.prediction.value);
    if (error != nullptr) *error = ToSingle(fit.prediction.standardError);
    return true;
}

std::string LocalMethod::Description() const {
    return "local regression of temperature on elevation and position over the " +
           std::to_string(neighbours_) + " nearest stations, weighted by a truncated Gaussian";
}

}  // namespace zorvale
