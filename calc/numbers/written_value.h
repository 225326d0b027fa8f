#pragma once

#include <cmath>
#include <string>

#include "calc/numbers/number_form.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

// The single-precision value that the display form of a model temperature (rounded to
// hundredths) reads back as, so that a raster cell holds what the text grid of the same run
// says. Below 100000 in magnitude the seven digits of the display form hold every hundredth
// and read back as the same float; only negative zero, written " 0 ", changes. Larger values
// lose digits and take the text route.
inline float TemperatureAsWritten(float value) {
    if (std::fabs(value) < 100000.0F) return value + 0.0F;  // -0 becomes +0
    if (!std::isfinite(value)) return value;
    const std::string text = NumberDisplayForm(value);
    // The sign position is a blank or '-', and one blank ends the text.
    std::string_view number(text);
    number.remove_suffix(1);
    if (number.front() == ' ') number.remove_prefix(1);
    double read = 0.0;
    ParseNumber(number, read);
    return ToSingle(read);
}

}  // namespace zorvale
