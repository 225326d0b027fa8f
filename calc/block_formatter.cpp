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

template <bool kWaitForBand>
BlockScan Scan(const CellRules& rules, const char* begin, const char* end, bool cut,
               std::uint64_t maxFields, std::uint8_t lapse, BlockLines& lines) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    BlockScan result;
    FieldScan& scan = result.scan;
    bool writing = !kWaitForBand;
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
        while ((digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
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
        const auto count = (p - digitsStart) - point;
        const bool ended = p == end ? !cut : (p < end && IsSeparator(*p));
        double elevation;
        if (ended && count > 0 && count <= 15) [[likely]] {
            elevation = static_cast<double>(digits);
            if (decimals != 0) elevation /= kPowersOfTen[decimals];
            if (negative) elevation = -elevation;
            p += p != end;  // over the separator just seen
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
                break;
            }
        }

        const bool noData = rules.IsNoData(elevation);
        std::uint8_t band = 0;
        if (rules.rates && !noData) {
            if (elevation > LowerBand.above && elevation <= LowerBand.atMost) {
                band = 1;
            } else if (elevation > UpperBand.above && elevation <= UpperBand.atMost) {
                band = 2;
            }
        }
        if (!writing) {
            if (band == 0) {
                ++scan.fields;
                continue;
            }
            writing = true;
            result.waitingBytes = static_cast<std::size_t>(fieldStart - begin);
            result.waitingFields = scan.fields;
        }
        if (noData) {
            std::memcpy(out, rules.noDataText.data(), rules.noDataText.size());
            out += rules.noDataText.size();
            ++noDataCells;
        } else {
            if (band != 0) {
                lapse = band;
                result.hasBandCell = true;
            }
            const double hundredths = Hundredths(UnroundedTemperature(
                elevation, rules.anchorTemperature, rules.anchorElevation, rules.lapses[lapse]));
            if (std::fabs(hundredths) <= CellRules::kTabled) [[likely]] {
                const CellRules::TabledLine& line =
                    rules.tabledLines[static_cast<int>(hundredths) + CellRules::kTabled];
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
    tabledLines = std::make_unique<TabledLine[]>(2 * kTabled + 1);
    for (int k = -kTabled; k <= kTabled; ++k) {
        TabledLine& line = tabledLines[k + kTabled];
        char* end = WriteHundredths(line.data(), k);
        *end++ = '\r';
        *end++ = '\n';
        line.back() = static_cast<char>(end - line.data());
    }
}

BlockScan FormatFromFirstBandCell(const CellRules& rules, ByteBuffer& text, bool cut,
                                  BlockLines& lines) {
    EndWithZero(text);
    return Scan<true>(rules, text.data(), text.data() + text.size(), cut, UINT64_MAX, 0, lines);
}

void FormatWithLapse(const CellRules& rules, ByteBuffer& text, std::size_t bytes, bool cut,
                     std::uint64_t fields, std::uint8_t lapse, BlockLines& lines) {
    EndWithZero(text);
    Scan<false>(rules, text.data(), text.data() + bytes, cut && bytes == text.size(), fields, lapse,
                lines);
}

}  // namespace zorvale
