#pragma once

#include <cstddef>

namespace zorvale {

// The banded model of one station over many cells at once. Each cell's temperature in
// hundredths is Hundredths(UnroundedTemperature(elevations[i], anchorTemperature,
// anchorElevation, rates[i])) to the bit, as the same correctly rounded steps are taken lane by
// lane (see banded_cells.cpp); the loop has no branch, so that it runs over many cells at once.
// Elevations are in metres, neither NaN nor infinite.
void BandedHundredths(const double* elevations, const float* rates, std::size_t count,
                      double anchorTemperature, float anchorElevation, double* hundredths);

// The singles of `count` temperatures in whole hundredths (as Hundredths gives them), each
// ToSingle(hundredths / 100.0) to the bit, the second of the model's roundings: for a batch of
// magnitudes below 2^24 by a division in single precision, which gives the same single (see
// banded_cells.cpp), else in double. NaN gives NaN.
void SinglesOfHundredths(const double* hundredths, std::size_t count, float* singles);

}  // namespace zorvale
