#include "calc/picture/colour_ramp.h"

#include <array>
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

// The table in bytes, made once: a map colours millions of pixels.
const std::array<Rgba, kViridis.size()>& RampBytes() {
    static const std::array<Rgba, kViridis.size()> bytes = [] {
        std::array<Rgba, kViridis.size()> made{};
        for (std::size_t i = 0; i < kViridis.size(); ++i) made[i] = ColourOf(kViridis[i]);
        return made;
    }();
    return bytes;
}

}  // namespace

Rgba RampColour(double fraction) {
    constexpr int kLast = static_cast<int>(kViridis.size()) - 1;
    // NaN takes the low end rather than an index out of the table.
    const double clamped = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
    return RampBytes()[static_cast<std::size_t>(std::lround(clamped * kLast))];
}

std::vector<Rgba> RampColours() {
    return {RampBytes().begin(), RampBytes().end()};
}

}  // namespace zorvale
