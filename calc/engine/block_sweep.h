#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/engine/cell_rules.h"
#include "calc/engine/grid_pass.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/byte_buffer.h"
#include "calc/grid/field_scan.h"

namespace zorvale {

// The engine's one kernel: a sweep over a block of cell text that reads each cell, takes the
// model's rate choice and writes the cell's line, in one go.

// What one pass sweeps with: the cell rules and, for a large grid, the table of lines.
struct Sweeper {
    const CellRules& rules;
    const TemperatureTable* table;  // null: every cell takes the model's steps
};

// A block's cells in hundredths (BlockLines::kept): room made without writing it, as a block
// has far fewer cells than the most its text could hold. Two bytes a cell, for the memory a
// block in flight touches.
struct KeptHundredths {
    std::unique_ptr<std::int16_t[]> cells;
    std::size_t size = 0;
    std::size_t capacity = 0;

    // Room for `more` cells after the first `size`, which are kept.
    std::int16_t* MakeRoom(std::size_t more) {
        if (size + more > capacity) {
            const std::size_t wanted = std::max(size + more, capacity + capacity / 2);
            auto bigger = std::make_unique_for_overwrite<std::int16_t[]>(wanted);
            if (size != 0) std::copy(cells.get(), cells.get() + size, bigger.get());
            cells = std::move(bigger);
            capacity = wanted;
        }
        return cells.get() + size;
    }
    const std::int16_t* data() const { return cells.get(); }
};

// Cell lines with their count of no-data cells and their lowest and highest temperature, in
// hundredths (the conversion back to float keeps the order).
struct BlockLines {
    ByteBuffer text;
    std::uint64_t noDataCells = 0;
    // Data cells at the lapse index 0: before the first band cell, no rate is set yet.
    std::uint64_t unrated = 0;
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    // The one-month sweep of text, when keepHundredths (for a picture of the cells): each cell's
    // temperature in hundredths as its line says it, in the order of the lines; kNoDataKept for
    // a no-data cell, and kOtherKept for one of kLargestKept or more, whose value is the next of
    // `others`.
    bool keepHundredths = false;
    KeptHundredths kept;
    std::vector<float> others;
    static constexpr std::int16_t kNoDataKept = INT16_MIN;
    static constexpr std::int16_t kOtherKept = INT16_MIN + 1;
    static constexpr double kLargestKept = INT16_MAX;

    void Clear() {
        text.clear();
        noDataCells = 0;
        unrated = 0;
        lowest = HUGE_VAL;
        highest = -HUGE_VAL;
        kept.size = 0;
        others.clear();
    }
};

// The lowest and highest temperature, in hundredths, of the cells so far.
struct HundredthsRange {
    double lowest;
    double highest;
    void Take(double hundredths) {
        lowest = std::min(lowest, hundredths);
        highest = std::max(highest, hundredths);
    }
    // The lowest and highest of a run of tabled cells, if the run had any; the run starts anew.
    void Take(std::uint16_t& lowestLine, std::uint16_t& highestLine) {
        if (lowestLine > highestLine) return;
        lowest = std::min(lowest, TemperatureTable::HundredthsOf(lowestLine));
        highest = std::max(highest, TemperatureTable::HundredthsOf(highestLine));
        lowestLine = UINT16_MAX;
        highestLine = 0;
    }
};

// Adds the lines of `cells` cells to a pass's summary.
void AddToSummary(PassSummary& summary, const BlockLines& lines, std::uint64_t cells);

struct BlockScan {
    FieldScan scan;              // over the whole block, up to a bad field; line ends
                                 // counted to the bad field or the block's end
    double highest = -HUGE_VAL;  // the highest elevation of its cells, in metres
    // The one-month sweep of text (SweepFromFirstBandCell) only:
    bool hasBandCell = false;         // a cell of the block lies in a band of the month
    std::uint8_t lapseAfter = 0;      // the lapse index after the block's last band cell
    std::size_t waitingBytes = 0;     // the text of the cells before the first band cell
    std::uint64_t waitingFields = 0;  // ... and their number
};

// The cells of a block read once, for the sweeps of every month: for each cell a key of its
// reading, which is the same for every month, and its interval of the run's bands (see
// BandIntervals), which gives its band in each month.
struct ParsedCells {
    // A cell of whole tenths (in metres): its interval << 16 | its tenths. A cell of any other
    // elevation: kUntenthed | the index of its value in `elevations` and of its interval in
    // `intervals`.
    static constexpr std::uint32_t kNoData = UINT32_MAX;
    static constexpr std::uint32_t kUntenthed = 1U << 31;
    static constexpr std::uint32_t kIndex = kUntenthed - 1;

