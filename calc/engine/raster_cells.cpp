/*
 * Picks the no-data value for temperature rasters and finds, then explains, cells whose values
 * cannot be elevations; the functions share no state.
 */
#include "calc/engine/raster_cells.h"

#include <cmath>

#include "calc/model/lapse_model.h"

namespace zorvale {

float OutputNoData(double sourceNoData) {
    if (std::isnan(sourceNoData)) return static_cast<float>(sourceNoData);
    const float single = static_cast<float>(sourceNoData);
    // Infinity fails the range test and so falls back, as does 0.1, which changes when rounded to
    // single precision; -32768 survives the round trip and is kept.
    if (std::fabs(sourceNoData) <= 3.4028234663852886e38 &&
        static_cast<double>(single) == sourceNoData) {
        return single;
    }
    return static_cast<float>(NoDataElevation);
}

std::size_t FirstNonElevation(const double* cells, std::size_t count, double noData) {
    const bool noDataIsNaN = std::isnan(noData);
    for (std::size_t i = 0; i < count; ++i) {
        const double cell = cells[i];
        // A finite no-data value passes here as an ordinary number, so a result of `count` doesn't
        // mean every cell holds data.
        if (!std::isfinite(cell) && !(noDataIsNaN && std::isnan(cell))) return i;
    }
    return count;
}

std::string NonElevationReason(double cell) {
    return std::isnan(cell) ? "NaN is not an elevation, and the band's no-data value is not NaN"
                            : "an infinite value is not an elevation";
}

}  // namespace zorvale
