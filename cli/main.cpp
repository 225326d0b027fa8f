// zorvale-cli: the temperature grid of an elevation grid, for batch work.

#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "build_limits.h"
#include "calc/engine/grid_pass.h"
#include "calc/grid/input_grid.h"
#include "calc/model/lapse_table_file.h"
#include "calc/model/month_names.h"
#include "calc/request/request_builder.h"
#include "draw/picture_png.h"
#include "options.h"
#include "program_start.h"
#include "progress_bar.h"
#include "signals.h"
#include "summary.h"
#ifdef ZORVALE_WITH_RASTERS
#include "gis/gdal_library.h"
#else
#include "raster_program.h"
#endif

namespace {

// When the program started, for the time a run took.
const std::chrono::steady_clock::time_point kStarted = std::chrono::steady_clock::now();

// The summary line of one grid written (see summary.h).
std::string Summary(const std::string& output, const std::string& input, int bandCount,
                    const zorvale::PassSummary& s) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - kStarted;
    return zorvale::cli::SummaryLine(output, input, bandCount, s.cells, s.noDataCells, s.lowest,
                                     s.highest, took.count());
}

// ", lapse rate 0.655 per 100 fitted (R squared 0.999)", to end a month's summary.
std::string FittedRateText(const zorvale::FittedRate& fitted) {
    char rate[96];
    std::snprintf(rate, sizeof rate, ", lapse rate %.3f per 100 fitted (R squared %.3f)",
                  static_cast<double>(fitted.rate), fitted.rSquared);
    return rate;
}

// One summary line per month of a run of several months, or the one line of a single month.
void PrintSummaries(const zorvale::PassRequest& request, const zorvale::PassOutcome& outcome) {
    const std::string input = zorvale::InputGrid::ShownName(request.elevations);
    if (!request.sitesFile.empty()) {
        const std::string& out = request.outputs[0];
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - kStarted;
        std::fprintf(stderr, "zorvale-cli: %s\n",
                     zorvale::cli::SitesSummaryLine(out == "-" ? "standard output" : out, input,
                                                    outcome.bandCount, outcome.sites.sites,
                                                    outcome.sites.outside, outcome.sites.noData,
                                                    outcome.sites.unconverted, took.count())
                         .c_str());
    }
    // The table of sites and the cross-validation alone have no grid to summarise: their
    // months' fitted rates are said on lines of their own.
    if (!request.sitesFile.empty() || request.outputs.empty()) {
        for (std::size_t i = 0; i < outcome.summaries.size(); ++i) {
            const auto& fitted = outcome.summaries[i].fitted;
            const auto month = zorvale::MonthName(static_cast<int>(request.months[i]));
            // The rate's words without the comma that joins them to a summary.
            if (fitted) {
                std::fprintf(stderr, "zorvale-cli: %.*s: %s\n", static_cast<int>(month.size()),
                             month.data(), FittedRateText(*fitted).substr(2).c_str());
            }
            for (const std::string& note : outcome.summaries[i].notes) {
                std::fprintf(stderr, "zorvale-cli: %.*s: %s\n", static_cast<int>(month.size()),
                             month.data(), note.c_str());
            }
        }
        return;
    }
    const std::size_t count = outcome.summaries.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::string output = request.bandPerMonth
                                 ? request.outputs[0] + " band " + std::to_string(i + 1)
                                 : request.outputs[i];
        if (output == "-") output = "standard output";
        std::string line = Summary(output, input, outcome.bandCount, outcome.summaries[i]);
        // A run by the built-in table says nothing of it, as it always has.
        if (request.lapseTable) line += ", by the lapse rates of " + request.lapseTableName;
        if (const auto& fitted = outcome.summaries[i].fitted) line += FittedRateText(*fitted);
        const std::string month =
            count == 1
                ? std::string()
                : std::string(zorvale::MonthName(static_cast<int>(request.months[i]))) + ": ";
        std::fprintf(stderr, "zorvale-cli: %s%s\n", month.c_str(), line.c_str());
        if (const zorvale::PassSummary& s = outcome.summaries[i]; s.unratedCells != 0) {
            std::fprintf(
                stderr, "zorvale-cli: %s%s\n", month.c_str(),
                zorvale::cli::UnratedCellsLine(s.unratedCells, s.cells - s.noDataCells).c_str());
        }
        for (const std::string& note : outcome.summaries[i].notes) {
            std::fprintf(stderr, "zorvale-cli: %s%s\n", month.c_str(), note.c_str());
        }
    }
}

// The cross-validation's errors, a line per month, and the stations it left out.
void PrintCrossValidation(const zorvale::PassRequest& request,
                          const zorvale::PassOutcome& outcome) {
    if (request.crossValidation.empty()) return;
    std::fprintf(stderr, "zorvale-cli: wrote %s, the cross-validation of %s:\n",
                 request.crossValidation.c_str(), request.stationsFile.c_str());
    for (const zorvale::MonthErrors& month : outcome.crossValidation) {
        std::fprintf(stderr, "zorvale-cli: %s\n", zorvale::cli::CrossValidationLine(month).c_str());
    }
    for (const std::string& left : outcome.stationsLeftOut) {
        std::fprintf(stderr, "zorvale-cli: left out: %s\n", left.c_str());
    }
}

