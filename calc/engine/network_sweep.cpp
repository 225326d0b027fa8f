#include "calc/engine/network_sweep.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calc/model/carried_rate.h"
#include "calc/numbers/temperature_writer.h"

namespace zorvale {
namespace {

constexpr double kNoDataCell = HUGE_VAL;  // in hundredths: a no-data cell

// The temperature of every cell of the block in hundredths, kNoDataCell for no data, with the
// count of data cells that no rate had reached yet.
void BlockHundredths(const CellRules& rules, const ParsedCells& parsed, std::uint64_t count,
                     std::uint8_t lapse, std::uint64_t firstCell, std::vector<double>& hundredths,
                     std::uint64_t& unrated) {
    constexpr std::size_t kBatch = InverseDistance::kBatch;
    hundredths.resize(count);
    double elevations[kBatch];
    std::uint8_t lapses[kBatch];
    std::uint64_t cells[kBatch];
    std::size_t slots[kBatch];
    std::size_t gathered = 0;
    const auto flush = [&] {
        double out[kBatch];
        rules.NetworkHundredths(elevations, lapses, cells, gathered, out);
        for (std::size_t j = 0; j < gathered; ++j) hundredths[slots[j]] = out[j];
        gathered = 0;
    };
    const std::uint8_t* const bandOf = rules.bandOf.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t key = parsed.keys[i];
        if (key == ParsedCells::kNoData) {
            hundredths[i] = kNoDataCell;
            continue;
        }
        double elevation;
        std::uint8_t interval;
        if ((key & ParsedCells::kUntenthed) == 0) {
            elevation = TemperatureTable::Elevation(key & 0xFFFFU);
            interval = static_cast<std::uint8_t>(key >> 16);
        } else {
            elevation = parsed.elevations[key & ParsedCells::kIndex];
            interval = parsed.intervals[key & ParsedCells::kIndex];
        }
        CarryRate(bandOf[interval], lapse);
        unrated += lapse == 0;
        elevations[gathered] = elevation;
        lapses[gathered] = lapse;
        cells[gathered] = firstCell + i;
        slots[gathered] = static_cast<std::size_t>(i);
        if (++gathered == kBatch) flush();
    }
    if (gathered != 0) flush();
}

struct Range {
    double lowest;
    double highest;
    void Take(double hundredths) {
        lowest = std::min(lowest, hundredths);
        highest = std::max(highest, hundredths);
    }
};

}  // namespace

void SweepNetworkLines(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                       std::uint8_t lapse, std::uint64_t firstCell, BlockLines& lines) {
    const CellRules& rules = sweeper.rules;
    const std::uint64_t count = std::min(fields, parsed.count);
    thread_local std::vector<double> hundredths;
    BlockHundredths(rules, parsed, count, lapse, firstCell, hundredths, lines.unrated);
    const std::size_t used = lines.text.size();
    lines.text.resize(used + static_cast<std::size_t>(count) * rules.lineRoom);
    char* const begin = lines.text.data() + used;
    char* out = begin;
    Range range{lines.lowest, lines.highest};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (hundredths[i] == kNoDataCell) {
            std::memcpy(out, rules.noDataText.data(), rules.noDataText.size());
            out += rules.noDataText.size();
            ++lines.noDataCells;
            continue;
        }
        out = WriteHundredths(out, hundredths[i]);
        *out++ = '\r';
        *out++ = '\n';
        range.Take(hundredths[i]);
    }
    lines.text.resize(used + static_cast<std::size_t>(out - begin));
    lines.lowest = range.lowest;
    lines.highest = range.highest;
}

void SweepNetworkValues(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                        std::uint8_t lapse, std::uint64_t firstCell, float noData, float* values,
                        BlockLines& lines) {
    const std::uint64_t count = std::min(fields, parsed.count);
    thread_local std::vector<double> hundredths;
    BlockHundredths(sweeper.rules, parsed, count, lapse, firstCell, hundredths, lines.unrated);
    Range range{lines.lowest, lines.highest};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (hundredths[i] == kNoDataCell) {
            values[i] = noData;
            ++lines.noDataCells;
            continue;
        }
        range.Take(hundredths[i]);
        values[i] = ToSingle(hundredths[i] / 100.0);
    }
    lines.lowest = range.lowest;
    lines.highest = range.highest;
}

}  // namespace zorvale
