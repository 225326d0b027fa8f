#pragma once

#include <string>

namespace zorvale {

// The text form in which the grid files write numbers: a sign position (blank or '-'), the
// magnitude with the digits of C's %.7g (single) or %.15g (double) but no '0' before the point of
// a magnitude below 1, exponent form as "1.234568E+07", a period whatever the locale, and one
// trailing blank. Negative zero is written " 0 "; infinities " inf " and "-inf ".
void AppendNumberDisplayForm(std::string& out, float value);
void AppendNumberDisplayForm(std::string& out, double value);

std::string NumberDisplayForm(float value);
std::string NumberDisplayForm(double value);

// A whole number (ncols, nrows): its digits with the sign position and trailing blank.
std::string NumberDisplayForm(long long value);

}  // namespace zorvale
