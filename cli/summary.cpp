/*
 * Builds the lines that report a finished run, its cross-validation and the cells left without a
 * rate. Each function only returns its text, without a line break, and leaves the printing to the
 * caller. The summary lines share DurationText, and parts that would say nothing, such as a single
 * band or a temperature range without data, are left out.
 */
#include "summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "calc/model/month_names.h"

namespace zorvale::cli {

std::string TemperatureText(float temperature) {
    if (temperature == 0.0F) return "0";  // -0 too
    // Gives the shortest digits that read back as the same float, without an exponent: 12.5F
    // becomes "12.5". Even the smallest float fits in 64 characters, so the result needs no check.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, temperature, std::chars_format::fixed);
    return std::string(text, end.ptr);
}

std::string DurationText(double seconds) {
    char text[32];
    // The limits lie where rounding would reach the next unit: 9.994 prints as "9.99 s" and 9.996
    // as "10.0 s", never "10.00 s". Likewise 59.96 becomes "1 min 00 s" rather than "60.0 s".
    if (seconds < 9.995) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (const auto whole = static_cast<long long>(std::llround(seconds)); whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
        // Rounds to the nearest minute before splitting off the hours, so the minutes never show
        // 60: 7170 s gives 120 minutes, "2 h 00 min".
        const long long minutes = (whole + 30) / 60;
        std::snprintf(text, sizeof text, "%lld h %02lld min", minutes / 60, minutes % 60);
    }
    return text;
}

std::string SummaryLine(const std::string& output, const std::string& input, int bandCount,
                        std::uint64_t cells, std::uint64_t noDataCells, float lowest, float highest,
                        double seconds) {
    std::string line = "wrote " + output;
    if (bandCount > 1) line += " from band 1 of " + std::to_string(bandCount) + " of " + input;
    line += " in " + DurationText(seconds) + ": " + std::to_string(cells) + " cells, " +
            std::to_string(noDataCells) + " no-data";
    // With no data cell there is no lowest or highest temperature to report.
    if (cells > noDataCells) {
        line += ", temperatures " + TemperatureText(lowest) + " to " + TemperatureText(highest);
    }
    return line;
}

std::string SitesSummaryLine(const std::string& output, const std::string& input, int bandCount,
                             std::size_t sites, std::size_t outside, std::size_t noData,
                             std::size_t unconverted, double seconds) {
    const auto counted = [](std::size_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    std::string line = "wrote " + output;
    if (bandCount > 1) line += " from band 1 of " + std::to_string(bandCount) + " of " + input;
    line += " in " + DurationText(seconds) + ": " + counted(sites, "site", "sites") + ", " +
            std::to_string(outside) + " outside the grid, " +
            counted(noData, "on a no-data cell", "on no-data cells");
    if (unconverted > 0) {
        line += ", " + std::to_string(unconverted) +
                " that cannot be converted into the grid's coordinate system";
    }
    return line;
}

std::string CrossValidationLine(const MonthErrors& month) {
    char line[200];
    std::snprintf(line, sizeof line,
                  ": %zu %s, mean absolute error %.2f, root-mean-square error %.2f, bias %.2f",
                  month.stations, month.stations == 1 ? "station" : "stations",
                  month.meanAbsoluteError, month.rootMeanSquareError, month.bias);
    return std::string(MonthName(month.month)) + line;
}

std::string UnratedCellsLine(const std::vector<UnratedMonth>& months, std::uint64_t dataCells,
                             bool canFit) {
    // At least one month is needed, since months[0] is read for the count. Equal counts are said
    // once for all months; differing counts are listed month by month.
    std::string line;
    bool sameCount = true;
    for (const UnratedMonth& m : months) sameCount = sameCount && m.unrated == months[0].unrated;
    const std::string of = " of " + std::to_string(dataCells) + " cells";
    if (sameCount && months.size() == 12) {
        line = "every month: " + std::to_string(months[0].unrated) + of;
    } else if (sameCount) {
        // An empty month name ends the list, so a run without named months gives only "5 of 100
        // cells". Three named months are joined as "A, B and C: ".
        for (std::size_t i = 0; i < months.size() && !months[i].month.empty(); ++i) {
            line += (i == 0 ? "" : i + 1 == months.size() ? " and " : ", ") + months[i].month;
        }
        if (!line.empty()) line += ": ";
        line += std::to_string(months[0].unrated) + of;
    } else {
        // The total stands only beside the first count: "5 of 100 cells in A, 7 in B".
        for (std::size_t i = 0; i < months.size(); ++i) {
            line += (i == 0 ? "" : ", ") + std::to_string(months[i].unrated) + (i == 0 ? of : "") +
                    " in " + months[i].month;
        }
    }
    return line +
           " come before the first cell in a band of the lapse table, in reading order, and take "
           "the station's temperature unchanged; a lapse table with a band for them "
           "(--lapse-table)" +
           (canFit ? ", --model layered or --fit-lapse-rates" : " or --model layered") +
           " avoids it";
}

}  // namespace zorvale::cli
