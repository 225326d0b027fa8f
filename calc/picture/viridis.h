#pragma once

#include <array>

namespace zorvale {

struct ViridisEntry {
    double red, green, blue;  // 0 to 1
};

// The 256 colours of the viridis ramp, low end first, exactly as published.
extern const std::array<ViridisEntry, 256> kViridis;

}  // namespace zorvale
