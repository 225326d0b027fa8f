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

}  // namespace zorvale
