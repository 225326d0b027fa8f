#pragma once

#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// The colours of the pictures: viridis, a ramp whose steps look equally large from end to end and
// that stays in order from dark blue to yellow for the common colour-vision deficiencies and in
// grey. `fraction` runs from 0 (the low end) to 1 (the high end); the 256 colours of the table
// share the range evenly, and a value outside it takes the nearer end.
Rgba RampColour(double fraction);

// Every colour of the ramp, low end first, for a colour bar.
std::vector<Rgba> RampColours();

}  // namespace zorvale
