#include "calc/grid/grid_header.h"

#include <array>
#include <cmath>
#include <optional>

#include "calc/numbers/number_form.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {
namespace {

enum Entry { kNcols, kNrows, kXll, kYll, kCellsize, kNoData, kEntries };

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<Entry> KnownEntry(std::string_view keyword) {
    static constexpr std::array<std::pair<std::string_view, Entry>, 8> kKeywords{{
        {"ncols", kNcols},
        {"nrows", kNrows},
        {"xllcorner", kXll},
        {"xllcenter", kXll},
        {"yllcorner", kYll},
        {"yllcenter", kYll},
        {"cellsize", kCellsize},
        {"nodata_value", kNoData},
    }};
    for (const auto& [name, entry] : kKeywords) {
        if (SameLetters(keyword, name)) return entry;
    }
    return std::nullopt;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A keyword begins with a letter and is not a number the cells could hold ("nan", "inf").
bool IsKeyword(std::string_view field) {
    if (field.empty() || !IsLetter(field[0])) return false;
    double ignored;
    return ParseNumber(field, ignored) == NumberParse::NotANumber;
}

constexpr double kLargestCount = 2147483647.0;

std::string HeaderLine(std::string_view label, const std::string& value) {
    // One blank between label and value whatever its sign: the sign position of a
    // non-negative value is that blank.
    std::string line(label);
    if (value.front() != ' ') line += ' ';
    line += value;
    line += "\r\n";
    return line;
}

}  // namespace

std::string QuoteField(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string quoted = "'";
    for (std::size_t i = 0; i < field.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c == '\\') {
            quoted += "\\\\";  // so that a \x escape cannot be mistaken for text
        } else if (c >= 0x20 && c < 0x7F) {
            quoted += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += kHex[c >> 4];
            quoted += kHex[c & 15];
        }
    }
    if (field.size() > kShown) quoted += "...";
    quoted += "'";
    return quoted;
}

GridHeaderReader::GridHeaderReader(std::string_view fileName) : fileName_(fileName) {}

GridHeaderReader::State GridHeaderReader::Fail(const std::string& what) {
    error_ = fileName_ + ": line " + std::to_string(line_) + ": " + what;
    return State::Failed;
}

GridHeaderReader::State GridHeaderReader::Feed(std::string_view data, bool complete,
                                               std::size_t& consumed) {
    std::size_t pos = 0;
    if (atFileStart_) {
        if (data.size() < 3 && !complete) {
            consumed = 0;
            return State::NeedMore;
        }
        if (data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // UTF-8 byte-order mark
        atFileStart_ = false;
    }
    if (afterReturn_ && pos < data.size()) {
        if (data[pos] == '\n') ++pos;
        afterReturn_ = false;
    }
    while (true) {
        std::size_t p = pos;
        while (p < data.size() && IsBlank(data[p])) ++p;
        if (p == data.size()) {
            consumed = p;  // blanks need not be kept
            return complete ? Finish() : State::NeedMore;
        }
        if (!IsLineEnd(data[p])) {
            std::size_t fieldEnd = p;
            while (fieldEnd < data.size() && !IsBlank(data[fieldEnd]) &&
                   !IsLineEnd(data[fieldEnd]) && data[fieldEnd] != ',') {
                ++fieldEnd;
            }
            if (fieldEnd == data.size() && !complete) {
                // The first field goes on beyond what is here: a keyword needs the rest of its
                // line; anything else starts the cells, whose reader has its own limits.
                if (!IsLetter(data[p])) {
                    consumed = p;
                    return Finish();
                }
                if (data.size() - p > kLongestLine) return Fail("the header line is too long");
                consumed = p;
                return State::NeedMore;
            }
            const std::string_view first = data.substr(p, fieldEnd - p);
            if (!IsKeyword(first)) {
                consumed = p;
                return Finish();
            }
            std::size_t lineEnd = fieldEnd;
            while (lineEnd < data.size() && !IsLineEnd(data[lineEnd])) ++lineEnd;
            if (lineEnd == data.size() && !complete) {
                if (data.size() - p > kLongestLine) return Fail("the header line is too long");
                consumed = p;
                return State::NeedMore;
            }
            if (!ReadKeywordLine(first, data.substr(p, lineEnd - p))) return State::Failed;
            p = lineEnd;
            if (p == data.size()) {
                consumed = p;
                return Finish();
            }
        }
        // Past the line end: CR LF, LF or CR.
        if (data[p++] == '\r') {
            if (p == data.size()) {
                afterReturn_ = !complete;
            } else if (data[p] == '\n') {
                ++p;
            }
        }
        ++line_;
        pos = p;
    }
}

bool GridHeaderReader::ReadKeywordLine(std::string_view keyword, std::string_view line) {
    const std::string label(keyword);
    const auto entry = KnownEntry(keyword);
    if (!entry) {
        header_.lines.append(line);  // another keyword (dx, dy): copied as it stands
        header_.lines += "\r\n";
        return true;
    }
    std::size_t v = keyword.size();
    while (v < line.size() && IsBlank(line[v])) ++v;
    std::size_t valueEnd = v;
    while (valueEnd < line.size() && !IsBlank(line[valueEnd])) ++valueEnd;
    std::size_t rest = valueEnd;
    while (rest < line.size() && IsBlank(line[rest])) ++rest;
    const std::string_view valueText = line.substr(v, valueEnd - v);
    if (valueText.empty() || rest != line.size()) {
        Fail("expected one number after " + label + ", found " +
             QuoteField(line.substr(keyword.size())));
        return false;
    }
    if (seen_[*entry]) {
        Fail(label + " is given twice");
        return false;
    }
    double value = 0;
    const NumberParse parse = ParseNumber(valueText, value);
    const bool allowNaN = *entry == kNoData;
    if (parse != NumberParse::Ok || std::isinf(value) || (std::isnan(value) && !allowNaN)) {
        Fail("the value of " + label + " is not a number: " + QuoteField(valueText));
        return false;
    }
    if (*entry == kNcols || *entry == kNrows) {
        if (!(value >= 1 && value <= kLargestCount && std::floor(value) == value)) {
            Fail(label + " must be a whole number from 1 to 2147483647, found " +
                 QuoteField(valueText));
            return false;
        }
        header_.lines += HeaderLine(label, NumberDisplayForm(static_cast<long long>(value)));
    } else {
        header_.lines += HeaderLine(label, NumberDisplayForm(value));
    }
    seen_[*entry] = true;
    values_[*entry] = value;
    return true;
}

GridHeaderReader::State GridHeaderReader::Finish() {
    for (const auto& [entry, name] : {std::pair{kNcols, "ncols"}, std::pair{kNrows, "nrows"}}) {
        if (!seen_[entry]) {
            error_ = fileName_ + ": the header has no " + name + " line";
            return State::Failed;
        }
    }
    header_.ncols = static_cast<std::uint64_t>(values_[kNcols]);
    header_.nrows = static_cast<std::uint64_t>(values_[kNrows]);
    if (seen_[kNoData]) header_.noDataValue = values_[kNoData];
    header_.noDataText = NumberDisplayForm(header_.noDataValue);
    if (!seen_[kNoData]) header_.lines += HeaderLine("NODATA_value", header_.noDataText);
    return State::Done;
}

}  // namespace zorvale
