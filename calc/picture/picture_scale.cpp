#include "calc/picture/picture_scale.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zorvale {
namespace {

// The most ticks the colour bar shows; a step at least a sixth of the range leaves two or more.
constexpr double kTicksWanted = 6.0;

std::string Shortest(float value) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), end.ptr};
}

}  // namespace

RoundStep RoundStepOf(double range, double wanted) {
    const double rough = range / wanted;
    int exponent = static_cast<int>(std::floor(std::log10(rough)));
    double power = std::pow(10.0, exponent);
    for (;;) {
        for (double mantissa : {1.0, 2.0, 5.0}) {
            if (mantissa * power >= rough) return {mantissa * power, exponent < 0 ? -exponent : 0};
        }
        ++exponent;
        power = std::pow(10.0, exponent);
    }
}

std::string FixedText(double value, int decimals) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed, decimals);
    std::string written(text.data(), end.ptr);
    // A tick a hair below zero is still zero.
    if (written.find_first_not_of("-0.") == std::string::npos && written.front() == '-') {
        written.erase(0, 1);
    }
    return written;
}

PictureScale ScaleOf(bool hasData, float lowest, float highest) {
    PictureScale scale;
    if (!hasData) return scale;
    scale.hasData = true;
    scale.lowest = lowest;
    scale.highest = highest;
    if (!(lowest < highest)) {
        scale.ticks = {scale.lowest};
        scale.tickLabels = {Shortest(lowest)};
        return scale;
    }
    const RoundStep step = RoundStepOf(scale.highest - scale.lowest, kTicksWanted);
    // Whole multiples of the step, so that no tick carries the rounding of the one before it.
    const double tolerance = 1e-9;
    const double first = std::ceil(scale.lowest / step.size - tolerance);
    const double last = std::floor(scale.highest / step.size + tolerance);
    for (double k = first; k <= last; ++k) {
        scale.ticks.push_back(k * step.size);
        scale.tickLabels.push_back(FixedText(k * step.size, step.decimals));
    }
    return scale;
}

double ScaleFraction(const PictureScale& scale, double temperature) {
    if (!(scale.lowest < scale.highest)) return 0.5;
    return (temperature - scale.lowest) / (scale.highest - scale.lowest);
}

}  // namespace zorvale
