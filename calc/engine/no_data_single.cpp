#include "calc/engine/no_data_single.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "calc/engine/temperature_table.h"

namespace zorvale {
namespace {

// Beyond 2^20 single precision no longer tells one tenth from the next, so a header there is
// no number of tenths anyone wrote by hand.
constexpr double kTenthsInSingle = 1048576.0;

bool WholeTenths(double value) {
    // As the reader makes the elevation of a number of tenths: the nearest double to it.
    return std::fabs(value) < kTenthsInSingle && std::nearbyint(value * 10.0) / 10.0 == value;
}

// Whether a cell the reader takes by its tenths (0 to 6553.5) has `single` for its single: such a
// cell must not be no-data for being written as "987.50" and an elevation for "987.5".
bool SingleOfTableTenths(float single) {
    const double tenths = std::nearbyint(static_cast<double>(single) * 10.0);
    if (!(tenths >= 0.0 && tenths < TemperatureTable::kTenths)) return false;
    return ToSingle(TemperatureTable::Elevation(static_cast<std::uint32_t>(tenths))) == single;
}

}  // namespace

NoDataSingle NoDataSingle::Of(double headerNoData) {
    NoDataSingle rule;
    const float single = ToSingle(headerNoData);
    if (!std::isfinite(single) || WholeTenths(headerNoData) || SingleOfTableTenths(single)) {
        return rule;
    }
    rule.applies = true;
    rule.lowest = single;
    rule.highest = single;
    // The largest single to six digits is 3.40282e+38: a header from half a unit of its sixth
    // digit below it stands for it, the singles in between (which no elevation is) with it.
    constexpr float kLargest = std::numeric_limits<float>::max();
    constexpr double kSixDigitsOfLargest = 3.402815e38;
    if (std::fabs(headerNoData) >= kSixDigitsOfLargest) {
        if (single < 0.0F) {
            rule.lowest = -kLargest;
        } else {
            rule.highest = kLargest;
        }
    }
    return rule;
}

}  // namespace zorvale