// What the run says on standard error, and its exit status.
int Report(const zorvale::cli::Options& options, const zorvale::PassRequest& request,
           const zorvale::PassOutcome& outcome) {
    for (const std::string& warning : outcome.warnings) {
        std::fprintf(stderr, "zorvale-cli: warning: %s\n", warning.c_str());
    }
    if (outcome.status == zorvale::PassStatus::Written) {
        if (!options.quiet) {
            PrintSummaries(request, outcome);
            PrintCrossValidation(request, outcome);
        }
        return 0;
    }
    // Standard output cannot be taken back: what went out before the failure stays there.
    const bool toStandardOutput = request.outputs.size() == 1 && request.outputs[0] == "-";
    const char* const incomplete =
        "zorvale-cli: the temperature grid on standard output is incomplete\n";
    if (outcome.status == zorvale::PassStatus::Cancelled) {
        // A stop from outside that is saying so already ends the process in a moment.
        if (!zorvale::cli::TakeTheLastWord()) {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::fprintf(stderr,
                     toStandardOutput ? "zorvale-cli: interrupted\n%s"
                                      : "zorvale-cli: interrupted; nothing was written\n%s",
                     toStandardOutput ? incomplete : "");
        return zorvale::cli::InterruptedExitStatus();
    }
    // A request that is itself a mistake is a command-line mistake, as the usage says; nothing
    // was written then.
    const bool refused = outcome.status == zorvale::PassStatus::Refused ||
                         outcome.status == zorvale::PassStatus::SameFile;
    std::fprintf(stderr, "zorvale-cli: %s\n%s", outcome.message.c_str(),
                 toStandardOutput && !refused ? incomplete : "");
    return refused ? 2 : 1;
}

int Run(int argc, char** argv) {
    zorvale::cli::PrepareStandardStreams();
    const std::vector<std::string> args = zorvale::cli::ProgramArguments(argc, argv);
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
    // A full disk or a closed pipe is said, not taken for a text shown.
    const auto shown = [](const char* what) {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fprintf(stderr, "zorvale-cli: standard output: cannot write the %s\n", what);
        return 1;
    };
    if (options->help) {
        std::fputs(zorvale::cli::kUsage, stdout);
        std::fputs(zorvale::cli::BuildNote(), stdout);
        return shown("usage");
    }
    if (options->version) {
        std::printf("zorvale-cli %s\n", ZORVALE_VERSION);
        return shown("version");
    }
    // A mistake in what was given is found before anything is read (exit status 2).
    const auto mistaken = [](const zorvale::RequestMistake& mistake) {
        std::fprintf(stderr, "zorvale-cli: %s%s\n", mistake.line.c_str(),
                     mistake.ofTheOptions ? " (see zorvale-cli --help)" : "");
        return 2;
    };
    if (options->printLapseTable) {
        const auto table = zorvale::LapseTableToPrint(options->inputs);
        if (const auto* mistake = std::get_if<zorvale::RequestMistake>(&table)) {
            return mistaken(*mistake);
        }
        std::fputs(zorvale::LapseTableText(std::get<zorvale::LapseTable>(table)).c_str(), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fputs("zorvale-cli: standard output: cannot write the lapse table\n", stderr);
        return 1;
    }
    // Every file the options name besides the elevation grid is read whole here, before the
    // elevation grid is opened.
    auto built = zorvale::BuildRequest(options->inputs);
    if (const auto* mistake = std::get_if<zorvale::RequestMistake>(&built)) {
        return mistaken(*mistake);
    }
    zorvale::PassRequest request = std::move(std::get<zorvale::PassRequest>(built));
    request.writePicture = zorvale::WritePicturePng;
    if (const std::string beyond = zorvale::cli::BeyondThisBuild(request); !beyond.empty()) {
        std::fprintf(stderr, "zorvale-cli: %s\n", beyond.c_str());
        return 2;
    }

    // Ctrl-C, a closed terminal and termination stop the run cleanly from here on, leaving any
    // old output as it was; a file-size limit ends in a message and a removed temporary file,
    // not a dead process.
    zorvale::cli::InstallSignalHandlers();
#ifdef ZORVALE_WITH_RASTERS
    const zorvale::RasterLibrary* const rasters = &zorvale::Rasters();
#else
    // ESRI ASCII in and out needs nothing of GDAL; anything else is zorvale-cli-raster's.
    const zorvale::RasterLibrary* const rasters = nullptr;
    if (zorvale::NeedsRasterLibrary(request)) {
        // An interrupt that came before the handover is not lost in it.
        if (zorvale::cli::InterruptRequested().load()) {
            std::fprintf(stderr, "%szorvale-cli: interrupted; nothing was written\n",
                         zorvale::cli::InterruptMessageStart());
            return zorvale::cli::InterruptedExitStatus();
        }
        zorvale::cli::RunRasterProgram(argv, error);
        std::fprintf(stderr, "zorvale-cli: %s\n", error.c_str());
        return 1;
    }
#endif

    zorvale::cli::ProgressBar bar(
        !options->quiet || options->progress == zorvale::cli::ProgressForm::Lines,
        options->progress);
    request.options.cancel = &zorvale::cli::InterruptRequested();
    request.options.progress = [&bar](std::uint64_t done, std::uint64_t total) {
        bar.Update(done, total);
    };
    const zorvale::PassOutcome outcome = zorvale::GridPass(request, rasters);
    zorvale::cli::PassEnded();
    bar.Clear();
    return Report(*options, request, outcome);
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
