/*
 * Turns blocks of elevation text into temperature lines in one sweep, carrying along the lapse
 * index that band cells set. A block takes two calls: FormatFromFirstBandCell writes from the
 * first band cell on and reports how much text comes before it, and FormatWithLapse writes that
 * earlier part once the index entering the block is known. Both run Scan, which reads a field,
 * classifies it, gets its hundredths from the TenthsTable or the model, and copies a ready line
 * from CellRules or writes one. Room for the lines must be reserved in BlockLines beforehand.
 */
#include "block_formatter.h"

#include <cstring>

#include "temperature_writer.h"

namespace zorvale {
namespace {

constexpr std::size_t kLongestLine = 48;  // sign, "1.234568E+38", blank, CR LF, with room

// Lets the digit loop below run without a bound check: the text always ends before a byte
// that is neither a digit nor a point.
void EndWithZero(ByteBuffer& text) {
    static_assert(ByteBuffer::kSlack >= 1);
    text.data()[text.size()] = '\0';
}

// With kWaitForBand, cells before the first band cell are only counted; without it, writing starts
// at once with the given lapse. Separators are skipped before each field, so runs of them and line
// breaks yield no empty cells.
template <bool kWaitForBand>
BlockScan Scan(const CellRules& rules, TenthsTable& table, const char* begin, const char* end,
               bool cut, std::uint64_t maxFields, std::uint8_t lapse, BlockLines& lines) {
    BlockScan result;
    FieldScan& scan = result.scan;
    bool writing = !kWaitForBand;
    // Lines go straight into the reserved space past size(), with no check per cell; the text
    // counts them only after the resize at the end.
    char* out = lines.text.data() + lines.text.size();
    std::uint64_t noDataCells = 0;
    double lowest = lines.lowest;
    double highest = lines.highest;
    const char* p = begin;
    while (scan.fields < maxFields) {
        while (p != end && IsSeparator(*p)) ++p;
        if (p == end) break;
        const char* fieldStart = p;

        // Most fields are plain decimals of a few digits: read in the sweep that finds their
        // end. An integer of at most 15 digits divided by an exact power of ten is correctly
        // rounded, the value the general reader gives.
        const bool negative = *p == '-';
        p += negative;
        const char* digitsStart = p;
        std::uint64_t digits = 0;
        unsigned digit;
        // The subtraction is unsigned, so a byte below '0' wraps to a huge number and one
        // comparison rejects both sides: '7' gives 7, while '-' does not pass.
        while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
            // This may wrap around on a very long field, but more than 15 digits lead to the
            // general reader, so the wrapped value is not used.
            digits = digits * 10 + digit;
            ++p;
        }
        std::ptrdiff_t decimals = 0;
        const bool point = *p == '.';
        if (point) {
            const char* fractionStart = ++p;
            while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
                digits = digits * 10 + digit;
                ++p;
            }
            decimals = p - fractionStart;
        }
        // The point is not a digit: "12.5" spans four characters and counts 3. A lone "-" or "."
        // counts 0 and goes to the general reader.
        const auto count = (p - digitsStart) - point;
        // At the end of a cut text the field may be incomplete, so it does not count as ended. The
        // test p < end matters when only a prefix is scanned: the zero stands after the whole
        // text, so the digit loop can run past this end.
        const bool ended = p == end ? !cut : (p < end && IsSeparator(*p));

        // An elevation in whole tenths is classified and looked up by its tenths; any other
        // by its value.
        double elevation = 0.0;
        std::uint32_t tenths = CellRules::kNoTenths;
        bool noData;
        std::uint8_t band = 0;
        if (ended && count > 0 && count <= 15) [[likely]] {
            p += p != end;  // over the separator just seen
            // "123.4" has digits 1234 and becomes tenths 1234; "123" becomes 1230; "12.50" has two
            // decimals and goes by value as 1250 / 100. Signed fields go by value too, which keeps
            // the sign of "-0".
            if (!negative && decimals <= 1 &&
                digits < (decimals == 1 ? TenthsTable::kTenths : TenthsTable::kTenths / 10))
                [[likely]] {
                tenths = static_cast<std::uint32_t>(decimals == 1 ? digits : digits * 10);
                noData = tenths == rules.noDataTenths;
                if (!noData && rules.rates) band = CellRules::BandOfTenths(tenths);
            } else {
                elevation = static_cast<double>(digits);
                if (decimals != 0) elevation /= kExactPowersOfTen[decimals];
                if (negative) elevation = -elevation;
            }
        } else {
            // Everything else: exponents, long numbers, nan, and fields that are no number.
            p = fieldStart;
            while (p != end && !IsSeparator(*p)) ++p;
            const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
            const FieldProblem problem =
                ReadField(field, p == end && cut, rules.acceptNaN, elevation);
            if (problem != FieldProblem::None) {
                scan.problem = problem;
                scan.badField = field;
                // The bad field is not counted, so scan.fields is its index within the block, and
                // the lines of the cells before it are kept.
                break;
            }
        }
        if (tenths == CellRules::kNoTenths) {
            noData = rules.IsNoData(elevation);
            if (rules.rates && !noData) {
                // Bands are open below and closed above: an elevation equal to `above` is outside,
                // one equal to `atMost` inside.
                if (elevation > LowerBand.above && elevation <= LowerBand.atMost) {
                    band = 1;
                } else if (elevation > UpperBand.above && elevation <= UpperBand.atMost) {
                    band = 2;
                }
            }
        }

