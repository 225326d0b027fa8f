#include "block_formatter.h"

#include <bit>
#include <cstring>

#include "temperature_writer.h"

namespace zorvale {
namespace {

constexpr unsigned kCacheBits = 15;
constexpr std::size_t kLongLine = 64;

enum LineFlags : std::uint8_t { kNoData = 1, kBand = 2, kLong = 4 };

std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;  // the grid's bytes in reading order from the lowest byte up (little-endian)
}

// One bit per byte below '-' (0x2D): every separator is, no character of a number is. Exact for
// the lowest such byte, which is all that is used.
std::uint64_t BytesBelowDash(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    return (word - kOnes * 0x2D) & ~word & kHighs;
}

}  // namespace

static_assert(std::endian::native == std::endian::little,
              "the word-at-a-time field reader assumes little-endian words");

struct BlockFormatter::Line {
    std::uint64_t key[2];  // the field's text, zero-padded; the top byte holds the lapse index
    float temperature;
    std::uint8_t length;      // of the line, CR LF included
    std::uint8_t lapseAfter;  // the lapse index in force after this cell
    std::uint8_t flags;
    char text[16];
};

CellRules::CellRules(const RunSettings& settings, double headerNoData,
                     const std::string& noDataLine)
    : anchorTemperature(settings.AnchorTemperature),
      anchorElevation(settings.AnchorElevation),
      rates(RatesForMonth(settings.Month)),
      noDataValue(headerNoData),
      acceptNaN(std::isnan(headerNoData)),
      noDataText(noDataLine + "\r\n"),
      lineRoom(std::max<std::size_t>(noDataText.size(), kLongLine) + 16) {
    if (rates) lapses = {0.0F, (*rates)[0], (*rates)[1]};
}

BlockFormatter::BlockFormatter(const CellRules& rules)
    : rules_(rules),
      cache_(std::make_unique<Line[]>(std::size_t{1} << kCacheBits)),
      scratch_(std::make_unique<Line>()),
      longText_(std::make_unique<char[]>(kLongLine)) {}

BlockFormatter::~BlockFormatter() = default;

void BlockFormatter::PadForWordReads(ByteBuffer& text) {
    static_assert(ByteBuffer::kSlack >= 16);
    std::memset(text.data() + text.size(), 0, 16);
}

void BlockFormatter::Compute(double elevation, std::uint8_t lapse, Line& line) {
    line.flags = 0;
    line.lapseAfter = lapse;
    if (rules_.IsNoData(elevation)) {
        line.flags = kNoData;
        return;
    }
    if (rules_.rates) {
        if (elevation > LowerBand.above && elevation <= LowerBand.atMost) {
            line.lapseAfter = 1;
            line.flags = kBand;
        } else if (elevation > UpperBand.above && elevation <= UpperBand.atMost) {
            line.lapseAfter = 2;
            line.flags = kBand;
        }
    }
    const double hundredths =
        Hundredths(UnroundedTemperature(elevation, rules_.anchorTemperature,
                                        rules_.anchorElevation, rules_.lapses[line.lapseAfter]));
    line.temperature = ToSingle(hundredths / 100.0);
    char text[kLongLine];
    char* end = WriteHundredths(text, hundredths);
    *end++ = '\r';
    *end++ = '\n';
    line.length = static_cast<std::uint8_t>(end - text);
    if (line.length <= sizeof line.text) {
        std::memcpy(line.text, text, line.length);
    } else {
        std::memcpy(longText_.get(), text, line.length);
        line.flags |= kLong;
    }
}

// The line of a field of at most 15 characters that missed the cache, or null when the field is
// not a number the cells may hold (the general route then reports it).
const BlockFormatter::Line* BlockFormatter::Miss(Line& slot, std::uint64_t key0,
                                                 std::uint64_t key1, const char* field,
                                                 std::size_t length, std::uint8_t lapse) {
    double elevation;
    if (ParseNumber(std::string_view(field, length), elevation) != NumberParse::Ok) {
        return nullptr;
    }
    if (!std::isfinite(elevation) && !(rules_.acceptNaN && std::isnan(elevation))) return nullptr;
    Compute(elevation, lapse, *scratch_);
    if (scratch_->flags & kLong) return scratch_.get();
    slot = *scratch_;
    slot.key[0] = key0;
    slot.key[1] = key1;
    return &slot;
}

