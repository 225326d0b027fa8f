#pragma once

#include <cmath>

namespace zorvale {

// double -> float rounded to nearest, ties to even, with overflow to an infinity of the value's
// sign. The cast alone is undefined in C++ for values beyond float's range, so the overflow is
// decided here: 2^128 - 2^103 is the midpoint between FLT_MAX and 2^128, and ties go to the
// even neighbour, which is the infinity.
inline float ToSingle(double value) {
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(value) >= kOverflow) return value < 0 ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}

// Nearest whole number, exact halves to the even one, without depending on the rounding mode
// library call: adding and removing 2^52 leaves no fraction bits in between.
inline double RoundHalfEven(double value) {
    constexpr double kTwoTo52 = 4503599627370496.0;
    const double magnitude = std::fabs(value);
    if (!(magnitude < kTwoTo52)) return value;  // already whole (or not finite)
    const double rounded = (magnitude + kTwoTo52) - kTwoTo52;
    return std::copysign(rounded, value);
}

}  // namespace zorvale
