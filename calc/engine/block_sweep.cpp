#include "calc/engine/block_sweep.h"

#include <algorithm>
#include <cstring>

#include "calc/engine/cell_reader.h"
#include "calc/engine/cells_by_index.h"
#include "calc/engine/network_sweep.h"
#include "calc/model/carried_rate.h"
#include "calc/model/elevation_unit.h"
#include "calc/numbers/single_precision.h"
#include "calc/numbers/temperature_writer.h"

namespace zorvale {

void EndWithZeros(ByteBuffer& text) {
    static_assert(ByteBuffer::kSlack >= 8);
    std::memset(text.data() + text.size(), 0, 8);
}

void AddToSummary(PassSummary& summary, const BlockLines& lines, std::uint64_t cells) {
    if (cells > lines.noDataCells) {
        const bool first = summary.cells == summary.noDataCells;
        const float low = ToSingle(lines.lowest / 100.0);
        const float high = ToSingle(lines.highest / 100.0);
        if (first || low < summary.lowest) summary.lowest = low;
        if (first || high > summary.highest) summary.highest = high;
    }
    summary.cells += cells;
    summary.noDataCells += lines.noDataCells;
    summary.unratedCells += lines.unrated;
}

namespace {

// One cell as the sweep reads it: by its tenths when they are whole, else by its value (in
// metres), with its interval of the run's bands (see BandIntervals).
struct Cell {
    std::uint32_t tenths;
    double elevation;
    bool noData;
    std::uint8_t interval;
};

// A cell's line by the model's steps, and its temperature in hundredths. Apart from the loop of
// cells, which seldom needs it on a large grid.
struct ModelLine {
    char* end;
    double hundredths;
};
[[gnu::noinline]] ModelLine WriteByTheModel(const Sweeper& sweeper, double elevation,
                                            std::uint8_t lapse, std::uint64_t cell, char* out) {
    const double hundredths = sweeper.rules.HundredthsAt(elevation, lapse, cell);
    // Copying a line made in advance is cheaper than writing the number.
    if (const TemperatureTable::Line* line =
            sweeper.table != nullptr ? sweeper.table->LineOf(hundredths) : nullptr) {
        std::memcpy(out, line->data(), line->size());
        return {out + line->back(), hundredths};
    }
    out = WriteHundredths(out, hundredths);
    *out++ = '\r';
    *out++ = '\n';
    return {out, hundredths};
}

// The room first made for the lines of a cell read before: most lines are shorter.
constexpr std::size_t kParsedLineRoom = 12;

// Room for at least one more line after `out`, which may move the lines.
[[gnu::noinline]] char* MakeRoom(BlockLines& lines, char* out, std::size_t more) {
    const auto used = static_cast<std::size_t>(out - lines.text.data());
    lines.text.resize(used);
    lines.text.reserve(used + more);
    return lines.text.data() + used;
}

// The next cell of a block's text after `p`; false at the end of the text or at a bad field,
// which `scan` is then told of. Cells are given their interval only when `hasRates`.
[[gnu::always_inline]] inline bool NextCellOfText(const CellRules& rules, const char*& p,
                                                  const char* end, bool cut, bool hasRates,
                                                  std::uint32_t noDataTenths,
                                                  const char*& fieldStart, FieldScan& scan,
                                                  Cell& cell) {
    while (p != end && IsSeparator(*p)) ++p;
    if (p == end) return false;
    fieldStart = p;
    cell = Cell{CellRules::kNoTenths, 0.0, false, 0};
    if (const ShortTenths word = ReadShortTenths(p); word.length != 0) [[likely]] {
        cell.tenths = word.tenths;
        p += word.length + 1;  // over the separator
    } else {
        const OtherField other = ReadOtherField(p, end, cut, rules.acceptNaN);
        p = other.end;
        if (other.problem != FieldProblem::None) {
            scan.problem = other.problem;
            scan.badField = std::string_view(fieldStart, static_cast<std::size_t>(p - fieldStart));
            return false;
        }
        cell.tenths = other.tenths;
        cell.elevation = other.elevation;
    }
    if (cell.tenths != CellRules::kNoTenths) {
        cell.noData = cell.tenths == noDataTenths;
        if (!rules.KeepsTenths() && !cell.noData) [[unlikely]] {
            cell.elevation = rules.FeetInMetres(TemperatureTable::Elevation(cell.tenths));
            cell.tenths = CellRules::kNoTenths;
            if (hasRates) cell.interval = rules.intervals->Of(cell.elevation);
            return true;
        }
        if (!cell.noData && hasRates) cell.interval = rules.intervals->OfTenths(cell.tenths);
    } else {
        cell.noData = rules.IsNoData(cell.elevation);
        if (!cell.noData && rules.feet) cell.elevation = rules.FeetInMetres(cell.elevation);
        if (hasRates && !cell.noData) cell.interval = rules.intervals->Of(cell.elevation);
    }
    return true;
}

// The highest elevation of a block's cells, kept cheaply: the tenths of the cells that have
// them as a whole number, the others as values.
struct Highest {
    std::uint32_t tenths = 0;
    bool anyTenths = false;
    double value = -HUGE_VAL;
    [[gnu::always_inline]] void Take(const Cell& cell) {
        if (cell.noData) return;
        if (cell.tenths != CellRules::kNoTenths) {
            tenths = std::max(tenths, cell.tenths);
            anyTenths = true;
        } else {
            value = std::max(value, cell.elevation);
        }
    }
    double Elevation() const {
        return anyTenths ? std::max(value, TemperatureTable::Elevation(tenths)) : value;
    }
};

// The cells of a block read before, one after another (see ParsedCells).
struct KeptCells {
    const ParsedCells& parsed;
    std::uint64_t next = 0;
    std::uint64_t count;

