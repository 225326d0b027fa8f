#include "calc/picture/colour_ramp.h"

#include <cmath>

#include "calc/picture/viridis.h"

namespace zorvale {
namespace {

std::uint8_t Byte(double unit) {
    return static_cast<std::uint8_t>(std::lround(unit * 255.0));
}

Rgba ColourOf(const ViridisEntry& entry) {
    return {Byte(entry.red), Byte(entry.green), Byte(entry.blue), 255};
}

}  // namespace

Rgba RampColour(double fraction) {
    constexpr int kLast = static_cast<int>(kViridis.size()) - 1;
    // NaN takes the low end rather than an index out of the table.
    const double clamped = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
    return ColourOf(kViridis[static_cast<std::size_t>(std::lround(clamped * kLast))]);
}

std::vector<Rgba> RampColours() {
    std::vector<Rgba> colours;
    colours.reserve(kViridis.size());
    for (const ViridisEntry& entry : kViridis) colours.push_back(ColourOf(entry));
    return colours;
}

}  // namespace zorvale
