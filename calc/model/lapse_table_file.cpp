/*
 * Reads a lapse table from CSV text and writes one back in the same form. ParseLapseTable passes
 * the rows one by one to a TableReader, which checks each against the bands already taken for its
 * month and stops at the first mistake. Only after the last row are the bands sorted and handed
 * over as a LapseTable, so the rows may come in any order. LapseTableText goes the other way, and
 * its number format is what lets the text read back to equal values.
 */
#include "calc/model/lapse_table_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "calc/grid/grid_header.h"
#include "calc/model/month_names.h"
#include "calc/numbers/csv_rows.h"
#include "calc/numbers/number_parse.h"
#include "calc/numbers/text_file.h"

namespace zorvale {
namespace {

constexpr std::string_view kColumns[] = {"month", "lower", "upper", "rate"};

// A band as read, with where it was read for a message about an overlap.
struct ReadBand {
    // The limits are also kept as typed, so that a message quotes the user's own text and not a
    // reformatted number.
    LapseBand band;
    std::size_t line;
    std::string lowerText;
    std::string upperText;
};

// T decides the precision: double for limits, float for rates. An infinity or NaN is refused even
// when the parse itself succeeds, since the comparisons of limits below need ordered, finite
// values.
template <typename T>
bool ReadFinite(const std::string& text, T& value) {
    return !text.empty() && ParseNumber(text, value) == NumberParse::Ok && std::isfinite(value);
}

constexpr std::size_t kMostBandsOfAMonth = 254;

// Collects bands by month. It holds a view of the file name and a reference to the caller's error
// string, so both must outlive it. Once Row has returned false the reading is over; Table is meant
// for after the last good row.
class TableReader {
  public:
    TableReader(std::string_view fileName, std::string& error)
        : fileName_(fileName), error_(error) {}

    bool Row(const CsvRow& row) {
        const std::size_t count = row.fields.size();
        if (count != std::size(kColumns)) {
            std::string what = "a band is a row month,lower,upper,rate; this row has " +
                               std::to_string(count) + (count == 1 ? " field" : " fields");
            // A decimal comma splits a number in two: "1,1000,1500,0,19" has 5 fields, hence the
            // hint.
            if (count > std::size(kColumns)) what += " (the decimal separator is a period)";
            // Points at the first missing or first surplus field: 2 fields give column 3, 6 fields
            // give column 5.
            return Fail(row.line, std::min(count, std::size(kColumns)) + 1, what);
        }
        const std::string& monthText = row.fields[0];
        const auto month = MonthFromText(monthText);
        if (!month) {
            return Fail(row.line, 1,
                        QuoteField(monthText) +
                            " is not a month (1 to 12, an English month name or its first "
                            "three letters)");
        }
        ReadBand read{{}, row.line, row.fields[1], row.fields[2]};
        LapseBand& band = read.band;
        if (!ReadFinite(row.fields[1], band.above)) {
            return Fail(row.line, 2,
                        "the lower limit must be a number, found " + QuoteField(row.fields[1]));
        }
        if (!ReadFinite(row.fields[2], band.atMost)) {
            return Fail(row.line, 3,
                        "the upper limit must be a number, found " + QuoteField(row.fields[2]));
        }
        if (!ReadFinite(row.fields[3], band.rate)) {
            return Fail(row.line, 4,
                        "the rate must be a number within single precision, found " +
                            QuoteField(row.fields[3]));
        }
        // Must come before the overlap test, which takes each band to have its limits in order:
        // (1600, 900] would pass as clear of (1000, 1500], since 1600 is not below 1500.
        if (!(band.atMost > band.above)) {
            return Fail(row.line, 3,
                        "the upper limit " + read.upperText + " must be above the lower limit " +
                            read.lowerText);
        }
        std::vector<ReadBand>& bands = months_[*month - 1];
        for (const ReadBand& other : bands) {
            // Both comparisons are strict because a band leaves out its lower limit and holds its
            // upper one. With (1000, 1500] present, a band from 1500 passes, as 1500 < 1500 is
            // false, while (1400, 2000] fails.
            if (band.above < other.band.atMost && other.band.above < band.atMost) {
                // The column of the limit that lies within the other band.
                const std::size_t column = band.above >= other.band.above ? 2 : 3;
                return Fail(row.line, column,
                            "the band (" + read.lowerText + ", " + read.upperText + "] of " +
                                std::string(MonthName(*month)) + " overlaps the band (" +
                                other.lowerText + ", " + other.upperText + "] on line " +
                                std::to_string(other.line));
            }
        }
        // A cell's band of its month is kept in a byte, with a value of its own for no band.
        if (bands.size() == kMostBandsOfAMonth) {
            return Fail(row.line, 1,
                        std::string(MonthName(*month)) + " has more than " +
                            std::to_string(kMostBandsOfAMonth) +
                            " bands, the most a month may have");
        }
        bands.push_back(std::move(read));
        return true;
    }