        // No-data cells wait as well, since their band stays 0.
        if (!writing) {
            if (band == 0) {
                ++scan.fields;
                continue;
            }
            writing = true;
            // If the third field of "300 400 500" is the first band cell, waitingBytes is 8 and
            // waitingFields 2, just what FormatWithLapse needs.
            result.waitingBytes = static_cast<std::size_t>(fieldStart - begin);
            result.waitingFields = scan.fields;
        }
        if (noData) {
            std::memcpy(out, rules.noDataText.data(), rules.noDataText.size());
            out += rules.noDataText.size();
            ++noDataCells;
        } else {
            // The index stays in force for later cells outside both bands, until another band cell
            // replaces it.
            if (band != 0) {
                lapse = band;
                result.hasBandCell = true;
            }
            double hundredths;
            std::int32_t tabled = TenthsTable::kNotTabled;
            if (tenths != CellRules::kNoTenths) tabled = table.Get(rules, lapse, tenths);
            if (tabled != TenthsTable::kNotTabled) [[likely]] {
                hundredths = tabled;
            } else {
                // A cell read by its tenths still has elevation 0.0 here, so its value must be
                // restored before the model uses it.
                if (tenths != CellRules::kNoTenths) elevation = TenthsTable::Elevation(tenths);
                hundredths =
                    Hundredths(UnroundedTemperature(elevation, rules.anchorTemperature,
                                                    rules.anchorElevation, rules.lapses[lapse]));
            }
            if (std::fabs(hundredths) <= CellRules::kTabled) [[likely]] {
                const CellRules::TabledLine& line =
                    rules.tabledLines[static_cast<int>(hundredths) + CellRules::kTabled];
                // The whole array is copied at a fixed size, but `out` moves only by the length in
                // the last byte, so the next line overwrites the surplus.
                std::memcpy(out, line.data(), line.size());
                out += line.back();
            } else {
                out = WriteHundredths(out, hundredths);
                *out++ = '\r';
                *out++ = '\n';
            }
            lowest = std::min(lowest, hundredths);
            highest = std::max(highest, hundredths);
        }
        ++scan.fields;
    }
    // No band cell came, so no line was added. After a bad field, the bytes include that field but
    // the count does not.
    if (!writing) {
        result.waitingBytes = static_cast<std::size_t>(p - begin);
        result.waitingFields = scan.fields;
    }
    // Line ends matter only for the position in a message and for where the next block begins,
    // so they are counted in one sweep apart from the fields.
    scan.lineEnds =
        CountLineEnds(begin, scan.problem != FieldProblem::None ? scan.badField.data() : end);
    result.lapseAfter = lapse;
    lines.text.resize(static_cast<std::size_t>(out - lines.text.data()));
    lines.noDataCells += noDataCells;
    lines.lowest = lowest;
    lines.highest = highest;
    return result;
}

static_assert(UpperBand.atMost * 10 < TenthsTable::kTenths);

}  // namespace

// lineRoom is computed from noDataText, so noDataText must stay declared before it in the struct.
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
        // The rounded tenths must give back the exact value: 12.5 yields 125 and matches, while
        // 12.34 yields 123, which does not, and is then recognised by value only.
        const auto tenths = static_cast<std::uint32_t>(std::lround(headerNoData * 10.0));
        if (TenthsTable::Elevation(tenths) == headerNoData) noDataTenths = tenths;
    }
    // Index 0 holds -10000 hundredths, 10000 holds zero and 20000 holds 10000, hence the extra
    // element.
    tabledLines = std::make_unique<TabledLine[]>(2 * kTabled + 1);
    for (int k = -kTabled; k <= kTabled; ++k) {
        TabledLine& line = tabledLines[k + kTabled];
        char* end = WriteHundredths(line.data(), k);
        *end++ = '\r';
        *end++ = '\n';
        line.back() = static_cast<char>(end - line.data());
    }
}

// Entries come from the same model steps that Scan uses for untabled cells, so both routes agree.
// They depend on the anchors and rates in `rules`, so a table filled for one CellRules does not
// fit another.
void TenthsTable::Fill(const CellRules& rules, std::uint8_t lapse, std::uint32_t page) {
    for (std::uint32_t tenths = page * kPage; tenths < (page + 1) * kPage; ++tenths) {
        const double hundredths =
            Hundredths(UnroundedTemperature(Elevation(tenths), rules.anchorTemperature,
                                            rules.anchorElevation, rules.lapses[lapse]));
        // An integer cannot hold NaN, values beyond its range or the sign of -0.0; such entries
        // are left to the model.
        const bool whole =
            std::fabs(hundredths) <= INT32_MAX && !(hundredths == 0.0 && std::signbit(hundredths));
        hundredths_[lapse * kTenths + tenths] =
            whole ? static_cast<std::int32_t>(hundredths) : kNotTabled;
    }
    filled_[lapse][page] = true;
}

// The starting index 0 reaches no written line, because the first cell written is a band cell and
// sets its own.
BlockScan FormatFromFirstBandCell(const CellRules& rules, TenthsTable& table, ByteBuffer& text,
                                  bool cut, BlockLines& lines) {
    EndWithZero(text);
    return Scan<true>(rules, table, text.data(), text.data() + text.size(), cut, UINT64_MAX, 0,
                      lines);
}

// `cut` applies only when `bytes` reaches the end of the text; a shorter prefix ends at a known
// place.
void FormatWithLapse(const CellRules& rules, TenthsTable& table, ByteBuffer& text,
                     std::size_t bytes, bool cut, std::uint64_t fields, std::uint8_t lapse,
                     BlockLines& lines) {
    EndWithZero(text);
    Scan<false>(rules, table, text.data(), text.data() + bytes, cut && bytes == text.size(), fields,
                lapse, lines);
}

}  // namespace zorvale