    [[gnu::always_inline]] bool Next(Cell& cell) {
        if (next == count) return false;
        const std::uint32_t key = parsed.keys[next++];
        if (key == ParsedCells::kNoData) {
            cell = Cell{CellRules::kNoTenths, 0.0, true, 0};
        } else if ((key & ParsedCells::kUntenthed) == 0) [[likely]] {
            cell = Cell{key & 0xFFFFU, 0.0, false, static_cast<std::uint8_t>(key >> 16)};
        } else {
            const std::uint32_t index = key & ParsedCells::kIndex;
            cell = Cell{CellRules::kNoTenths, parsed.elevations[index], false,
                        parsed.intervals[index]};
        }
        return true;
    }
    std::size_t RoomStillNeeded(std::size_t lineRoom) const {
        return static_cast<std::size_t>(count - next + 1) * lineRoom;
    }
};

// Each cell's hundredths as its line says them, for BlockLines::kept.
[[gnu::noinline]] std::int32_t KeptOther(double hundredths, std::vector<float>& others) {
    if (std::fabs(hundredths) < BlockLines::kLargestKept)
        return static_cast<std::int32_t>(hundredths);
    others.push_back(ToSingle(hundredths / 100.0));
    return BlockLines::kOtherKept;
}

// The writing half of the sweep: the lines of the cells that `cells` gives, at most
// `maxFields`, appended to `lines` with `lapse` carried from cell to cell. `fields` counts them.
// With kKeep, each cell's hundredths go to `kept` as well (see BlockLines::kept).
// `kCountUnrated`: count the data cells no rate has reached yet; a sweep that starts at a band
// cell has none, and skips the count.
template <bool kKeep = false, bool kCountUnrated = true, typename NextCell,
          typename RoomStillNeeded>
[[gnu::always_inline]] inline void WriteLines(const Sweeper& sweeper, NextCell&& next,
                                              RoomStillNeeded&& roomStillNeeded,
                                              std::uint64_t maxFields, std::uint64_t& fields,
                                              std::uint8_t& lapse, std::size_t room,
                                              std::uint64_t firstCell, BlockLines& lines,
                                              std::int16_t* kept = nullptr) {
    const CellRules& rules = sweeper.rules;
    // Room for the lines of a grid of short fields; more is made when a block needs it.
    const std::size_t lineRoom = rules.lineRoom;
    lines.text.reserve(lines.text.size() + room + lineRoom);
    char* out = lines.text.data() + lines.text.size();
    const char* roomEnd = lines.text.data() + lines.text.capacity() - lineRoom;
    std::uint64_t noDataCells = 0;
    std::uint64_t unrated = 0;
    // The lowest and highest tabled temperatures since the last untabled one, as line numbers,
    // which are in the order of the temperatures: integers, cheaper to compare, with one zero.
    std::uint16_t lowestLine = UINT16_MAX;
    std::uint16_t highestLine = 0;
    HundredthsRange range{lines.lowest, lines.highest};
    // Copies, which the compiler can keep in registers: the lines written may alias anything.
    const std::uint16_t* const numbers = sweeper.table ? sweeper.table->Numbers() : nullptr;
    const TemperatureTable::Line* const tabled = sweeper.table ? sweeper.table->Lines() : nullptr;
    const char* const noDataText = rules.noDataText.data();
    const std::size_t noDataSize = rules.noDataText.size();
    const std::uint8_t* const bandOf = rules.bandOf.data();
    Cell cell;
    while (fields < maxFields && next(cell)) {
        ++fields;
        if (out > roomEnd) [[unlikely]] {
            out = MakeRoom(lines, out, roomStillNeeded(lineRoom));
            roomEnd = lines.text.data() + lines.text.capacity() - lineRoom;
        }
        if (cell.noData) {
            std::memcpy(out, noDataText, noDataSize);
            out += noDataSize;
            ++noDataCells;
            if constexpr (kKeep) *kept++ = BlockLines::kNoDataKept;
            continue;
        }
        CarryRate(bandOf[cell.interval], lapse);
        if constexpr (kCountUnrated) unrated += lapse == 0;
        std::uint16_t line = TemperatureTable::kNoLine;
        if (numbers != nullptr && cell.tenths != CellRules::kNoTenths)
            line = numbers[lapse * TemperatureTable::kTenths + cell.tenths];
        if (line != TemperatureTable::kNoLine) [[likely]] {
            std::memcpy(out, tabled[line].data(), sizeof(TemperatureTable::Line));
            out += tabled[line].back();
            lowestLine = std::min(lowestLine, line);
            highestLine = std::max(highestLine, line);
            if constexpr (kKeep) {
                const double hundredths = TemperatureTable::HundredthsOf(line);
                *kept++ = std::fabs(hundredths) < BlockLines::kLargestKept
                              ? static_cast<std::int16_t>(hundredths)
                              : KeptOther(hundredths, lines.others);
            }
        } else {
            const ModelLine written = WriteByTheModel(sweeper,
                                                      cell.tenths != CellRules::kNoTenths
                                                          ? TemperatureTable::Elevation(cell.tenths)
                                                          : cell.elevation,
                                                      lapse, firstCell + fields - 1, out);
            out = written.end;
            // In reading order, so that of equal lowest or highest values the first is kept,
            // down to the sign of a zero.
            range.Take(lowestLine, highestLine);
            range.Take(written.hundredths);
            if constexpr (kKeep) *kept++ = KeptOther(written.hundredths, lines.others);
        }
    }
    lines.text.resize(static_cast<std::size_t>(out - lines.text.data()));
    lines.noDataCells += noDataCells;
    lines.unrated += unrated;
    range.Take(lowestLine, highestLine);
    lines.lowest = range.lowest;
    lines.highest = range.highest;
}

template <bool kWaitForBand, bool kKeep>
BlockScan Sweep(const Sweeper& sweeper, const char* begin, const char* end, bool cut,
                std::uint64_t maxFields, std::uint8_t lapse, BlockLines& lines) {
    const CellRules& rules = sweeper.rules;
    BlockScan result;
    FieldScan& scan = result.scan;
    const std::uint32_t noDataTenths = rules.noDataTenths;
    const bool hasRates = rules.lapseCount() > 1;
    std::uint64_t fields = 0;
    const char* p = begin;
    const char* fieldStart = p;
    Highest highest;
    const auto next = [&](Cell& cell) {
        if (!NextCellOfText(rules, p, end, cut, hasRates, noDataTenths, fieldStart, scan, cell)) {
            return false;
        }
        highest.Take(cell);
        return true;
    };

    bool writing = !kWaitForBand;
    if constexpr (kWaitForBand) {
        // The cells before the first band cell wait for the rate entering the block.
        Cell cell;
        while (fields < maxFields && next(cell)) {
            if (rules.bandOf[cell.interval] != 0) {
                writing = true;
                p = fieldStart;  // read again below
                break;
            }
            ++fields;
        }
        result.hasBandCell = writing;
        result.waitingBytes = static_cast<std::size_t>((writing ? fieldStart : p) - begin);
        result.waitingFields = fields;
    }
    if (writing) {
        const auto roomStillNeeded = [&](std::size_t lineRoom) {
            return static_cast<std::size_t>(end - p) + lineRoom;
        };
        // The sweep of text serves one station, whose cells need no place: no first cell.
        if constexpr (kKeep) {
            // Every field but the last takes at least two characters.
            std::int16_t* const kept =
                lines.kept.MakeRoom(static_cast<std::size_t>(end - begin) / 2 + 1);
            const std::uint64_t from = fields;
            WriteLines<true, !kWaitForBand>(sweeper, next, roomStillNeeded, maxFields, fields,
                                            lapse, 2 * static_cast<std::size_t>(end - begin), 0,
                                            lines, kept);
            lines.kept.size += static_cast<std::size_t>(fields - from);
        } else {
            WriteLines<false, !kWaitForBand>(sweeper, next, roomStillNeeded, maxFields, fields,
                                             lapse, 2 * static_cast<std::size_t>(end - begin), 0,
                                             lines);
        }
    }
    // Line ends matter only for the position in a message and for where the next block begins,
    // so they are counted in one sweep apart from the fields.
    scan.lineEnds =
        CountLineEnds(begin, scan.problem != FieldProblem::None ? scan.badField.data() : end);
    scan.fields = fields;
    result.lapseAfter = lapse;
    result.highest = highest.Elevation();
    return result;
}

}  // namespace

BlockScan SweepFromFirstBandCell(const Sweeper& sweeper, const ByteBuffer& text, bool cut,
                                 BlockLines& lines) {
    const char* const end = text.data() + text.size();
    if (lines.keepHundredths) {
        return Sweep<true, true>(sweeper, text.data(), end, cut, UINT64_MAX, 0, lines);
    }
    return Sweep<true, false>(sweeper, text.data(), end, cut, UINT64_MAX, 0, lines);
}

BlockScan SweepWithLapse(const Sweeper& sweeper, const ByteBuffer& text, std::size_t bytes,
                         bool cut, std::uint64_t fields, std::uint8_t lapse, BlockLines& lines) {
    const bool whole = cut && bytes == text.size();
    if (lines.keepHundredths) {
        return Sweep<false, true>(sweeper, text.data(), text.data() + bytes, whole, fields, lapse,
                                  lines);
    }
    return Sweep<false, false>(sweeper, text.data(), text.data() + bytes, whole, fields, lapse,
                               lines);
}

BlockScan ParseBlock(const CellRules& rules, const ByteBuffer& text, bool cut,
                     ParsedCells& parsed) {
    BlockScan result;
    FieldScan& scan = result.scan;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Every field but the last takes at least two characters, itself and a separator.
    parsed.Reset(text.size() / 2 + 1, rules.intervals->count());
    std::uint32_t* const keys = parsed.keys.get();
    std::int64_t* const last = parsed.lastInInterval.data();
    const char* p = begin;
    const char* fieldStart = p;
    std::uint64_t fields = 0;
    Cell cell;
    Highest highest;
    // Every cell is given its interval: each month takes its own bands from it.
    while (NextCellOfText(rules, p, end, cut, true, rules.noDataTenths, fieldStart, scan, cell)) {
        highest.Take(cell);
        std::uint32_t key = ParsedCells::kNoData;
        if (!cell.noData) {
            if (cell.tenths != CellRules::kNoTenths) {
                key = static_cast<std::uint32_t>(cell.interval) << 16 | cell.tenths;
            } else {
                key =
                    ParsedCells::kUntenthed | static_cast<std::uint32_t>(parsed.elevations.size());
                parsed.elevations.push_back(cell.elevation);
                parsed.intervals.push_back(cell.interval);
            }
            last[cell.interval] = static_cast<std::int64_t>(fields);
        }
        keys[fields++] = key;
    }
    scan.lineEnds =
        CountLineEnds(begin, scan.problem != FieldProblem::None ? scan.badField.data() : end);
    scan.fields = fields;
    parsed.count = fields;
    result.highest = highest.Elevation();
    return result;
}

void SweepParsed(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                 std::uint8_t lapse, std::uint64_t firstCell, BlockLines& lines) {
    if (sweeper.rules.network != nullptr) {
        return SweepNetworkLines(sweeper, parsed, fields, lapse, firstCell, lines);
    }
    KeptCells cells{parsed, 0, std::min(fields, parsed.count)};
    std::uint64_t written = 0;
    WriteLines(
        sweeper, [&](Cell& cell) { return cells.Next(cell); },
        [&](std::size_t lineRoom) { return cells.RoomStillNeeded(lineRoom); }, fields, written,
        lapse, static_cast<std::size_t>(cells.count) * kParsedLineRoom, firstCell, lines);
}

void SweepParsedValues(const Sweeper& sweeper, const ParsedCells& parsed, std::uint64_t fields,
                       std::uint8_t lapse, std::uint64_t firstCell, float noData, float* values,
                       BlockLines& lines) {
    SweepParsedValuesPart(sweeper, parsed, 0, std::min(fields, parsed.count), lapse, firstCell,
                          noData, values, lines);
}

std::uint8_t SweepParsedValuesPart(const Sweeper& sweeper, const ParsedCells& parsed,
                                   std::uint64_t begin, std::uint64_t end, std::uint8_t lapse,
                                   std::uint64_t firstCell, float noData, float* values,
                                   BlockLines& lines) {
    const CellRules& rules = sweeper.rules;
    if (rules.network != nullptr) {
        return SweepNetworkValues(sweeper, parsed, begin, end, lapse, firstCell, noData, values,
                                  lines);
    }
    if (parsed.byIndex && !rules.layered) {
        return SweepBandedByIndex(rules, parsed, begin, end, lapse, noData, values, lines);
    }
    KeptCells cells{parsed, begin, end};
    const std::uint8_t* const bandOf = rules.bandOf.data();
    const std::uint16_t* const numbers = sweeper.table ? sweeper.table->Numbers() : nullptr;
    HundredthsRange range{lines.lowest, lines.highest};
    std::uint64_t noDataCells = 0;
    std::uint64_t unrated = 0;
    float* out = values + begin;
    Cell cell;
    while (cells.Next(cell)) {
        if (cell.noData) {
            *out++ = noData;
            ++noDataCells;
            continue;
        }
        CarryRate(bandOf[cell.interval], lapse);
        unrated += lapse == 0;
        std::uint16_t line = TemperatureTable::kNoLine;
        if (numbers != nullptr && cell.tenths != CellRules::kNoTenths)
            line = numbers[lapse * TemperatureTable::kTenths + cell.tenths];
        const double hundredths =
            line != TemperatureTable::kNoLine
                ? TemperatureTable::HundredthsOf(line)
                : rules.HundredthsAt(cell.tenths != CellRules::kNoTenths
                                         ? TemperatureTable::Elevation(cell.tenths)
                                         : cell.elevation,
                                     lapse, firstCell + (cells.next - 1));
        range.Take(hundredths);
        *out++ = ToSingle(hundredths / 100.0);
    }
    lines.noDataCells += noDataCells;
    lines.unrated += unrated;
    lines.lowest = range.lowest;
    lines.highest = range.highest;
    return lapse;
}

BlockScan KeyValues(const CellRules& rules, const std::vector<double>& values,
                    ParsedCells& parsed) {
    BlockScan result;
    parsed.Reset(values.size(), rules.intervals->count());
    std::uint32_t* const keys = parsed.keys.get();
    std::int64_t* const last = parsed.lastInInterval.data();
    for (std::size_t i = 0; i < values.size(); ++i) {
        double elevation = values[i];
        std::uint32_t key = ParsedCells::kNoData;
        if (!rules.IsNoData(elevation)) {
            if (rules.feet) elevation = rules.FeetInMetres(elevation);
            // A value of whole tenths is keyed as the text of its tenths would be: the table
            // then serves it, with the same temperature the model gives.
            std::uint32_t tenths = CellRules::kNoTenths;
            if (elevation >= 0.0 && elevation < TemperatureTable::kTenths / 10.0) {
                const auto nearest = static_cast<std::uint32_t>(std::lround(elevation * 10.0));
                if (nearest < TemperatureTable::kTenths &&
                    TemperatureTable::Elevation(nearest) == elevation) {
                    tenths = nearest;
                }
            }
            std::uint8_t interval;
            if (tenths != CellRules::kNoTenths) {
                interval = rules.intervals->OfTenths(tenths);
                key = static_cast<std::uint32_t>(interval) << 16 | tenths;
            } else {
                interval = rules.intervals->Of(elevation);
                key =
                    ParsedCells::kUntenthed | static_cast<std::uint32_t>(parsed.elevations.size());
                parsed.elevations.push_back(elevation);
                parsed.intervals.push_back(interval);
            }
            last[interval] = static_cast<std::int64_t>(i);
            result.highest = std::max(result.highest, elevation);
        }
        keys[i] = key;
    }
    result.scan.fields = values.size();
    parsed.count = values.size();
    return result;
}

}  // namespace zorvale