    std::optional<LapseTable> Table() {
        LapseTable table;
        bool any = false;
        for (std::size_t month = 0; month < 12; ++month) {
            std::vector<ReadBand>& bands = months_[month];
            // BandNumber searches by upper limit and needs the bands lowest first. Sorting on the
            // lower limit is enough: without overlaps the upper limits rise with it, and no two
            // lower limits are equal.
            std::sort(bands.begin(), bands.end(), [](const ReadBand& a, const ReadBand& b) {
                return a.band.above < b.band.above;
            });
            for (const ReadBand& read : bands) table.months[month].push_back(read.band);
            any = any || !bands.empty();
        }
        // Some months may be without bands, but a file that gives none at all is an error.
        if (!any) {
            error_ = std::string(fileName_) + ": holds no band (rows month,lower,upper,rate)";
            return std::nullopt;
        }
        return table;
    }

  private:
    bool Fail(std::size_t line, std::size_t column, const std::string& what) {
        error_ = CsvPlace(fileName_, line, column) + what;
        return false;
    }

    std::string_view fileName_;
    std::string& error_;
    std::array<std::vector<ReadBand>, 12> months_;
};

// Looks at the first field only, so that a header with a later name misspelt is still taken for a
// header and CheckHeader can name the wrong column.
bool IsHeader(const CsvRow& row) {
    return !row.fields.empty() && SameName(row.fields[0], kColumns[0]);
}

bool CheckHeader(const CsvRow& row, std::string_view fileName, std::string& error) {
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        // The size test comes first, as a short header has no field i to compare; its first
        // missing column is the one reported.
        if (i >= row.fields.size() || !SameName(row.fields[i], kColumns[i])) {
            error = CsvPlace(fileName, row.line, i + 1) +
                    "the header row must be month,lower,upper,rate";
            return false;
        }
    }
    if (row.fields.size() > std::size(kColumns)) {
        error = CsvPlace(fileName, row.line, std::size(kColumns) + 1) +
                "the header row must be month,lower,upper,rate";
        return false;
    }
    return true;
}

// Instantiated for double and float on purpose: the rate 0.19F is written as "0.19", whereas
// widened to double it would need many more digits to read back.
template <typename T>
void AppendShortest(std::string& out, T value) {
    char digits[64];
    // A whole number of elevation is written as one ("100000", not "1e+05"), which reads back
    // to the same value; anything else in the fewest digits that do.
    const auto result =
        std::floor(value) == value && std::fabs(value) < 1e15
            ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed)
            : std::to_chars(digits, digits + sizeof digits, value);
    // to_chars writes no terminating null, so the end comes from result.ptr.
    out.append(digits, result.ptr);
}

}  // namespace

std::optional<LapseTable> ParseLapseTable(std::string_view text, std::string_view fileName,
                                          std::string& error) {
    const auto rows = ReadCsvRows(text, fileName, error);
    if (!rows) return std::nullopt;
    TableReader reader(fileName, error);
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const CsvRow& row = (*rows)[i];
        // Only the first row may be a header; a later one is read as a band and refused for its
        // month.
        if (i == 0 && IsHeader(row)) {
            if (!CheckHeader(row, fileName, error)) return std::nullopt;
            continue;
        }
        if (!reader.Row(row)) return std::nullopt;
    }
    return reader.Table();
}

std::optional<LapseTable> ReadLapseTableFile(const std::string& path, std::string& error) {
    const auto text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseLapseTable(*text, path, error);
}

std::string LapseTableText(const LapseTable& table) {
    // The reader skips the '#' line, so the header still counts as the first row.
    std::string text =
        "# Lapse rates in degrees per 100 units of elevation; a band holds the elevations above "
        "lower and at most upper.\n"
        "month,lower,upper,rate\n";
    for (std::size_t month = 0; month < 12; ++month) {
        for (const LapseBand& band : table.months[month]) {
            // Months are stored from 0 and written from 1: January, index 0, becomes "1".
            text += std::to_string(month + 1);
            text += ',';
            AppendShortest(text, band.above);
            text += ',';
            AppendShortest(text, band.atMost);
            text += ',';
            AppendShortest(text, band.rate);
            text += '\n';
        }
    }
    return text;
}

}  // namespace zorvale
