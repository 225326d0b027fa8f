// Why the loop below gives the model's values bit for bit (see UnroundedTemperature and
// Hundredths in lapse_model.h):
// - The model takes one of two branches on the cell's single against the station's. Below the
//   station, a = anchor - e is exactly -(e - anchor) and is not zero (were it zero, the two
//   singles would be equal); rounding to nearest is symmetric, so the correction below,
//   ToSingle((a / 100) * rate), is exactly the negation of the one above, and x + c is by
//   definition x - (-c). Both branches give the value of the upper branch's steps, which the
//   loop takes for every cell.
// - Every step is one correctly rounded IEEE operation in double (no fusing: -ffp-contract=off),
//   the same in a vector lane as in a scalar register; the conversions to single round to
//   nearest as the scalar conversion does, and ToSingleInLoop decides overflow by selects as
//   ToSingle does by a branch.
// - RoundHalfEven's branch becomes a select: adding and removing 2^52 is exact rounding to a
//   whole number for every magnitude below 2^52, and the value itself is kept from there on.
// tests/core/test_banded_cells.cpp compares the loop with the model cell by cell, over every
// single elevation of the bands' heart and over the whole range of singles.
//
// Why a whole number h of hundredths below 2^24 in magnitude gives ToSingle(h / 100.0) by
// static_cast<float>(h) / 100.0F: h is exact in single, so the single division rounds the exact
// quotient q = h / 100 once; the double division rounds q to double first, and rounding that
// to single gives the same unless q lies within half a double's unit of a midpoint m between two
// singles. m = (2k + 1) 2^(e - 24) for the exponent e of q, with 2k + 1 < 2^25, and
// 100 q - 100 m = h - 25 (2k + 1) 2^(e - 22): a nonzero multiple of 2^(e - 22) when e < 22
// (h is whole, the other term an odd multiple of it), and a nonzero whole number otherwise
// (h below 2^24 is no 25-bit odd number times 4 or more). So q is at least 2^(e - 22) / 100 from
// m, far more than half a double's unit there, 2^(e - 53). The test checks every such h.

#include "calc/model/banded_cells.h"

#include <cmath>

#include "calc/numbers/single_precision.h"
#include "calc/numbers/wider_vectors.h"

namespace zorvale {

ZORVALE_VECTOR_VERSIONS
void BandedHundredths(const double* elevations, const float* rates, std::size_t count,
                      double anchorTemperature, float anchorElevation, double* hundredths) {
    constexpr double kTwoTo52 = 4503599627370496.0;
    const double anchor = anchorElevation;
    for (std::size_t i = 0; i < count; ++i) {
        const double rate = rates[i];
        const float correction = ToSingleInLoop(((elevations[i] - anchor) / 100.0) * rate);
        const float temperature =
            ToSingleInLoop(anchorTemperature - static_cast<double>(correction));
        const double scaled = static_cast<double>(temperature) * 100.0;
        const double magnitude = std::fabs(scaled);
        const double whole = std::copysign((magnitude + kTwoTo52) - kTwoTo52, scaled);
        hundredths[i] = magnitude < kTwoTo52 ? whole : scaled;
    }
}

ZORVALE_VECTOR_VERSIONS
void SinglesOfHundredths(const double* hundredths, std::size_t count, float* singles) {
    constexpr double kExactInSingle = 16777216.0;  // 2^24
    unsigned large = 0;  // a whole number, which the loop gathers many at a time
    for (std::size_t i = 0; i < count; ++i) {
        large |= static_cast<unsigned>(std::fabs(hundredths[i]) >= kExactInSingle);
    }
    if (large == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            singles[i] = static_cast<float>(hundredths[i]) / 100.0F;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) singles[i] = ToSingleInLoop(hundredths[i] / 100.0);
}

}  // namespace zorvale
