#include "calc/engine/raster_cells.h"

#include <cmath>

#include "calc/model/lapse_model.h"

namespace zorvale {

float OutputNoData(double sourceNoData) {
    if (std::isnan(sourceNoData)) return static_cast<float>(sourceNoData);
    const float single = static_cast<float>(sourceNoData);
    if (std::fabs(sourceNoData) <= 3.4028234663852886e38 &&
        static_cast<double>(single) == sourceNoData) {
        return single;
    }
    return static_cast<float>(NoDataElevation);
}

}  // namespace zorvale
