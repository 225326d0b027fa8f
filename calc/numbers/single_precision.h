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

// The same as ToSingle, written so that a loop over many values can convert them side by side:
// every step a select between doubles. A value beyond the largest float is first held to it,
// which rounds as the value would (to the largest float), and from the midpoint 2^128 - 2^103
// on the select gives the infinity. NaN passes through.
inline float ToSingleInLoop(double value) {
    constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    constexpr double kLargest = 340282346638528859811704183484516925440.0;   // FLT_MAX
    const double held = value > kLargest ? kLargest : (value < -kLargest ? -kLargest : value);
    const double rounded = static_cast<double>(static_cast<float>(held));
    const double infinite = value < 0.0 ? -HUGE_VAL : HUGE_VAL;
    return static_cast<float>(std::fabs(value) >= kOverflow ? infinite : rounded);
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