template <bool kWaitForBand>
BlockScan BlockFormatter::Scan(const char* begin, const char* end, bool cut,
                               std::uint64_t maxFields, std::uint8_t lapse, BlockLines& lines) {
    BlockScan result;
    FieldScan& scan = result.scan;
    bool writing = !kWaitForBand;
    char* out = lines.text.data() + lines.text.size();
    std::uint64_t noDataCells = 0;
    float lowest = lines.lowest;
    float highest = lines.highest;
    const char* p = begin;
    while (scan.fields < maxFields) {
        while (p != end && IsSeparator(*p)) ++p;
        if (p == end) break;
        const char* fieldStart = p;
        const Line* line = nullptr;

        // Fast route: the field's length from whole words, its line from the cache, keyed by
        // the field's text (zero-padded) with the lapse index in the top byte.
        if (end - p > 16) {
            const std::uint64_t word0 = LoadWord(p);
            const std::uint64_t word1 = LoadWord(p + 8);
            std::uint64_t key0 = word0;
            std::uint64_t key1 = 0;
            std::size_t length = 16;
            if (const std::uint64_t below = BytesBelowDash(word0)) {
                length = static_cast<std::size_t>(std::countr_zero(below)) / 8;
                key0 &= ~(~0ULL << (8 * length));  // length < 8 here
            } else if (const std::uint64_t further = BytesBelowDash(word1)) {
                length = 8 + static_cast<std::size_t>(std::countr_zero(further)) / 8;
                key1 = word1 & ~(~0ULL << (8 * (length - 8)));
            }
            if (length != 0 && length < 16 && IsSeparator(p[length])) {
                key1 |= static_cast<std::uint64_t>(lapse) << 56;
                const std::uint64_t hash = (key0 ^ (key1 * 0xC2B2AE3D27D4EB4FULL) ^ (key0 >> 31)) *
                                           0x9E3779B97F4A7C15ULL;
                Line& slot = cache_[hash >> (64 - kCacheBits)];
                line = (slot.key[0] == key0 && slot.key[1] == key1)
                           ? &slot
                           : Miss(slot, key0, key1, p, length, lapse);
                // The separator after the field is known: step over it at once.
                if (line != nullptr) p += length + 1;
            }
        }

        // General route: long fields, fields at the end of the block, and every bad field.
        if (line == nullptr) {
            p = fieldStart;
            while (p != end && !IsSeparator(*p)) ++p;
            const std::string_view field(fieldStart, static_cast<std::size_t>(p - fieldStart));
            double elevation;
            const NumberParse parse = ParseNumber(field, elevation);
            FieldProblem problem = FieldProblem::None;
            if (p == end && cut) {
                problem = FieldProblem::TooLong;
            } else if (parse == NumberParse::NotANumber) {
                problem = FieldProblem::NotANumber;
            } else if (parse == NumberParse::OutOfRange) {
                problem = FieldProblem::OutOfRange;
            } else if (!std::isfinite(elevation) &&
                       !(rules_.acceptNaN && std::isnan(elevation))) {
                problem = FieldProblem::NotFinite;
            }
            if (problem != FieldProblem::None) {
                scan.problem = problem;
                scan.badField = field;
                break;
            }
            Compute(elevation, lapse, *scratch_);
            line = scratch_.get();
        }

        if (!writing) {
            if (!(line->flags & kBand)) {
                ++scan.fields;
                continue;
            }
            writing = true;
            result.waitingBytes = static_cast<std::size_t>(fieldStart - begin);
            result.waitingFields = scan.fields;
        }
        if (line->flags & kNoData) {
            std::memcpy(out, rules_.noDataText.data(), rules_.noDataText.size());
            out += rules_.noDataText.size();
            ++noDataCells;
        } else {
            if (line->flags & kLong) {
                std::memcpy(out, longText_.get(), line->length);
            } else {
                std::memcpy(out, line->text, sizeof line->text);
            }
            out += line->length;
            lowest = std::min(lowest, line->temperature);
            highest = std::max(highest, line->temperature);
        }
        if (line->flags & kBand) result.hasBandCell = true;
        lapse = line->lapseAfter;
        ++scan.fields;
    }
    if (!writing) {
        result.waitingBytes = static_cast<std::size_t>(p - begin);
        result.waitingFields = scan.fields;
    }
    // Line ends matter only for the position in a message and for where the next block begins,
    // so they are counted in one sweep apart from the fields.
    scan.lineEnds = CountLineEnds(begin, scan.problem != FieldProblem::None ? scan.badField.data()
                                                                            : end);
    result.lapseAfter = lapse;
    lines.text.resize(static_cast<std::size_t>(out - lines.text.data()));
    lines.noDataCells += noDataCells;
    lines.lowest = lowest;
    lines.highest = highest;
    return result;
}

BlockScan BlockFormatter::FormatFromFirstBandCell(ByteBuffer& text, bool cut, BlockLines& lines) {
    PadForWordReads(text);
    return Scan<true>(text.data(), text.data() + text.size(), cut, UINT64_MAX, 0, lines);
}

void BlockFormatter::FormatWithLapse(ByteBuffer& text, std::size_t bytes, bool cut,
                                     std::uint64_t fields, std::uint8_t lapse,
                                     BlockLines& lines) {
    PadForWordReads(text);
    Scan<false>(text.data(), text.data() + bytes, cut && bytes == text.size(), fields, lapse,
                lines);
}

}  // namespace zorvale
