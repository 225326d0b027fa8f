#pragma once

#include "calc/model/lapse_table.h"

namespace zorvale::test_support {

// The layered model done the slow and literal way, for the model to be held to: every band
// limit between station and cell is a cut, and each piece's rate is found by asking every band
// of the month, with the three rules for a piece that no band holds.
float ReferenceLayeredTemperature(double elevation, double anchorTemperature, float anchorElevation,
                                  const MonthBands& bands);

}  // namespace zorvale::test_support
