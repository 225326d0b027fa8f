// zorvale-cli: the temperature grid of an elevation grid, for batch work.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "calc/engine/grid_job.h"
#include "calc/engine/months_pass.h"
#include "calc/grid/grid_kind.h"
#include "calc/grid/input_grid.h"
#include "calc/model/month_names.h"
#include "calc/numbers/number_form.h"
#include "month_list.h"
#include "options.h"
#include "progress_bar.h"
#include "signals.h"
#ifdef ZORVALE_WITH_RASTERS
#include "gis/grid_job.h"
#include "gis/stack_job.h"
#else
#include "raster_program.h"
#endif

namespace {

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? text : text.substr(first, last - first + 1);
}

// "wrote OUT (FORMAT) from DEM (FORMAT): N cells, ..." for one grid written.
std::string Summary(const std::string& output, const std::string& input,
                    const std::string& outFormat, const std::string& inFormat, int bandCount,
                    const zorvale::PassSummary& s) {
    std::string line = "wrote " + output + " (" + outFormat + ") from " + input + " (" + inFormat;
    if (bandCount > 1) line += ", band 1 of " + std::to_string(bandCount);
    line +=
        "): " + std::to_string(s.cells) + " cells, " + std::to_string(s.noDataCells) + " no-data";
    if (s.cells > s.noDataCells) {
        line += ", temperatures " + Trimmed(zorvale::NumberDisplayForm(s.lowest)) + " to " +
                Trimmed(zorvale::NumberDisplayForm(s.highest));
    }
    return line;
}

// One summary line per month of a run of several months, or the one line of a single month.
void PrintMonthSummaries(const std::vector<int>& months, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines.size() == 1) {
            std::fprintf(stderr, "zorvale-cli: %s\n", lines[i].c_str());
        } else {
            const auto name = zorvale::MonthName(months[i]);
            std::fprintf(stderr, "zorvale-cli: %.*s: %s\n", static_cast<int>(name.size()),
                         name.data(), lines[i].c_str());
        }
    }
}

// What a run that wrote nothing says on standard error, and its exit status.
int ExitWithoutGrid(zorvale::PassStatus status, const std::string& message) {
    if (status == zorvale::PassStatus::Cancelled) {
        std::fprintf(stderr, "zorvale-cli: interrupted; nothing was written\n");
        return zorvale::cli::InterruptedExitStatus();
    }
    std::fprintf(stderr, "zorvale-cli: %s\n", message.c_str());
    return 1;
}

// The months asked, each with its output: --out with {month} made the month's two digits.
zorvale::MonthsSettings MonthsToWrite(const zorvale::cli::Options& options) {
    zorvale::MonthsSettings months;
    months.InputPath = options.settings.InputPath;
    months.AnchorTemperature = options.settings.AnchorTemperature;
    months.AnchorElevation = options.settings.AnchorElevation;
    for (const int month : options.months) {
        months.months.push_back({static_cast<float>(month),
                                 zorvale::cli::OutputForMonth(options.settings.OutputPath, month)});
    }
    return months;
}

// Several months, or a grid through a pipe: ESRI ASCII grids from one reading of the elevations.
int RunMonths(const zorvale::cli::Options& options, const zorvale::PassOptions& passOptions,
              zorvale::cli::ProgressBar& bar) {
    const zorvale::MonthsSettings months = MonthsToWrite(options);
    const zorvale::MonthsOutcome outcome = zorvale::GridPassMonths(months, passOptions);
    bar.Clear();
    const bool toStandardOutput = options.settings.OutputPath == "-";
    const char* const incomplete =
        "zorvale-cli: the temperature grid on standard output is incomplete\n";
    switch (outcome.status) {
        case zorvale::PassStatus::Written:
            if (options.quiet) return 0;
            {
                std::vector<std::string> lines;
                for (std::size_t i = 0; i < months.months.size(); ++i) {
                    const std::string& path = months.months[i].path;
                    lines.push_back(Summary(path == "-" ? "standard output" : path,
                                            zorvale::InputGrid::ShownName(months.InputPath),
                                            zorvale::kAsciiGridFormat, zorvale::kAsciiGridFormat, 1,
                                            outcome.summaries[i]));
                }
                PrintMonthSummaries(options.months, lines);
            }
            return 0;
        default:
            if (!toStandardOutput) return ExitWithoutGrid(outcome.status, outcome.message);
            if (outcome.status == zorvale::PassStatus::Cancelled) {
                std::fprintf(stderr, "zorvale-cli: interrupted\n%s", incomplete);
                return zorvale::cli::InterruptedExitStatus();
            }
            std::fprintf(stderr, "zorvale-cli: %s\n%s", outcome.message.c_str(), incomplete);
            return 1;
    }
}

