#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "calc/grid/byte_buffer.h"
#include "calc/grid/field_scan.h"
#include "calc/model/lapse_model.h"

namespace zorvale {

namespace tenths_limits {
constexpr bool IsWhole(double value) {
    return value == static_cast<double>(static_cast<long long>(value));
}
static_assert(IsWhole(LowerBand.above) && IsWhole(LowerBand.atMost) && IsWhole(UpperBand.above) &&
              IsWhole(UpperBand.atMost));
constexpr std::uint32_t Of(double limit) {
    return static_cast<std::uint32_t>(limit * 10);
}
}  // namespace tenths_limits

// What every cell of one pass is formatted by: the settings, the month's rates and the no-data
// rule. The lapse rate in force is one of three values, kept as an index into `lapses`: 0 before
// any band cell, 1 after a lower-band cell, 2 after an upper-band cell.
struct CellRules {
    double anchorTemperature = 0.0;
    float anchorElevation = 0.0F;
    std::optional<MonthRates> rates;
    std::array<float, 3> lapses{};
    double noDataValue = -9999.0;
    bool acceptNaN = false;    // NaN cells are no-data when the header's no-data value is NaN
    std::string noDataText;    // a no-data cell's line, CR LF included
    std::size_t lineRoom = 0;  // the most one cell's line can take

    // The lines of the temperatures from -kTabled to kTabled hundredths, made once: nearly
    // every temperature of a grid is among them, and copying a line is cheaper than writing it.
    // Line number 0 is empty; the numbers of the others are in the order of the temperatures.
    static constexpr int kTabled = 10000;
    using TabledLine = std::array<char, 16>;  // the line, then its length in the last byte
    std::unique_ptr<TabledLine[]> tabledLines;
    static constexpr std::uint16_t LineNumber(std::int32_t hundredths) {
        return static_cast<std::uint16_t>(hundredths + kTabled + 1);
    }
    static constexpr std::int32_t HundredthsOfLine(std::uint16_t line) {
        return static_cast<std::int32_t>(line) - kTabled - 1;
    }
    const TabledLine& LineOfHundredths(int hundredths) const {
        return tabledLines[LineNumber(hundredths)];
    }

    // The no-data value in tenths, for elevations read as whole tenths (see TenthsTable);
    // kNoTenths matches none.
    static constexpr std::uint32_t kNoTenths = UINT32_MAX;
    static constexpr std::uint32_t kLowerAbove = tenths_limits::Of(LowerBand.above);
    static constexpr std::uint32_t kLowerAtMost = tenths_limits::Of(LowerBand.atMost);
    static constexpr std::uint32_t kUpperAbove = tenths_limits::Of(UpperBand.above);
    static constexpr std::uint32_t kUpperAtMost = tenths_limits::Of(UpperBand.atMost);
    std::uint32_t noDataTenths = kNoTenths;

    CellRules(const RunSettings& settings, double headerNoData, const std::string& noDataForm);

    // The band of an elevation of whole tenths, where the month has rates. The band limits are
    // whole numbers, so such an elevation lies in a band exactly when its tenths lie within ten
    // times the limits.
    static std::uint8_t BandOfTenths(std::uint32_t tenths) {
        if (tenths > kLowerAbove && tenths <= kLowerAtMost) return 1;
        if (tenths > kUpperAbove && tenths <= kUpperAtMost) return 2;
        return 0;
    }

    // The band of any other elevation, where the month has rates.
    static std::uint8_t BandOfElevation(double elevation) {
        if (elevation > LowerBand.above && elevation <= LowerBand.atMost) return 1;
        if (elevation > UpperBand.above && elevation <= UpperBand.atMost) return 2;
        return 0;
    }

