/*
 * Parses the period of years for the normals, averages one station-month over it and words the
 * summary line. ParseNormalsPeriod settles the fewest years once, and NormalOf and NormalsLine
 * then rely on that number.
 */
#include "calc/stations/series_normals.h"

#include <algorithm>
#include <charconv>

namespace zorvale {
namespace {

std::optional<int> WholeNumberIn(std::string_view text, int lowest, int highest) {
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use, so the end must be checked too:
    // "2020x" is refused. It accepts no leading blank or plus sign, and reports overflow through
    // ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<NormalsPeriod> ParseNormalsPeriod(std::string_view text, std::string_view fewest,
                                                std::string& error) {
    // The first dash splits the text, so in "1991-2020-1" the second part is "2020-1" and fails.
    const auto dash = text.find('-');
    const auto first =
        dash == text.npos ? std::nullopt : WholeNumberIn(text.substr(0, dash), 1, 9999);
    const auto last =
        dash == text.npos ? std::nullopt : WholeNumberIn(text.substr(dash + 1), 1, 9999);
    if (!first || !last || *first > *last) {
        error =
            "--normals must be the first and the last year of the normals, FIRST-LAST "
            "(1991-2020), found '" +
            std::string(text) + "'";
        return std::nullopt;
    }
    // The default comes out as (120 + 4) / 5 = 24 for 30 years and 48 / 5 = 9 for 11 years, where
    // 80 % is 8.8.
    NormalsPeriod period{*first, *last, 0};
    // 80 % of the years, rounded up, in whole numbers.
    period.fewestYears = (4 * period.Years() + 4) / 5;
    if (!fewest.empty()) {
        const auto years = WholeNumberIn(fewest, 1, period.Years());
        if (!years) {
            error = "--min-years must be a whole number from 1 to " +
                    std::to_string(period.Years()) + ", the years of --normals " +
                    std::string(text) + ", found '" + std::string(fewest) + "'";
            return std::nullopt;
        }
        period.fewestYears = *years;
    }
    return period;
}

std::optional<double> NormalOf(std::vector<YearValue> values, const NormalsPeriod& period) {
    // Sorting makes the rounding of the sum independent of the order of the rows in the table.
    std::sort(values.begin(), values.end(),
              [](const YearValue& a, const YearValue& b) { return a.year < b.year; });
    double sum = 0.0;
    int count = 0;
    for (const YearValue& given : values) {
        if (given.year < period.first || given.year > period.last) continue;
        sum += given.value;
        ++count;
    }
    // The test for 0 guards the division when fewestYears is 0, as in a default NormalsPeriod.
    if (count == 0 || count < period.fewestYears) return std::nullopt;
    return sum / count;
}

std::string NormalsLine(const NormalsCount& count, std::string_view fileName) {
    const NormalsPeriod& p = count.period;
    return "normals " + std::to_string(p.first) + "-" + std::to_string(p.last) + " of " +
           std::string(fileName) + ": " + std::to_string(count.kept) +
           (count.kept == 1 ? " station-month" : " station-months") + " kept, " +
           std::to_string(count.dropped) + " dropped (a value in fewer than " +
           std::to_string(p.fewestYears) + " of the " + std::to_string(p.Years()) + " years)";
}

}  // namespace zorvale
