/*
 * Both sweeps walk a block's parsed cells through ForEachRun, which carries the lapse index from
 * cell to cell, hands batches to CellRules::NetworkHundredths and calls back with each run's
 * temperatures. One callback writes them as text lines, the other as single-precision values. Both
 * put the no-data cells back in their places and add to the counts and extremes already in
 * BlockLines.
 */
#include "calc/engine/network_sweep.h"

#include <algorithm>
#include <cstring>

#include "calc/model/carried_rate.h"
#include "calc/numbers/temperature_writer.h"

namespace zorvale {
namespace {

// The cells of the block in reading order with the carried rate, a run of them at a time: each
// run holds up to a batch of data cells and the no-data cells among them; `take(begin, end,
// hundredths)` gets the run's cells [begin, end) and the temperatures of its data cells, in
// order. Nothing the size of the block is held.
template <typename Take>
void ForEachRun(const CellRules& rules, const ParsedCells& parsed, std::uint64_t first,
                std::uint64_t count, std::uint8_t& lapse, std::uint64_t firstCell,
                std::uint64_t& unrated, Take&& take) {
    constexpr std::size_t kBatch = Interpolation::kBatch;
    double elevations[kBatch];
    std::uint8_t lapses[kBatch];
    std::uint64_t cells[kBatch];
    double hundredths[kBatch];
    std::size_t gathered = 0;
    std::uint64_t begin = first;
    const auto flush = [&](std::uint64_t end) {
        // A run of no-data cells alone computes nothing, but `take` must still be called to put
        // those cells out.
        if (gathered != 0)
            rules.NetworkHundredths(elevations, lapses, cells, gathered, hundredths, true);
        take(begin, end, hundredths);
        gathered = 0;
        begin = end;
    };
    const std::uint8_t* const bandOf = rules.bandOf.data();
    // `count` is an end index, not a length. Were kBatch 2, the cells data, none, data, none would
    // give the runs [0, 3) and [3, 4).
    for (std::uint64_t i = first; i < count; ++i) {
        if (parsed.keys[i] == ParsedCells::kNoData) continue;
        const auto [elevation, interval] = parsed.CellAt(i);
        // The index changes in the caller's variable, so it outlasts the batch and the call;
        // no-data cells leave it as it was.
        CarryRate(bandOf[interval], lapse);
        unrated += lapse == 0;
        elevations[gathered] = elevation;
        lapses[gathered] = lapse;
        // `firstCell` is the grid index of the block's cell 0, not of cell `first`, so `i` is
        // added whole.
        cells[gathered] = firstCell + i;
        if (++gathered == kBatch) flush(i + 1);
    }
    flush(count);
}

}  // namespace

void SweepNetworkLines(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                       std::uint8_t lapse, std::uint64_t firstCell, BlockLines& lines) {
    const CellRules& rules = sweeper.rules;
    const std::uint64_t count = std::min(fields, parsed.count);
    const std::size_t used = lines.text.size();
    // Room for every line is made at once because the callback writes through a raw pointer, which
    // a later resize could leave dangling; the unused end is cut off afterwards.
    lines.text.resize(used + static_cast<std::size_t>(count) * rules.lineRoom);
    char* const start = lines.text.data() + used;
    char* out = start;
    // Starts from the extremes already in `lines`, so that earlier cells still count.
    HundredthsRange range{lines.lowest, lines.highest};
    ForEachRun(rules, parsed, 0, count, lapse, firstCell, lines.unrated,
               [&](std::uint64_t begin, std::uint64_t end, const double* hundredths) {
                   for (std::uint64_t i = begin; i < end; ++i) {
                       if (parsed.keys[i] == ParsedCells::kNoData) {
                           // Copied as it stands: no line end is added here, unlike after a
                           // temperature.
                           std::memcpy(out, rules.noDataText.data(), rules.noDataText.size());
                           out += rules.noDataText.size();
                           ++lines.noDataCells;
                           continue;
                       }
                       // Steps on for data cells only, by the same key test that ForEachRun
                       // gathers by; a different test would pair temperatures with the wrong
                       // cells.
                       const double cell = *hundredths++;
                       out = WriteHundredths(out, cell);
                       *out++ = '\r';
                       *out++ = '\n';
                       range.Take(cell);
                   }
               });
    lines.text.resize(used + static_cast<std::size_t>(out - start));
    lines.lowest = range.lowest;
    lines.highest = range.highest;
}

std::uint8_t SweepNetworkValues(const Sweeper& sweeper, const ParsedCells& parsed,
                                std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                std::uint64_t firstCell, float noData, float* values,
                                BlockLines& lines) {
    HundredthsRange range{lines.lowest, lines.highest};
    // The callback's `begin` and `end` are the bounds of one run and hide the function's own; they
    // index `values` directly, as both count from the block's cell 0.
    ForEachRun(sweeper.rules, parsed, begin, end, lapse, firstCell, lines.unrated,
               [&](std::uint64_t begin, std::uint64_t end, const double* hundredths) {
                   for (std::uint64_t i = begin; i < end; ++i) {
                       if (parsed.keys[i] == ParsedCells::kNoData) {
                           values[i] = noData;
                           ++lines.noDataCells;
                           continue;
                       }
                       const double cell = *hundredths++;
                       range.Take(cell);
                       // The extremes stay in hundredths while the value is in degrees: 1234 is
                       // stored as the single nearest 12.34.
                       values[i] = ToSingle(cell / 100.0);
                   }
               });
    lines.lowest = range.lowest;
    lines.highest = range.highest;
    return lapse;
}

}  // namespace zorvale
