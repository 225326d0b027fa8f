#pragma once

#include <cstdint>

#include "calc/engine/block_sweep.h"

namespace zorvale {

// The sweep of a block for several stations (CellRules::network set): the cells read before are
// taken in reading order with the carried rate, gathered in batches of their elevations, rates
// and places, and each batch's temperatures computed at once (CellRules::NetworkHundredths).
// The lines, or the values, are then those SweepParsed and SweepParsedValues give for one
// station.

void SweepNetworkLines(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                       std::uint8_t lapse, std::uint64_t firstCell, BlockLines& lines);

// The cells [begin, end) into values[begin, end); gives the lapse index after the last.
std::uint8_t SweepNetworkValues(const Sweeper& sweeper, const ParsedCells& parsed,
                                std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                std::uint64_t firstCell, float noData, float* values,
                                BlockLines& lines);

}  // namespace zorvale