    bool IsNoData(double elevation) const {
        // NaN reaches here only when the header's no-data value is NaN.
        return elevation == NoDataElevation || elevation == noDataValue ||
               (acceptNaN && std::isnan(elevation));
    }
};

// The temperatures of the elevations that are whole tenths from 0 to 6553.5 (the value of
// "1234.5" or "1234"), at each lapse index, as line numbers in CellRules::tabledLines: nearly
// every cell of a grid is one of them, and a look-up costs much less than the model's steps.
// Each entry is what those steps give, worked out a page at a time when first needed. Two
// bytes an entry keep the pages a grid uses in the processor's nearer caches. One table serves
// all the workers of a pass, so that each page is worked out once.
class TenthsTable {
  public:
    static constexpr std::uint32_t kTenths = 1 << 16;
    // No line: an entry not yet worked out, a temperature beyond CellRules::kTabled hundredths,
    // or -0, which keeps its sign for the summary. Such cells take the model's steps.
    static constexpr std::uint16_t kNoLine = 0;
    using Entry = std::atomic<std::uint16_t>;
    static_assert(Entry::is_always_lock_free && sizeof(Entry) == 2);

    // Writes the whole table (384 KiB), all kNoLine, on the thread that starts the pass: a
    // page of fresh memory that is read before it is written is mapped to the system's zero
    // page, and writing it later, while the workers run, would make the system stop every
    // other thread of the program to flush its address caches.
    TenthsTable();

    // The entries, [lapse * kTenths + tenths]. An entry is only ever kNoLine or its line, so
    // it needs no ordering with anything else.
    const Entry* Entries() const { return entries_.get(); }
    static std::uint16_t LineIn(const Entry* entries, std::uint8_t lapse, std::uint32_t tenths) {
        return entries[lapse * kTenths + tenths].load(std::memory_order_relaxed);
    }
    // The line number once the page of the elevation is worked out. A page that another
    // worker is working out may give kNoLine meanwhile.
    std::uint16_t Look(const CellRules& rules, std::uint8_t lapse, std::uint32_t tenths);

    // The elevation whose text is `tenths` tenths: the value the cell reader gives for it.
    static double Elevation(std::uint32_t tenths) { return static_cast<double>(tenths) / 10.0; }

  private:
    static constexpr std::uint32_t kPage = 2048;
    static constexpr std::uint32_t kPages = kTenths / kPage;

    std::unique_ptr<Entry[]> entries_;                   // [lapse][tenths]
    std::array<std::atomic<bool>, 3 * kPages> claimed_;  // a worker works the page out
};

// Cell lines with their count of no-data cells and their lowest and highest temperature, in
// hundredths (the conversion back to float keeps the order).
struct BlockLines {
    ByteBuffer text;
    std::uint64_t noDataCells = 0;
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;

    // Empties the lines and makes room for `cells` of them.
    void Reset(std::uint64_t cells, const CellRules& rules) {
        text.clear();
        noDataCells = 0;
        lowest = HUGE_VAL;
        highest = -HUGE_VAL;
        MakeRoom(cells, rules);
    }
    // Makes room for `cells` more lines.
    void MakeRoom(std::uint64_t cells, const CellRules& rules) {
        text.reserve(text.size() + cells * rules.lineRoom);
    }
};

struct BlockScan {
    FieldScan scan;                   // over the whole block, up to a bad field; line ends
                                      // counted to the bad field or the block's end
    bool hasBandCell = false;         // a cell of the block lies in a band
    std::uint8_t lapseAfter = 0;      // the lapse index after the block's last band cell
    std::size_t waitingBytes = 0;     // the text of the cells before the first band cell
    std::uint64_t waitingFields = 0;  // ... and their number
};

// Puts the zero after a block's text that the sweeps below need. Done once, before the block is
// shared: then two sweeps may read one text at once.
void EndTextWithZero(ByteBuffer& text);

// The cells of `text` from its first band cell on, whose lines do not depend on any earlier
// block, appended to `lines`; the cells before it wait for the rate entering the block. The text
// ends with EndTextWithZero, here and below.
BlockScan FormatFromFirstBandCell(const CellRules& rules, TenthsTable& table,
                                  const ByteBuffer& text, bool cut, BlockLines& lines);

// The first `fields` cells of the first `bytes` of text, with the lapse index entering them.
void FormatWithLapse(const CellRules& rules, TenthsTable& table, const ByteBuffer& text,
                     std::size_t bytes, bool cut, std::uint64_t fields, std::uint8_t lapse,
                     BlockLines& lines);

}  // namespace zorvale
