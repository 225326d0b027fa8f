#include "calc/engine/cells_by_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/model/banded_cells.h"
#include "calc/model/carried_rate.h"
#include "calc/numbers/single_precision.h"
#include "calc/numbers/wider_vectors.h"

namespace zorvale {
namespace {

// Cells of a batch at a time: their rates, hundredths and flags stay in the nearest cache.
constexpr std::size_t kBatch = 512;

void TakeRange(const double* values, std::size_t count, double& lowest, double& highest);

// The no-data flags, elevations in metres (0 for no data) and intervals of a batch, and the
// highest elevation; the loops have no branch, so that they run over many cells at once.
ZORVALE_VECTOR_VERSIONS
void KeyBatch(const CellRules& rules, const std::uint8_t* noDataMask, std::size_t count,
              double* elevations, std::uint8_t* intervals, std::uint8_t* noData, double& highest) {
    const double header = rules.noDataValue;
    const bool acceptNaN = rules.acceptNaN;
    for (std::size_t i = 0; i < count; ++i) {
        const double elevation = elevations[i];
        noData[i] =
            static_cast<std::uint8_t>((elevation == NoDataElevation) | (elevation == header) |
                                      (acceptNaN & (elevation != elevation)));
    }
    if (noDataMask != nullptr) {
        for (std::size_t i = 0; i < count; ++i) noData[i] |= noDataMask[i] != 0;
    }
    if (rules.noDataSingle.applies) {
        for (std::size_t i = 0; i < count; ++i)
            noData[i] |= rules.noDataSingle.Holds(elevations[i]);
    }
    if (rules.feet) {
        for (std::size_t i = 0; i < count; ++i) elevations[i] = rules.FeetInMetres(elevations[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        elevations[i] = noData[i] != 0 ? 0.0 : elevations[i];
    }
    // BandIntervals::Of by counting: the limits below an elevation name its interval, unless
    // it lies above them all.
    const std::vector<double>& limits = rules.intervals->limits();
    const auto limitCount = static_cast<std::uint8_t>(limits.size());
    std::fill(intervals, intervals + count, std::uint8_t{0});
    for (const double limit : limits) {
        for (std::size_t i = 0; i < count; ++i) intervals[i] += elevations[i] > limit;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t below = intervals[i];
        intervals[i] = noData[i] != 0 || below == limitCount ? 0 : below;
    }
    // The highest elevation, of the data cells.
    double scratch[kBatch];
    for (std::size_t i = 0; i < count; ++i) scratch[i] = noData[i] != 0 ? NAN : elevations[i];
    double lowest = HUGE_VAL;
    TakeRange(scratch, count, lowest, highest);
}

// The lowest and highest of `count` values into `lowest` and `highest`, NaN ones left out: four
// lanes side by side, so that the loop has no chain from cell to cell, taken together at the
// end.
ZORVALE_VECTOR_VERSIONS
void TakeRange(const double* values, std::size_t count, double& lowest, double& highest) {
    using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
    Lanes low = {lowest, lowest, lowest, lowest};
    Lanes high = {highest, highest, highest, highest};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes v;
        std::memcpy(&v, values + i, sizeof v);
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    double lo = lowest;
    double hi = highest;
    for (int lane = 0; lane < 4; ++lane) {
        lo = std::min(lo, low[lane]);
        hi = std::max(hi, high[lane]);
    }
    for (; i < count; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    lowest = lo;
    highest = hi;
}

ZORVALE_VECTOR_VERSIONS
void MaskNoData(double* hundredths, const std::uint8_t* noData, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hundredths[i] = noData[i] != 0 ? NAN : hundredths[i];
}

ZORVALE_VECTOR_VERSIONS
void PutNoData(const std::uint8_t* noData, std::size_t count, float noDataValue, float* values) {
    for (std::size_t i = 0; i < count; ++i) values[i] = noData[i] != 0 ? noDataValue : values[i];
}

// The values of a batch's hundredths (noData for a no-data cell) and their range; the
// hundredths of the no-data cells are made NaN, which the range leaves out.
void ValuesOfBatch(double* hundredths, const std::uint8_t* noData, std::size_t count,
                   float noDataValue, float* values, double& lowest, double& highest) {
    MaskNoData(hundredths, noData, count);
    TakeRange(hundredths, count, lowest, highest);
    SinglesOfHundredths(hundredths, count, values);
    PutNoData(noData, count, noDataValue, values);
}

}  // namespace

BlockScan KeyByIndex(const CellRules& rules, const std::uint8_t* noDataMask, std::size_t count,
                     ParsedCells& parsed) {
    BlockScan result;
    parsed.count = count;
    parsed.byIndex = true;
    parsed.intervals.resize(count);
    std::uint32_t* const keys = parsed.keys.get();
    std::uint8_t noData[kBatch];
    for (std::size_t first = 0; first < count; first += kBatch) {
        const std::size_t n = std::min(kBatch, count - first);
        KeyBatch(rules, noDataMask != nullptr ? noDataMask + first : nullptr, n,
                 parsed.elevations.data() + first, parsed.intervals.data() + first, noData,
                 result.highest);
        for (std::size_t i = 0; i < n; ++i) {
            keys[first + i] = noData[i] != 0
                                  ? ParsedCells::kNoData
                                  : ParsedCells::kUntenthed | static_cast<std::uint32_t>(first + i);
        }
    }
    // The last cell of each interval, looked for from the end until every one is found.
    std::int64_t* const last = parsed.lastInInterval.data();
    std::size_t missing = parsed.lastInInterval.size() - 1;
    for (std::size_t i = count; i != 0 && missing != 0; --i) {
        const std::uint8_t interval = parsed.intervals[i - 1];
        if (interval != 0 && last[interval] < 0) {
            last[interval] = static_cast<std::int64_t>(i - 1);
            --missing;
        }
    }
    result.scan.fields = count;
    return result;
}

std::uint8_t SweepBandedByIndex(const CellRules& rules, const ParsedCells& parsed,
                                std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                float noData, float* values, BlockLines& lines) {
    const std::uint8_t* const bandOf = rules.bandOf.data();
    const float* const lapses = rules.lapses.data();
    float rates[kBatch];
    double hundredths[kBatch];
    std::uint8_t noDataOf[kBatch];
    std::uint64_t noDataCells = 0;
    std::uint64_t unrated = 0;
    for (std::uint64_t first = begin; first < end; first += kBatch) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, end - first));
        const std::uint8_t* const intervals = parsed.intervals.data() + first;
        const std::uint32_t* const keys = parsed.keys.get() + first;
        // The rate in force at each cell, in reading order: a no-data cell lies in interval 0,
        // in no band, and leaves it.
        for (std::size_t i = 0; i < count; ++i) {
            CarryRate(bandOf[intervals[i]], lapse);
            const bool data = keys[i] != ParsedCells::kNoData;
            noDataOf[i] = !data;
            noDataCells += !data;
            unrated += data && lapse == 0;
            rates[i] = lapses[lapse];
        }
        BandedHundredths(parsed.elevations.data() + first, rates, count, rules.anchorTemperature,
                         rules.anchorElevation, hundredths);
        ValuesOfBatch(hundredths, noDataOf, count, noData, values + first, lines.lowest,
                      lines.highest);
    }
    lines.noDataCells += noDataCells;
    lines.unrated += unrated;
    return lapse;
}

}  // namespace zorvale
