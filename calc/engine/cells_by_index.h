#pragma once

#include <cstddef>
#include <cstdint>

#include "calc/engine/block_sweep.h"
#include "calc/engine/cell_rules.h"

namespace zorvale {

// The cells of a grid in memory keyed by their index: each cell's own elevation and interval
// where ParsedCells keeps them, so that a sweep of values takes the model's steps for many
// cells at once rather than a table's line for each (the table gives the model's values, so
// the values are the same).

// Keys the `count` elevations a source has put in parsed.elevations (made that long): the
// no-data cells (by the rules, or nonzero in `noDataMask` when it is not null), each cell's
// interval, and the elevations in metres.
BlockScan KeyByIndex(const CellRules& rules, const std::uint8_t* noDataMask, std::size_t count,
                     ParsedCells& parsed);

// SweepParsedValuesPart for cells KeyByIndex keyed, in the banded model of one station.
std::uint8_t SweepBandedByIndex(const CellRules& rules, const ParsedCells& parsed,
                                std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                float noData, float* values, BlockLines& lines);

}  // namespace zorvale