#ifdef ZORVALE_WITH_RASTERS
// Several months into one GeoTIFF, a band per month, from one reading of the elevations.
int RunStack(const zorvale::cli::Options& options, const zorvale::PassOptions& passOptions,
             zorvale::cli::ProgressBar& bar) {
    const zorvale::StackOutcome outcome =
        zorvale::RunStackJob(options.settings, options.months, passOptions, options.format);
    bar.Clear();
    switch (outcome.status) {
        case zorvale::PassStatus::Written:
            if (!options.quiet) {
                std::vector<std::string> lines;
                for (std::size_t i = 0; i < options.months.size(); ++i) {
                    lines.push_back(
                        Summary(options.settings.OutputPath + " band " + std::to_string(i + 1),
                                zorvale::InputGrid::ShownName(options.settings.InputPath),
                                outcome.outputFormat, outcome.inputFormat, outcome.bandCount,
                                outcome.summaries[i]));
                }
                PrintMonthSummaries(options.months, lines);
            }
            return 0;
        default:
            return ExitWithoutGrid(outcome.status, outcome.message);
    }
}
#endif

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(zorvale::cli::kUsage, stderr);
        return 2;
    }
    std::string error;
    auto options = zorvale::cli::ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "zorvale-cli: %s (see zorvale-cli --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(zorvale::cli::kUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("zorvale-cli %s\n", ZORVALE_VERSION);
        return 0;
    }

    zorvale::RunSettings& settings = options->settings;
    const bool asciiGrids = zorvale::IsAsciiGridInput(settings.InputPath) &&
                            zorvale::IsAsciiGridOutput(settings.OutputPath, options->format.driver);
    // Several months, and pipes, are read and written as ESRI ASCII grids, except for several
    // months into one GeoTIFF, which reads any elevation grid.
    const bool months =
        options->months.size() > 1 || settings.InputPath == "-" || settings.OutputPath == "-";
    if (months && !asciiGrids && !options->stack) {
        std::fprintf(stderr,
                     "zorvale-cli: standard input, standard output and a {month} in --out take "
                     "ESRI ASCII grids only; several months from or into a raster go into one "
                     "GeoTIFF with a band per month (--out t.tif, without {month}) (see "
                     "zorvale-cli --help)\n");
        return 2;
    }

#ifdef ZORVALE_WITH_RASTERS
    const zorvale::GridJobFunction job = &zorvale::RunGridJob;
#else
    // ESRI ASCII in and out needs nothing of GDAL; anything else is zorvale-cli-raster's.
    const zorvale::GridJobFunction job = &zorvale::AsciiGridJob;
    if (!asciiGrids) {
        zorvale::cli::RunRasterProgram(argv, error);
        std::fprintf(stderr, "zorvale-cli: %s\n", error.c_str());
        return 1;
    }
#endif

    // A file-size limit must end in a message and a removed temporary file, not a dead process;
    // Ctrl-C, a closed terminal and termination likewise stop the pass cleanly, leaving any old
    // output as it was.
    zorvale::cli::InstallSignalHandlers();

    zorvale::cli::ProgressBar bar(
        !options->quiet || options->progress == zorvale::cli::ProgressForm::Lines,
        options->progress);
    zorvale::PassOptions passOptions;
    passOptions.threads = options->threads;
    passOptions.cancel = &zorvale::cli::InterruptRequested();
    passOptions.progress = [&bar](std::uint64_t done, std::uint64_t total) {
        bar.Update(done, total);
    };
#ifdef ZORVALE_WITH_RASTERS
    if (options->stack) return RunStack(*options, passOptions, bar);
#endif
    if (months) return RunMonths(*options, passOptions, bar);
    // One month into a file takes the road of a job, which also keeps the .prj beside it.
    settings.OutputPath = zorvale::cli::OutputForMonth(settings.OutputPath, options->months[0]);
    const zorvale::JobOutcome outcome = job(settings, passOptions, options->format);
    bar.Clear();
    switch (outcome.status) {
        case zorvale::PassStatus::Written:
            if (!options->quiet) {
                std::fprintf(stderr, "zorvale-cli: %s\n",
                             Summary(settings.OutputPath, settings.InputPath, outcome.outputFormat,
                                     outcome.inputFormat, outcome.bandCount, outcome.summary)
                                 .c_str());
            }
            return 0;
        default:
            return ExitWithoutGrid(outcome.status, outcome.message);
    }
}

}  // namespace

// The pass turns its own failures into a status; anything thrown before or after it, out of
// memory most likely, still ends in one line and exit status 1, never in an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zorvale-cli: not enough memory; nothing was written\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvale-cli: stopped: %s; nothing was written\n", e.what());
    }
    return 1;
}
