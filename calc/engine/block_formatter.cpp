#include "calc/engine/block_formatter.h"

#include <bit>
#include <cstring>

#include "calc/numbers/temperature_writer.h"

namespace zorvale {

void EndTextWithZero(ByteBuffer& text) {
    // The digit loops run without a bound check: the text always ends before a byte that is
    // neither a digit nor a point.
    static_assert(ByteBuffer::kSlack >= 1);
    text.data()[text.size()] = '\0';
}

namespace {

constexpr std::size_t kLongestLine = 48;  // sign, "1.234568E+38", blank, CR LF, with room

// The lowest and highest temperature, in hundredths, of the cells so far.
struct Range {
    double lowest;
    double highest;
    void Take(double hundredths) {
        lowest = std::min(lowest, hundredths);
        highest = std::max(highest, hundredths);
    }
    // The lowest and highest of a run of tabled cells, if the run had any; the run starts anew.
    void Take(std::uint16_t& lowestLine, std::uint16_t& highestLine) {
        if (lowestLine > highestLine) return;
        lowest = std::min(lowest, static_cast<double>(CellRules::HundredthsOfLine(lowestLine)));
        highest = std::max(highest, static_cast<double>(CellRules::HundredthsOfLine(highestLine)));
        lowestLine = UINT16_MAX;
        highestLine = 0;
    }
};

// Whether an unsigned plain number of `digits`, with one decimal or none, is one of the table's
// elevations in whole tenths.
constexpr bool InTenthsTable(std::uint64_t digits, bool oneDecimal) {
    return digits < (oneDecimal ? TenthsTable::kTenths : TenthsTable::kTenths / 10);
}

// A field of at most four digits, with one decimal or none, then a separator: most fields of a
// grid. Read a word at a time; length 0 for any other field. The text ends with a zero, which
// is none of these, so the bytes that decide are always the text's own.
struct ShortTenths {
    std::uint32_t tenths;
    unsigned length;
};
inline ShortTenths ReadShortTenths(const char* p) {
    static_assert(ByteBuffer::kSlack >= 8);
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);  // the first byte is the lowest
    // A byte is a digit when it is below 10 once '0' is taken away; a borrow or carry out of
    // a byte that is not a digit changes only the bytes after it.
    const std::uint64_t less = word - 0x3030303030303030U;
    const std::uint64_t notDigits = (less | (less + 0x7676767676767676U)) & 0x8080808080808080U;
    // The last byte counts as no digit, which spares the check for a word of digits only.
    const unsigned digits =
        static_cast<unsigned>(std::countr_zero(notDigits | 0x8000000000000000U)) / 8;
    if (digits > 4) return {0, 0};
    const unsigned shift = 8 * digits;
    // The digits moved to the top of the low four bytes, then summed in pairs, then in fours.
    std::uint64_t whole = static_cast<std::uint32_t>(word << (32 - shift)) & 0x0F0F0F0FU;
    whole = ((whole * 2561) >> 8) & 0x00FF00FFU;
    whole = ((whole * 6553601) >> 16) & 0xFFFFU;
    const std::uint64_t rest = word >> shift;  // from the byte after the digits
    const unsigned after = static_cast<unsigned char>(rest);
    if (after == '.') {
        const unsigned fraction = static_cast<unsigned char>(rest >> 8) - '0';
        const auto next = static_cast<char>(rest >> 16);
        const auto tenths = static_cast<std::uint32_t>(whole * 10 + fraction);
        if (fraction < 10 && IsSeparator(next) && InTenthsTable(tenths, true))
            return {tenths, digits + 2};
    } else if (digits != 0 && IsSeparator(static_cast<char>(after)) &&
               InTenthsTable(whole, false)) {
        return {static_cast<std::uint32_t>(whole * 10), digits};
    }
    return {0, 0};
}

// Any other field: its tenths when it has whole tenths after all, else its value; or why it is
// no cell. Apart from the loop of cells, so that the loop keeps its values in registers.
struct OtherField {
    const char* end;  // past the separator after the field, or the field's end if it is bad
    std::uint32_t tenths = CellRules::kNoTenths;
    double elevation = 0.0;
    FieldProblem problem = FieldProblem::None;
};
[[gnu::noinline]] OtherField ReadOtherField(const char* p, const char* end, bool cut,
                                            bool acceptNaN) {
    OtherField result{p};
    const char* const fieldStart = p;
    // Plain decimals of a few digits are read in the sweep that finds their end. An integer of
    // at most 15 digits divided by an exact power of ten is correctly rounded, the value the
    // general reader gives.
    const bool negative = *p == '-';
    p += negative;
    const char* digitsStart = p;
    std::uint64_t digits = 0;
    const auto readDigits = [&] {
        unsigned digit;
        while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
            digits = digits * 10 + digit;
            ++p;
        }
    };
    readDigits();
    std::ptrdiff_t decimals = 0;
    const bool point = *p == '.';
    if (point) {
        const char* fractionStart = ++p;
        readDigits();
        decimals = p - fractionStart;
    }
    const auto count = (p - digitsStart) - point;
    const bool ended = p == end ? !cut : (p < end && IsSeparator(*p));
    if (ended && count > 0 && count <= 15) {
        result.end = p + (p != end);  // over the separator just seen
        if (!negative && decimals <= 1 && InTenthsTable(digits, decimals == 1)) {
            result.tenths = static_cast<std::uint32_t>(decimals == 1 ? digits : digits * 10);
        } else {
            result.elevation = static_cast<double>(digits);
            if (decimals != 0) result.elevation /= kExactPowersOfTen[decimals];
            if (negative) result.elevation = -result.elevation;
        }
        return result;
    }
    // Everything else: exponents, long numbers, nan, and fields that are no number.
    p = fieldStart;
    while (p != end && !IsSeparator(*p)) ++p;
    const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
    result.problem = ReadField(field, p == end && cut, acceptNaN, result.elevation);
    result.end = p;
    return result;
}

