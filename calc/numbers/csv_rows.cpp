#include "calc/numbers/csv_rows.h"

#include <algorithm>

namespace zorvale {
namespace {

std::string_view TrimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits one line into fields; false (with `error` set) for a quote that is not closed or text
// after a closing quote.
bool SplitLine(std::string_view line, std::size_t lineNumber, std::string_view fileName,
               std::vector<std::string>& fields, std::string& error) {
    std::size_t at = 0;
    while (true) {
        const std::size_t column = fields.size() + 1;
        const std::size_t start = at;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at < line.size() && line[at] == '"') {
            std::string field;
            ++at;
            while (true) {
                if (at == line.size()) {
                    error = CsvPlace(fileName, lineNumber, column) + "a quote is not closed";
                    return false;
                }
                if (line[at] == '"') {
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
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            if (at < line.size() && line[at] != ',') {
                error = CsvPlace(fileName, lineNumber, column) +
                        "text after the closing quote of a field";
                return false;
            }
            fields.push_back(std::move(field));
        } else {
            const std::size_t comma = line.find(',', start);
            at = comma == line.npos ? line.size() : comma;
            fields.emplace_back(TrimmedBlanks(line.substr(start, at - start)));
        }
        if (at == line.size()) return true;
        ++at;  // past the comma
    }
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<RowWidthMistake> RowWidth(const CsvRow& row, std::size_t expected) {
    const std::size_t count = row.fields.size();
    if (count == expected) return std::nullopt;
    std::string what = "the row has " + std::to_string(count) +
                       (count == 1 ? " field" : " fields") + ", the header " +
                       std::to_string(expected);
    if (count > expected) what += " (the decimal separator is a period)";
    return RowWidthMistake{std::min(count, expected) + 1, what};
}

std::string CsvPlace(std::string_view fileName, std::size_t line, std::size_t column) {
    std::string place(fileName);
    place += ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    return place;
}

std::optional<std::vector<CsvRow>> ReadCsvRows(std::string_view text, std::string_view fileName,
                                               std::string& error) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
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
        if (end != text.npos && text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
        const std::string_view content = TrimmedBlanks(line);
        if (content.empty() || content.front() == '#') continue;
        CsvRow row;
        row.line = lineNumber;
        if (!SplitLine(line, lineNumber, fileName, row.fields, error)) return std::nullopt;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zorvale
