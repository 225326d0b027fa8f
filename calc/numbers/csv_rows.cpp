/*
 * Splits CSV text into rows of fields and holds the small text rules that go with them: which
 * delimiter a file uses, how a decimal comma is read and how names are compared. The delimiter is
 * found first and then passed to the splitter, to DecimalPointText and to RowWidth, which must
 * agree on it. Mistakes are placed by line and column, both counted from 1, through CsvPlace.
 * Nothing is kept between calls.
 */
#include "calc/numbers/csv_rows.h"

#include <algorithm>

namespace zorvale {
namespace {

// The blanks around a field: spaces and tabs, or spaces alone where tabs separate the fields.
std::string_view BlanksAround(char delimiter) {
    // With tabs as delimiter, skipping a tab as a blank would swallow an empty field and shift the
    // rest of the row.
    return delimiter == '\t' ? std::string_view(" ") : std::string_view(" \t");
}

std::string_view TrimmedBlanks(std::string_view text, std::string_view blanks = " \t") {
    const auto first = text.find_first_not_of(blanks);
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Splits one line into fields; false (with `error` set) for a quote that is not closed or text
// after a closing quote.
bool SplitLine(std::string_view line, std::size_t lineNumber, std::string_view fileName,
               char delimiter, std::vector<std::string>& fields, std::string& error) {
    const std::string_view blanks = BlanksAround(delimiter);
    const auto isBlank = [&](char c) { return blanks.find(c) != blanks.npos; };
    std::size_t at = 0;
    while (true) {
        const std::size_t column = fields.size() + 1;
        const std::size_t start = at;
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at < line.size() && line[at] == '"') {
            std::string field;
            ++at;
            while (true) {
                if (at == line.size()) {
                    error = CsvPlace(fileName, lineNumber, column) + "a quote is not closed";
                    return false;
                }
                if (line[at] == '"') {
                    // A doubled quote inside quotes is one quote character: "a ""b"" c" reads as a
                    // "b" c.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            while (at < line.size() && isBlank(line[at])) ++at;
            if (at < line.size() && line[at] != delimiter) {
                error = CsvPlace(fileName, lineNumber, column) +
                        "text after the closing quote of a field";
                return false;
            }
            fields.push_back(std::move(field));
        } else {
            const std::size_t end = line.find(delimiter, start);
            at = end == line.npos ? line.size() : end;
            fields.emplace_back(TrimmedBlanks(line.substr(start, at - start), blanks));
        }
        // The end is tested before the delimiter is stepped over, so a line ending in a delimiter
        // gets one more round and a last, empty field: "7," gives "7" and "".
        if (at == line.size()) return true;
        ++at;  // past the delimiter
    }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

// The base letter of a Latin-1 letter written in UTF-8 as 0xC3 and `second`, lower case; 0
// for another character.
char LatinBaseLetter(unsigned char second) {
    // U+00C0 ... U+00FF: the second byte 0x80 ... 0xBF.
    static constexpr char kBases[] =
        "aaaaaaaceeeeiiii"    // À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
        "dnooooo\0ouuuuyts"   // Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
        "aaaaaaaceeeeiiii"    // à ... ï
        "dnooooo\0ouuuuyty";  // ð ... ÿ
    // Bytes outside this range would index outside the table's 64 letters; × and ÷ inside it map
    // to 0 like any other non-letter.
    if (second < 0x80 || second > 0xBF) return 0;
    return kBases[second - 0x80];
}

}  // namespace

// Looks at the first line that is neither blank nor a comment, normally the header; text with no
// such line gives a comma.
char CsvDelimiterOf(std::string_view text) {
    text = WithoutByteOrderMark(text);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == text.npos ? text.npos : end - start);
        start = end == text.npos ? text.size() : end + 1;
        const std::string_view content = TrimmedBlanks(line, " \t\r");
        if (content.empty() || content.front() == '#') continue;
        std::size_t commas = 0;
        std::size_t semicolons = 0;
        std::size_t tabs = 0;
        bool quoted = false;
        for (const char c : content) {
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
        // A tie with commas goes to the comma, and a tie of semicolons with tabs to the semicolon.
        // A header "month;temperature" counts one semicolon against none of the others.
        if (semicolons > commas && semicolons >= tabs) return ';';
        if (tabs > commas && tabs > semicolons) return '\t';
        return ',';
    }
    return ',';
}

// Changes a field only when it has a single comma and no period: "-4,1" becomes "-4.1", while
// "1.234,5" and "1,234,5" stay as they are. Where commas separate the fields, the text is returned
// untouched.
std::string DecimalPointText(std::string_view field, char delimiter) {
    std::string text(field);
    if (delimiter == ',') return text;
    const auto comma = text.find(',');
    if (comma != text.npos && text.find(',', comma + 1) == text.npos &&
        text.find('.') == text.npos) {
        text[comma] = '.';
    }
    return text;
}

// Reduces a header name to a form for comparison: "Température (°C)" becomes "temperature". A name
// that begins with a bracket is not cut there, as nothing would be left.
std::string FoldedName(std::string_view name) {
    const auto unit = name.find_first_of("([");
    if (unit != name.npos && unit > 0) name = name.substr(0, unit);
    std::string folded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.') continue;
        if (c == 0xC3 && i + 1 < name.size()) {
            if (const char base = LatinBaseLetter(static_cast<unsigned char>(name[i + 1]))) {
                folded += base;
                // ß is the one letter that gives two: the table supplies the first s.
                if (base == 's' && static_cast<unsigned char>(name[i + 1]) == 0x9F) folded += 's';
                ++i;
                continue;
            }
        }
        folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<RowWidthMistake> RowWidth(const CsvRow& row, std::size_t expected, char delimiter) {
    const std::size_t count = row.fields.size();
    if (count == expected) return std::nullopt;
    std::string what = "the row has " + std::to_string(count) +
                       (count == 1 ? " field" : " fields") + ", the header " +
                       std::to_string(expected);
    if (count > expected && delimiter == ',') what += " (the decimal separator is a period)";
    // Points at the first field that is missing or extra: 3 fields against 5 gives column 4, and 6
    // against 5 gives column 6.
    return RowWidthMistake{std::min(count, expected) + 1, what};
}

std::string CsvPlace(std::string_view fileName, std::size_t line, std::size_t column) {
    std::string place(fileName);
    place += ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    return place;
}

std::optional<std::vector<CsvRow>> ReadCsvRows(std::string_view text, std::string_view fileName,
                                               std::string& error) {
    return ReadCsvRows(text, fileName, ',', error);
}

// Lines are cut before quotes are looked at, so a quoted field cannot run over a line end. Skipped
// lines are counted too, which keeps `line` equal to the number an editor shows.
std::optional<std::vector<CsvRow>> ReadCsvRows(std::string_view text, std::string_view fileName,
                                               char delimiter, std::string& error) {
    text = WithoutByteOrderMark(text);
    std::vector<CsvRow> rows;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        // A line ends in LF, CR LF or CR alone (as old Mac programs and some loggers write).
        const std::size_t end = text.find_first_of("\r\n", start);
        const std::string_view line =
            text.substr(start, end == text.npos ? text.npos : end - start);
        start = end == text.npos ? text.size() : end + 1;
        // Without this step each CR LF would count as two lines, and the line numbers in the
        // messages would run ahead.
        if (end != text.npos && text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
        const std::string_view content = TrimmedBlanks(line);
        if (content.empty() || content.front() == '#') continue;
        CsvRow row;
        row.line = lineNumber;
        // The untrimmed line is passed on: in a tab-separated row, a tab at either end marks an
        // empty field.
        if (!SplitLine(line, lineNumber, fileName, delimiter, row.fields, error)) {
            return std::nullopt;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zorvale
