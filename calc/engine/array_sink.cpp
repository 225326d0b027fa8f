#include "calc/engine/array_sink.h"

#include "calc/numbers/wider_vectors.h"

namespace zorvale {
namespace {

// The values as a raster of the run holds them, into `out`: every step of the common case
// taken for every cell, so that the loop runs over many at once (TemperatureAsWritten's own
// first step); true when a value needs TemperatureAsWritten's other steps.
ZORVALE_VECTOR_VERSIONS
bool CommonValuesAsWritten(const float* values, std::size_t count, float noData, float* out) {
    const bool noDataIsNaN = std::isnan(noData);
    unsigned larger = 0;  // a whole number, which the loop gathers many at a time
    for (std::size_t i = 0; i < count; ++i) {
        const float t = values[i];
        const bool isNoData = (t == noData) | (noDataIsNaN & (t != t));
        const float written = t + 0.0F;  // -0 becomes +0
        larger |= static_cast<unsigned>(!isNoData & !(std::fabs(t) < 100000.0F));
        out[i] = isNoData ? noData : written;
    }
    return larger != 0;
}

}  // namespace

bool ArraySink::WriteValuesAt(std::size_t month, std::uint64_t firstCell, float* values,
                              std::size_t count) {
    const std::uint64_t cells = arrays_.rows * arrays_.columns;
    if (firstCell + count > cells) {
        std::lock_guard lock(errorGuard_);
        error_ = "more temperatures than the grid has cells";
        return false;
    }
    float* const out = arrays_.temperatures + month * cells + firstCell;
    if (CommonValuesAsWritten(values, count, noData_, out)) {
        const bool noDataIsNaN = std::isnan(noData_);
        for (std::size_t i = 0; i < count; ++i) {
            const float t = values[i];
            const bool noData = t == noData_ || (noDataIsNaN && std::isnan(t));
            if (!noData && !(std::fabs(t) < 100000.0F)) out[i] = TemperatureAsWritten(t);
        }
    }
    return true;
}

}  // namespace zorvale
