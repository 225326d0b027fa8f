/*
 * Turns the outcome of a finished run into the lines of text that report it; nothing here prints,
 * the callers get strings. RunSummaryLines and CrossValidationLines take the request and the
 * outcome together and pass single values down to the helpers that word one line or one piece of a
 * line. The outcome's summaries, the request's months and, with a file per month, its outputs are
 * matched by index, so they must be in the same order. A pass must have filled the outcome before
 * these are called.
 */
#include "calc/request/run_summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "calc/grid/grid_kind.h"
#include "calc/grid/input_grid.h"
#include "calc/model/month_names.h"
#include "calc/stations/series_normals.h"

namespace zorvale {

// Writes the fewest digits that read back as the same float, without an exponent: 12.3F gives
// "12.3", not the longer digits of its double. The result's error code is not looked at because 64
// characters hold the longest fixed form a finite float can take.
std::string TemperatureText(float temperature) {
    if (temperature == 0.0F) return "0";  // -0 too
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, temperature, std::chars_format::fixed);
    return std::string(text, end.ptr);
}

// The limits sit where rounding would add a digit or reach the next unit: 9.996 with two decimals
// would read "10.00 s", so it gets one decimal, "10.0 s"; 59.97 would read "60.0 s", so it is
// rounded to 60 whole seconds and reads "1 min 00 s". The hour is tested after rounding too, so
// 3599.6 becomes "1 h 00 min" and not "60 min 00 s".
std::string DurationText(double seconds) {
    char text[32];
    if (seconds < 9.995) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (const auto whole = static_cast<long long>(std::llround(seconds)); whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
        // Rounds to the nearest minute, half a minute going up: 3629 seconds make 60 minutes, "1 h
        // 00 min", and 3630 make 61, "1 h 01 min".
        const long long minutes = (whole + 30) / 60;
        std::snprintf(text, sizeof text, "%lld h %02lld min", minutes / 60, minutes % 60);
    }
    return text;
}

// `cells` counts the no-data cells too. The input is named only when it has several bands, to tell
// that just the first was read.
std::string SummaryLine(const std::string& output, const std::string& input, int bandCount,
                        std::uint64_t cells, std::uint64_t noDataCells, float lowest, float highest,
                        double seconds) {
    std::string line = "wrote " + output;
    if (bandCount > 1) line += " from band 1 of " + std::to_string(bandCount) + " of " + input;
    line += " in " + DurationText(seconds) + ": " + std::to_string(cells) + " cells, " +
            std::to_string(noDataCells) + " no-data";
    // With no cell holding data there is no range to tell, so `lowest` and `highest` are not read.
    if (cells > noDataCells) {
        line += ", temperatures " + TemperatureText(lowest) + " to " + TemperatureText(highest);
    }
    return line;
}

