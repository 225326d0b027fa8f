#include "calc/grid/grid_header.h"

#include <array>
#include <cmath>
#include <optional>

#include "calc/grid/ascii_case.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/number_parse.h"

namespace zorvale {
namespace {

// The values index seen_ and values_, which have six elements each, so a new entry needs both
// arrays enlarged.
enum Entry { kNcols, kNrows, kXll, kYll, kCellsize, kNoData, kEntries };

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
        if (EqualIgnoringAsciiCase(keyword, name)) return entry;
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
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsKeywordCharacter(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// A line whose first field begins like this is a line of cells: the header ends before it.
bool BeginsLikeANumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// The first field of a line starts the cells when it reads as a number, "nan" and "inf"
// included: the cell reader then says what is wrong with it, if anything.
bool StartsTheCells(std::string_view firstField) {
    if (BeginsLikeANumber(firstField.front())) return true;
    double ignored;
    // A result other than NotANumber is enough: a field recognised as a number but not read as Ok
    // still ends the header.
    return ParseNumber(firstField, ignored) != NumberParse::NotANumber;
}

// The length of the keyword at the start of a line: letters, digits and '_', beginning with
// a letter; 0 when the line does not begin with one.
std::size_t KeywordLength(std::string_view line) {
    if (line.empty() || !IsLetter(line[0])) return 0;
    std::size_t length = 1;
    while (length < line.size() && IsKeywordCharacter(line[length])) ++length;
    return length;
}

// 2^31 - 1, which a double holds exactly.
constexpr double kLargestCount = 2147483647.0;

// A cell of no width, of negative width or of infinite width would put the grid nowhere.
bool IsACellSize(double value) {
    return std::isfinite(value) && value > 0.0;
}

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
    // Counts bytes of the field, not of the result: an escaped byte takes four characters, so the
    // quoted text can be longer than 40.
    constexpr std::size_t kShown = 40;
    std::string quoted = "'";
    for (std::size_t i = 0; i < field.size() && i < kShown; ++i) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and the two hex digits index
        // within kHex. A tab, 9, gives \x09.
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

// Returns Failed so that Feed can return the call itself. line_ still names the line being read,
// as it moves on only past a line end.
GridHeaderReader::State GridHeaderReader::Fail(const std::string& what) {
    error_ = fileName_ + ": line " + std::to_string(line_) + ": " + what;
    return State::Failed;
}

GridHeaderReader::State GridHeaderReader::Feed(std::string_view data, bool complete,
                                               std::size_t& consumed) {
    std::size_t pos = 0;
    if (atFileStart_) {
        // The mark may be split between feeds, so nothing is consumed until three bytes are there
        // or the file has ended.
        if (data.size() < 3 && !complete) {
            consumed = 0;
            return State::NeedMore;
        }
        if (data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // UTF-8 byte-order mark
        atFileStart_ = false;
    }
    // The line was already counted when its CR was seen, so this LF is skipped without counting.
    // With no bytes yet, the flag waits for the next call.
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
            // A comma also ends the field, so that "nan,3" is seen to start the cells. A keyword
            // followed by a comma is refused later, in ReadHeaderLine.
            while (fieldEnd < data.size() && !IsBlank(data[fieldEnd]) &&
                   !IsLineEnd(data[fieldEnd]) && data[fieldEnd] != ',') {
                ++fieldEnd;
            }
            // One character decides, so this comes before the test for a cut field: a first cell
            // split between feeds need not be held whole.
            if (BeginsLikeANumber(data[p])) {
                consumed = p;  // the cells' reader has limits of its own
                return Finish();
            }
            // The field may go on in the next piece: "n" could become "nan" or "ncols". It is left
            // unconsumed and offered again from its start.
            if (fieldEnd == data.size() && !complete) {
                // A header line is needed whole.
                if (data.size() - p > kLongestLine) return Fail("the header line is too long");
                consumed = p;
                return State::NeedMore;
            }
            const std::string_view first = data.substr(p, fieldEnd - p);
            if (StartsTheCells(first)) {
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
            if (!ReadHeaderLine(data.substr(p, lineEnd - p))) return State::Failed;
            p = lineEnd;
            if (p == data.size()) {
                consumed = p;
                return Finish();
            }
        }
        // Past the line end: CR LF, LF or CR.
        if (data[p++] == '\r') {
            if (p == data.size()) {
                // For "ncols 4\r" followed by "\nnrows 3", line_ goes from 1 to 2 here, and the
                // flag stops the LF from making it 3.
                afterReturn_ = !complete;
            } else if (data[p] == '\n') {
                ++p;
            }
        }
        ++line_;
        pos = p;
    }
}

bool GridHeaderReader::ReadHeaderLine(std::string_view line) {
    const std::size_t keywordEnd = KeywordLength(line);
    const auto notAHeaderLine = [&] {
        Fail(QuoteField(line) + " is not a header line: a keyword and one number are expected");
        return false;
    };
    if (keywordEnd == 0 || (keywordEnd < line.size() && !IsBlank(line[keywordEnd]))) {
        return notAHeaderLine();
    }
    const std::string_view keyword = line.substr(0, keywordEnd);
    std::size_t v = keywordEnd;
    while (v < line.size() && IsBlank(line[v])) ++v;
    std::size_t valueEnd = v;
    while (valueEnd < line.size() && !IsBlank(line[valueEnd])) ++valueEnd;
    std::size_t rest = valueEnd;
    while (rest < line.size() && IsBlank(line[rest])) ++rest;
    const std::string_view valueText = line.substr(v, valueEnd - v);
    const bool oneField = !valueText.empty() && rest == line.size();

    const auto entry = KnownEntry(keyword);
    if (!entry) {
        // Another keyword (dx, dy, or one a program added): copied as it stands.
        double value = 0;
        if (!oneField || ParseNumber(valueText, value) != NumberParse::Ok) return notAHeaderLine();
        const bool dx = EqualIgnoringAsciiCase(keyword, "dx");
        const bool dy = EqualIgnoringAsciiCase(keyword, "dy");
        if ((dx || dy) && !IsACellSize(value)) {
            Fail(std::string(keyword) + " must be a number greater than 0, found " +
                 QuoteField(valueText));
            return false;
        }
        seenDx_ = seenDx_ || dx;
        seenDy_ = seenDy_ || dy;
        header_.lines.append(line);
        header_.lines += "\r\n";
        return true;
    }
    const std::string label(keyword);
    if (!oneField) {
        Fail("expected one number after " + label + ", found " +
             QuoteField(line.substr(keywordEnd)));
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
    } else if (*entry == kCellsize && !IsACellSize(value)) {
        Fail(label + " must be a number greater than 0, found " + QuoteField(valueText));
        return false;
    } else {
        header_.lines += HeaderLine(label, NumberDisplayForm(value));
    }
    seen_[*entry] = true;
    values_[*entry] = value;
    return true;
}

// Runs when the cells begin or the file ends, so a header with no cells after it also gives Done.
// Its errors name no line, since a missing entry has none.
GridHeaderReader::State GridHeaderReader::Finish() {
    const auto missing = [this](const char* what) {
        error_ = fileName_ + ": the header has no " + what + " line";
        return State::Failed;
    };
    if (!seen_[kNcols]) return missing("ncols");
    if (!seen_[kNrows]) return missing("nrows");
    if (!seen_[kXll]) return missing("xllcorner or xllcenter");
    if (!seen_[kYll]) return missing("yllcorner or yllcenter");
    // GDAL writes dx and dy in place of cellsize for cells that are not square.
    if (!seen_[kCellsize]) {
        // With just one of the pair, the message asks for the other; with neither, it asks for
        // cellsize. When cellsize was given, dx and dy are not required.
        if (seenDx_ && !seenDy_) return missing("dy");
        if (seenDy_ && !seenDx_) return missing("dx");
        if (!seenDx_) return missing("cellsize");
    }
    header_.ncols = static_cast<std::uint64_t>(values_[kNcols]);
    header_.nrows = static_cast<std::uint64_t>(values_[kNrows]);
    // Otherwise the default of -9999 from GridHeader stays.
    if (seen_[kNoData]) header_.noDataValue = values_[kNoData];
    header_.noDataText = NumberDisplayForm(header_.noDataValue);
    // The line is added after all the others, so the written header names the same no-data value
    // that noDataText gives the cells.
    if (!seen_[kNoData]) header_.lines += HeaderLine("NODATA_value", header_.noDataText);
    return State::Done;
}

}  // namespace zorvale
