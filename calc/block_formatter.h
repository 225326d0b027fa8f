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
    bool acceptNaN = false;  // NaN cells are no-data when the header's no-data value is NaN
    std::string noDataText;
    std::size_t lineRoom = 0;  // the most one cell's line can take, CR LF included

    CellRules(const RunSettings& settings, double headerNoData, const std::string& noDataLine);

    bool IsNoData(double elevation) const {
        return elevation == NoDataElevation || elevation == noDataValue || std::isnan(elevation);
    }
};

// Cell lines with their count of no-data cells and their lowest and highest temperature.
struct BlockLines {
    ByteBuffer text;
    std::uint64_t noDataCells = 0;
    float lowest = HUGE_VALF;
    float highest = -HUGE_VALF;

    // Makes room for `cells` lines; the writer copies whole 16-byte words into the buffer's
    // slack.
    void Reset(std::uint64_t cells, const CellRules& rules) {
        text.clear();
        text.reserve(cells * rules.lineRoom);
        noDataCells = 0;
        lowest = HUGE_VALF;
        highest = -HUGE_VALF;
    }
};

struct BlockScan {
    FieldScan scan;                    // over the whole block, up to a bad field; line ends
                                       // counted to the bad field or the block's end
    bool hasBandCell = false;          // a cell of the block lies in a band
    std::uint8_t lapseAfter = 0;       // the lapse index after the block's last band cell
    std::size_t waitingBytes = 0;      // the text of the cells before the first band cell
    std::uint64_t waitingFields = 0;   // ... and their number
};

// Turns cell text into cell lines. One per worker thread: it keeps a cache of the lines of the
// field texts it has met, since a grid repeats the same few thousand elevations millions of
// times, and a line depends only on the field's text and the lapse rate in force.
class BlockFormatter {
public:
    explicit BlockFormatter(const CellRules& rules);
    ~BlockFormatter();
    BlockFormatter(const BlockFormatter&) = delete;
    BlockFormatter& operator=(const BlockFormatter&) = delete;

    // The cells of `text` from its first band cell on, whose lines do not depend on any earlier
    // block, appended to `lines`; the cells before it wait for the rate entering the block.
    BlockScan FormatFromFirstBandCell(ByteBuffer& text, bool cut, BlockLines& lines);

    // The first `fields` cells of text, with the lapse index entering them.
    void FormatWithLapse(ByteBuffer& text, std::size_t bytes, bool cut, std::uint64_t fields,
                         std::uint8_t lapse, BlockLines& lines);

    // Lets the fast path read whole words past the last character of a block.
    static void PadForWordReads(ByteBuffer& text);

private:
    struct Line;
    template <bool kWaitForBand>
    BlockScan Scan(const char* begin, const char* end, bool cut, std::uint64_t maxFields,
                   std::uint8_t lapse, BlockLines& lines);
    const Line* Miss(Line& slot, std::uint64_t key0, std::uint64_t key1, const char* field,
                     std::size_t length, std::uint8_t lapse);
    void Compute(double elevation, std::uint8_t lapse, Line& line);

    const CellRules& rules_;
    std::unique_ptr<Line[]> cache_;
    std::unique_ptr<Line> scratch_;
    std::unique_ptr<char[]> longText_;  // the text of a line too long for the cache
};

}  // namespace zorvale
