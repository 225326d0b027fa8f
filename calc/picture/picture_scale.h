#pragma once

#include <string>

#include "calc/picture/picture.h"

namespace zorvale {

// A step between round values: 1, 2 or 5 times a power of ten.
struct RoundStep {
    double size;
    int decimals;  // what a multiple of it needs after the point
};

// The smallest round step that is at least `range` / `wanted`.
RoundStep RoundStepOf(double range, double wanted);

// `value` with `decimals` digits after the point, and no minus sign on a zero.
std::string FixedText(double value, int decimals);

// The scale from the lowest and highest temperature of every map: the ramp runs from the one to
// the other, with ticks at round values (whole multiples of 1, 2 or 5 times a power of ten,
// two to six of them). One value gets one tick, written as that value; no data gets no ticks.
PictureScale ScaleOf(bool hasData, float lowest, float highest);

// Where `temperature` lies on the scale, from 0 (lowest) to 1 (highest); the middle of the ramp
// when every cell holds the same value.
double ScaleFraction(const PictureScale& scale, double temperature);

}  // namespace zorvale
