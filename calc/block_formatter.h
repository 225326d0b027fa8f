#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "byte_buffer.h"
#include "field_scan.h"
#include "lapse_model.h"

namespace zorvale {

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
    static constexpr int kTabled = 10000;
    using TabledLine = std::array<char, 16>;  // the line, then its length in the last byte
    std::unique_ptr<TabledLine[]> tabledLines;

    CellRules(const RunSettings& settings, double headerNoData, const std::string& noDataForm);

    bool IsNoData(double elevation) const {
        // NaN reaches here only when the header's no-data value is NaN.
        return elevation == NoDataElevation || elevation == noDataValue ||
               (acceptNaN && std::isnan(elevation));
    }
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

// The cells of `text` from its first band cell on, whose lines do not depend on any earlier
// block, appended to `lines`; the cells before it wait for the rate entering the block.
BlockScan FormatFromFirstBandCell(const CellRules& rules, ByteBuffer& text, bool cut,
                                  BlockLines& lines);

// The first `fields` cells of the first `bytes` of text, with the lapse index entering them.
void FormatWithLapse(const CellRules& rules, ByteBuffer& text, std::size_t bytes, bool cut,
                     std::uint64_t fields, std::uint8_t lapse, BlockLines& lines);

}  // namespace zorvale