std::string SitesSummaryLine(const std::string& output, const std::string& input, int bandCount,
                             std::size_t sites, std::size_t outside, std::size_t noData,
                             std::size_t unconverted, double seconds) {
    // Picks the singular for exactly 1; zero takes the plural, "0 sites".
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

// Only the numbers go through the fixed buffer, where snprintf would cut a longer text short; the
// month's name is joined outside it.
std::string CrossValidationLine(const MonthErrors& month) {
    char line[200];
    std::snprintf(line, sizeof line,
                  ": %zu %s, mean absolute error %.2f, root-mean-square error %.2f, bias %.2f",
                  month.stations, month.stations == 1 ? "station" : "stations",
                  month.meanAbsoluteError, month.rootMeanSquareError, month.bias);
    return std::string(MonthName(month.month)) + line;
}

// `months` must not be empty, since its first entry is read for the shared count. Equal counts are
// told once for all the months, differing ones month by month.
std::string UnratedCellsLine(const std::vector<UnratedMonth>& months, std::uint64_t dataCells,
                             bool canFit) {
    std::string line;
    bool sameCount = true;
    for (const UnratedMonth& m : months) sameCount = sameCount && m.unrated == months[0].unrated;
    const std::string of = " of " + std::to_string(dataCells) + " cells";
    // Twelve entries are taken as the whole year, so the same month must not be listed twice.
    if (sameCount && months.size() == 12) {
        line = "every month: " + std::to_string(months[0].unrated) + of;
    } else if (sameCount) {
        // Joins the names as "A, B and C: 5 of 100 cells". An empty name, which a run of one month
        // passes, ends the loop at once and leaves the bare count.
        for (std::size_t i = 0; i < months.size() && !months[i].month.empty(); ++i) {
            line += (i == 0 ? "" : i + 1 == months.size() ? " and " : ", ") + months[i].month;
        }
        if (!line.empty()) line += ": ";
        line += std::to_string(months[0].unrated) + of;
    } else {
        // Only the first count carries the total: "5 of 100 cells in A, 7 in B".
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

// Keeps just the months that have unrated cells and returns an empty string when there are none,
// which also keeps UnratedCellsLine from getting an empty list.
std::string UnratedCellsLineOf(const PassRequest& request, const PassOutcome& outcome) {
    std::vector<UnratedMonth> unrated;
    std::uint64_t dataCells = 0;
    const std::size_t count = outcome.summaries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PassSummary& s = outcome.summaries[i];
        if (s.unratedCells == 0) continue;
        // The name is dropped by the run's number of months, not by how many are listed: one
        // affected month out of several is still named.
        unrated.push_back({count == 1 ? std::string()
                                      : std::string(MonthName(static_cast<int>(request.months[i]))),
                           s.unratedCells});
        // One total serves the whole line, taken from the last month listed.
        dataCells = s.cells - s.noDataCells;
    }
    if (unrated.empty()) return {};
    // --fit-lapse-rates is taken from several stations without a table of the run's own.
    const bool canFit = request.stations && !request.lapseTable;
    return UnratedCellsLine(unrated, dataCells, canFit);
}

// Begins with ", " to follow a summary line; RunSummaryLines cuts exactly those two characters
// where the text stands alone, so the two must change together.
std::string FittedRateText(const FittedRate& fitted) {
    char rate[96];
    std::snprintf(rate, sizeof rate, ", lapse rate %.3f per 100 fitted (R squared %.3f)",
                  static_cast<double>(fitted.rate), fitted.rSquared);
    return rate;
}

std::vector<std::string> RunSummaryLines(const PassRequest& request, const PassOutcome& outcome,
                                         double seconds) {
    std::vector<std::string> lines;
    if (request.normals) lines.push_back(NormalsLine(*request.normals, request.normalsFile));
    const std::string input = InputGrid::ShownName(request.elevations);
    if (!request.sitesFile.empty()) {
        const std::string& out = request.outputs[0];
        lines.push_back(SitesSummaryLine(
            out == "-" ? "standard output" : out, input, outcome.bandCount, outcome.sites.sites,
            outcome.sites.outside, outcome.sites.noData, outcome.sites.unconverted, seconds));
    }
    // The table of sites and the cross-validation alone have no grid to summarise: their
    // months' fitted rates are said on lines of their own.
    if (!request.sitesFile.empty() || request.outputs.empty()) {
        for (std::size_t i = 0; i < outcome.summaries.size(); ++i) {
            const auto& fitted = outcome.summaries[i].fitted;
            const std::string month = std::string(MonthName(static_cast<int>(request.months[i])));
            // The rate's words without the comma that joins them to a summary.
            if (fitted) lines.push_back(month + ": " + FittedRateText(*fitted).substr(2));
            for (const std::string& note : outcome.summaries[i].notes) {
                lines.push_back(month + ": " + note);
            }
        }
        // Lines on unrated cells and on the picture are therefore added only for runs that write
        // grids.
        return lines;
    }
    const std::size_t count = outcome.summaries.size();
    // A month of a GeoTIFF is a band; of a NetCDF file, a step of its time axis.
    const char* const part =
        IsNetCdfOutput(request.outputs[0], request.format.driver) ? " time step " : " band ";
    for (std::size_t i = 0; i < count; ++i) {
        const PassSummary& s = outcome.summaries[i];
        // With a band per month every month shares the first output and is told apart by a number
        // from 1, as in "t.tif band 2".
        std::string output = request.bandPerMonth
                                 ? request.outputs[0] + part + std::to_string(i + 1)
                                 : request.outputs[i];
        if (output == "-") output = "standard output";
        // `seconds` is the same on each month's line, so the times of several lines must not be
        // added up.
        std::string line = SummaryLine(output, input, outcome.bandCount, s.cells, s.noDataCells,
                                       s.lowest, s.highest, seconds);
        // A run by the built-in table says nothing of it, as it always has.
        if (request.lapseTable) line += ", by the lapse rates of " + request.lapseTableName;
        if (s.fitted) line += FittedRateText(*s.fitted);
        const std::string month =
            count == 1 ? std::string()
                       : std::string(MonthName(static_cast<int>(request.months[i]))) + ": ";
        lines.push_back(month + line);
        for (const std::string& note : s.notes) lines.push_back(month + note);
    }
    // Once for every month it concerns, after their summaries.
    if (std::string unrated = UnratedCellsLineOf(request, outcome); !unrated.empty()) {
        lines.push_back(std::move(unrated));
    }
    // The picture, named as every file written is: one map, or a page of them.
    if (!request.picture.empty()) {
        const std::size_t months = request.months.size();
        const std::string what =
            months == 1
                ? "the map of " + std::string(MonthName(static_cast<int>(request.months.front())))
                : "a page of the maps of " + std::to_string(months) + " months";
        lines.push_back("wrote " + request.picture + ", " + what);
    }
    return lines;
}

// Gives no lines when no cross-validation was asked for; otherwise the file's line comes first,
// then the errors of each month, then the stations left out.
std::vector<std::string> CrossValidationLines(const PassRequest& request,
                                              const PassOutcome& outcome) {
    std::vector<std::string> lines;
    if (request.crossValidation.empty()) return lines;
    lines.push_back("wrote " + request.crossValidation + ", the cross-validation of " +
                    request.stationsFile + ":");
    for (const MonthErrors& month : outcome.crossValidation) {
        lines.push_back(CrossValidationLine(month));
    }
    for (const std::string& left : outcome.stationsLeftOut) lines.push_back("left out: " + left);
    return lines;
}

}  // namespace zorvale