    std::unique_ptr<std::uint32_t[]> keys;
    std::uint64_t count = 0;
    std::vector<double> elevations;  // in metres
    std::vector<std::uint8_t> intervals;
    // For each interval, the index of the block's last cell in it, or -1: the band cell that
    // sets the rate leaving the block, in every month.
    std::vector<std::int64_t> lastInInterval;
    // Every cell keyed by its index (KeyByIndex): elevations[i] and intervals[i] are cell i's,
    // a no-data cell's 0 and 0.
    bool byIndex = false;

    // Empties the cells and makes room for `cells` of them, in a run of `intervalCount`
    // intervals.
    void Reset(std::size_t cells, std::size_t intervalCount) {
        if (cells > capacity_) {
            keys = std::make_unique_for_overwrite<std::uint32_t[]>(cells);
            capacity_ = cells;
        }
        count = 0;
        elevations.clear();
        intervals.clear();
        lastInInterval.assign(intervalCount + 1, -1);
        byIndex = false;
    }
    // A data cell as read (not a no-data one): its elevation in metres and its interval.
    struct Kept {
        double elevation;
        std::uint8_t interval;
    };
    Kept CellAt(std::uint64_t cell) const {
        const std::uint32_t key = keys[cell];
        if ((key & kUntenthed) == 0) {
            return {static_cast<double>(key & 0xFFFFU) / 10.0,
                    static_cast<std::uint8_t>(key >> 16)};
        }
        return {elevations[key & kIndex], intervals[key & kIndex]};
    }

    // The lapse index leaving the block in a month whose bands `bandOf` gives, or `entering`
    // when no cell of the block lies in one of them.
    std::uint8_t LapseAfter(const std::vector<std::uint8_t>& bandOf, std::uint8_t entering) const {
        const LastBand last = LastBandCell(bandOf);
        return last.cell < 0 ? entering : last.band;
    }
    // The block's last cell in a band of a month whose bands `bandOf` gives (-1: none), and
    // its band.
    struct LastBand {
        std::int64_t cell = -1;
        std::uint8_t band = 0;
    };
    LastBand LastBandCell(const std::vector<std::uint8_t>& bandOf) const {
        LastBand last;
        for (std::size_t u = 1; u < lastInInterval.size(); ++u) {
            if (bandOf[u] != 0 && lastInInterval[u] > last.cell) {  // the carried rate's rule
                last = {lastInInterval[u], bandOf[u]};
            }
        }
        return last;
    }

  private:
    std::size_t capacity_ = 0;
};

// Reads every cell of `text` into `parsed`, up to a bad field; the scan says how far it got.
BlockScan ParseBlock(const CellRules& rules, const ByteBuffer& text, bool cut, ParsedCells& parsed);

// The lines of the first `fields` cells read by ParseBlock, for one month, with the lapse
// index entering the block, appended to `lines`; `firstCell` is the index in the grid of the
// block's first cell, which places its cells for several stations.
void SweepParsed(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                 std::uint8_t lapse, std::uint64_t firstCell, BlockLines& lines);

// The temperatures of the first `fields` cells read by ParseBlock or KeyValues, for one month,
// with the lapse index entering the block, into `values` (no-data cells get `noData`); their
// count of no-data cells and their range go to `lines`, whose text is left alone.
void SweepParsedValues(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                       std::uint8_t lapse, std::uint64_t firstCell, float noData, float* values,
                       BlockLines& lines);

// The temperatures of the cells [begin, end) read by ParseBlock or KeyValues, as
// SweepParsedValues gives them, into values[begin, end), with the lapse index entering cell
// `begin`; gives the lapse index in force after the last of them.
std::uint8_t SweepParsedValuesPart(const Sweeper& sweeper, const ParsedCells& parsed,
                                   std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                   std::uint64_t firstCell, float noData, float* values,
                                   BlockLines& lines);

// Reads elevation values, as a raster gives them, into `parsed` as ParseBlock reads text.
BlockScan KeyValues(const CellRules& rules, const std::vector<double>& values, ParsedCells& parsed);

// Puts the zeros after a block's text that the cell reader needs. Done once, before the block
// is shared: then two sweeps may read one text at once.
void EndWithZeros(ByteBuffer& text);

// The cells of `text` from its first band cell on, whose lines depend on no earlier block,
// appended to `lines`; the cells before it wait for the rate entering the block. The text ends
// with EndWithZeros, here and below.
BlockScan SweepFromFirstBandCell(const Sweeper& sweeper, const ByteBuffer& text, bool cut,
                                 BlockLines& lines);

// At most `fields` cells of the first `bytes` of text, with the lapse index entering them,
// appended to `lines`.
BlockScan SweepWithLapse(const Sweeper& sweeper, const ByteBuffer& text, std::size_t bytes,
                         bool cut, std::uint64_t fields, std::uint8_t lapse, BlockLines& lines);

}  // namespace zorvale
