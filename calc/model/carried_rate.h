#pragma once

#include <cstdint>
#include <optional>

namespace zorvale {

// The carried rate, the one rule of the banded model that links a cell to the cells before it:
// a cell that lies in a band of the month sets the rate in force to that band's; any other cell
// (one in no band, or no data) leaves the rate the cells before it in reading order left, which
// is 0 before the first band cell of a run.

// By rate: `bandRate` is the rate of the cell's band, none for a cell in no band.
template <typename Rate>
inline void CarryRate(const std::optional<Rate>& bandRate, Rate& carried) {
    if (bandRate) carried = *bandRate;
}

// By index, as the engine keeps rates: `band` is the cell's band (1 for the lowest), 0 for none;
// `carried` the index of the rate in force (0: no rate set yet).
inline void CarryRate(std::uint8_t band, std::uint8_t& carried) {
    if (band != 0) carried = band;
}

}  // namespace zorvale