// One cell as a sweep reads it: by its tenths when they are whole (see TenthsTable), else by its
// value.
struct Cell {
    std::uint32_t tenths;
    double elevation;
    bool noData;
    std::uint8_t band;
};

// A cell's line when the table has none, by the model's steps, and its temperature in
// hundredths. Apart from the loop of cells, which seldom needs it.
struct ModelLine {
    char* end;
    double hundredths;
};
[[gnu::noinline]] ModelLine WriteByTheModel(const CellRules& rules, double elevation,
                                            std::uint8_t lapse, char* out) {
    const double hundredths = Hundredths(UnroundedTemperature(
        elevation, rules.anchorTemperature, rules.anchorElevation, rules.lapses[lapse]));
    if (std::fabs(hundredths) <= CellRules::kTabled) {
        const CellRules::TabledLine& text = rules.LineOfHundredths(static_cast<int>(hundredths));
        std::memcpy(out, text.data(), text.size());
        out += text.back();
    } else {
        out = WriteHundredths(out, hundredths);
        *out++ = '\r';
        *out++ = '\n';
    }
    return {out, hundredths};
}

template <bool kWaitForBand>
BlockScan Scan(const CellRules& rules, TenthsTable& table, const char* begin, const char* end,
               bool cut, std::uint64_t maxFields, std::uint8_t lapse, BlockLines& lines) {
    BlockScan result;
    FieldScan& scan = result.scan;
    const std::uint32_t noDataTenths = rules.noDataTenths;
    const bool hasRates = rules.rates.has_value();
    std::uint64_t fields = 0;
    const char* p = begin;
    const char* fieldStart = p;

    // The next cell; false at the end of the text or at a bad field, which `scan` is then told
    // of.
    const auto next = [&](Cell& cell) {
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
                scan.badField =
                    std::string_view(fieldStart, static_cast<std::size_t>(p - fieldStart));
                return false;
            }
            cell.tenths = other.tenths;
            cell.elevation = other.elevation;
        }
        if (cell.tenths != CellRules::kNoTenths) {
            cell.noData = cell.tenths == noDataTenths;
            if (!cell.noData && hasRates) cell.band = CellRules::BandOfTenths(cell.tenths);
        } else {
            cell.noData = rules.IsNoData(cell.elevation);
            if (hasRates && !cell.noData) cell.band = CellRules::BandOfElevation(cell.elevation);
        }
        return true;
    };

    Cell cell;
    bool writing = !kWaitForBand;
    if constexpr (kWaitForBand) {
        // The cells before the first band cell wait for the rate entering the block.
        while (fields < maxFields && next(cell)) {
            if (cell.band != 0) {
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

    char* out = lines.text.data() + lines.text.size();
    std::uint64_t noDataCells = 0;
    // The lowest and highest tabled temperatures since the last untabled one, as line numbers,
    // which are in the order of the temperatures: integers, cheaper to compare, with one zero.
    std::uint16_t lowestLine = UINT16_MAX;
    std::uint16_t highestLine = 0;
    Range range{lines.lowest, lines.highest};
    // Copies, which the compiler can keep in registers: the lines written may alias anything.
    const CellRules::TabledLine* const tabledLines = rules.tabledLines.get();
    const char* const noDataText = rules.noDataText.data();
    const std::size_t noDataSize = rules.noDataText.size();
    const TenthsTable::Entry* const tenthsEntries = table.Entries();
    while (writing && fields < maxFields && next(cell)) {
        ++fields;
        if (cell.noData) {
            std::memcpy(out, noDataText, noDataSize);
            out += noDataSize;
            ++noDataCells;
            continue;
        }
        if (cell.band != 0) lapse = cell.band;
        std::uint16_t line = TenthsTable::kNoLine;
        if (cell.tenths != CellRules::kNoTenths) {
            line = TenthsTable::LineIn(tenthsEntries, lapse, cell.tenths);
            if (line == TenthsTable::kNoLine) [[unlikely]]
                line = table.Look(rules, lapse, cell.tenths);
        }
        if (line != TenthsTable::kNoLine) [[likely]] {
            std::memcpy(out, tabledLines[line].data(), sizeof(CellRules::TabledLine));
            out += tabledLines[line].back();
            lowestLine = std::min(lowestLine, line);
            highestLine = std::max(highestLine, line);
        } else {
            const ModelLine written = WriteByTheModel(rules,
                                                      cell.tenths != CellRules::kNoTenths
                                                          ? TenthsTable::Elevation(cell.tenths)
                                                          : cell.elevation,
                                                      lapse, out);
            out = written.end;
            // In reading order, so that of equal lowest or highest values the first is kept,
            // down to the sign of a zero.
            range.Take(lowestLine, highestLine);
            range.Take(written.hundredths);
        }
    }
    // Line ends matter only for the position in a message and for where the next block begins,
    // so they are counted in one sweep apart from the fields.
    scan.lineEnds =
        CountLineEnds(begin, scan.problem != FieldProblem::None ? scan.badField.data() : end);
    scan.fields = fields;
    result.lapseAfter = lapse;
    lines.text.resize(static_cast<std::size_t>(out - lines.text.data()));
    lines.noDataCells += noDataCells;
    range.Take(lowestLine, highestLine);
    lines.lowest = range.lowest;
    lines.highest = range.highest;
    return result;
}

static_assert(UpperBand.atMost * 10 < TenthsTable::kTenths);

}  // namespace

CellRules::CellRules(const RunSettings& settings, double headerNoData,
                     const std::string& noDataForm)
    : anchorTemperature(settings.AnchorTemperature),
      anchorElevation(settings.AnchorElevation),
      rates(RatesForMonth(settings.Month)),
      noDataValue(headerNoData),
      acceptNaN(std::isnan(headerNoData)),
      noDataText(noDataForm + "\r\n"),
      lineRoom(std::max(noDataText.size(), kLongestLine)) {
    if (rates) lapses = {0.0F, (*rates)[0], (*rates)[1]};
    // The one whole number of tenths, if any, whose elevation is the header's no-data value.
    if (headerNoData >= 0.0 && headerNoData < TenthsTable::kTenths / 10.0) {
        const auto tenths = static_cast<std::uint32_t>(std::lround(headerNoData * 10.0));
        if (TenthsTable::Elevation(tenths) == headerNoData) noDataTenths = tenths;
    }
    tabledLines = std::make_unique<TabledLine[]>(2 * kTabled + 2);
    for (int k = -kTabled; k <= kTabled; ++k) {
        TabledLine& line = tabledLines[LineNumber(k)];
        char* end = WriteHundredths(line.data(), k);
        *end++ = '\r';
        *end++ = '\n';
        line.back() = static_cast<char>(end - line.data());
    }
}

TenthsTable::TenthsTable() : entries_(std::make_unique<Entry[]>(3 * kTenths)) {
    for (std::atomic<bool>& claimed : claimed_) claimed.store(false, std::memory_order_relaxed);
}

std::uint16_t TenthsTable::Look(const CellRules& rules, std::uint8_t lapse, std::uint32_t tenths) {
    const std::uint32_t page = (lapse * kTenths + tenths) / kPage;
    std::atomic<bool>& claimed = claimed_[page];
    if (!claimed.load(std::memory_order_relaxed) &&
        !claimed.exchange(true, std::memory_order_relaxed)) {
        Entry* const lines = &entries_[page * kPage];
        const std::uint32_t first = tenths / kPage * kPage;
        for (std::uint32_t i = 0; i < kPage; ++i) {
            const double hundredths =
                Hundredths(UnroundedTemperature(Elevation(first + i), rules.anchorTemperature,
                                                rules.anchorElevation, rules.lapses[lapse]));
            const bool tabled = std::fabs(hundredths) <= CellRules::kTabled &&
                                !(hundredths == 0.0 && std::signbit(hundredths));
            lines[i].store(
                tabled ? CellRules::LineNumber(static_cast<std::int32_t>(hundredths)) : kNoLine,
                std::memory_order_relaxed);
        }
    }
    return LineIn(entries_.get(), lapse, tenths);
}

BlockScan FormatFromFirstBandCell(const CellRules& rules, TenthsTable& table,
                                  const ByteBuffer& text, bool cut, BlockLines& lines) {
    return Scan<true>(rules, table, text.data(), text.data() + text.size(), cut, UINT64_MAX, 0,
                      lines);
}

void FormatWithLapse(const CellRules& rules, TenthsTable& table, const ByteBuffer& text,
                     std::size_t bytes, bool cut, std::uint64_t fields, std::uint8_t lapse,
                     BlockLines& lines) {
    Scan<false>(rules, table, text.data(), text.data() + bytes, cut && bytes == text.size(), fields,
                lapse, lines);
}

}  // namespace zorvale
