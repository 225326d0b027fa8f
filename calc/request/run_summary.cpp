#include "calc/request/run_summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "calc/grid/input_grid.h"
#include "calc/model/month_names.h"

namespace zorvale {

std::string TemperatureText(float temperature) {
    if (temperature == 0.0F) return "0";  // -0 too
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, temperature, std::chars_format::fixed);
    return std::string(text, end.ptr);
}

std::string DurationText(double seconds) {
    char text[32];
    if (seconds < 9.995) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (const auto whole = static_cast<long long>(std::llround(seconds)); whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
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

std::string UnratedCellsLine(std::uint64_t unrated, std::uint64_t dataCells) {
    return std::to_string(unrated) + " of " + std::to_string(dataCells) +
           " cells come before the first cell in a band of the lapse table, in reading order, "
           "and take the station's temperature unchanged; a lapse table with a band for them "
           "(--lapse-table), --model layered or --fit-lapse-rates avoids it";
}

std::string FittedRateText(const FittedRate& fitted) {
    char rate[96];
    std::snprintf(rate, sizeof rate, ", lapse rate %.3f per 100 fitted (R squared %.3f)",
                  static_cast<double>(fitted.rate), fitted.rSquared);
    return rate;
}

std::vector<std::string> RunSummaryLines(const PassRequest& request, const PassOutcome& outcome,
                                         double seconds) {
    std::vector<std::string> lines;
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
            if (!fitted) continue;
            // The rate's words without the comma that joins them to a summary.
            lines.push_back(std::string(MonthName(static_cast<int>(request.months[i]))) + ": " +
                            FittedRateText(*fitted).substr(2));
        }
        return lines;
    }
    const std::size_t count = outcome.summaries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PassSummary& s = outcome.summaries[i];
        std::string output = request.bandPerMonth
                                 ? request.outputs[0] + " band " + std::to_string(i + 1)
                                 : request.outputs[i];
        if (output == "-") output = "standard output";
        std::string line = SummaryLine(output, input, outcome.bandCount, s.cells, s.noDataCells,
                                       s.lowest, s.highest, seconds);
        // A run by the built-in table says nothing of it, as it always has.
        if (request.lapseTable) line += ", by the lapse rates of " + request.lapseTableName;
        if (s.fitted) line += FittedRateText(*s.fitted);
        const std::string month =
            count == 1 ? std::string()
                       : std::string(MonthName(static_cast<int>(request.months[i]))) + ": ";
        lines.push_back(month + line);
        if (s.unratedCells != 0) {
            lines.push_back(month + UnratedCellsLine(s.unratedCells, s.cells - s.noDataCells));
        }
    }
    return lines;
}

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
