// zorvale-cli: the temperature grid of an elevation grid, for batch work.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "calc/engine/grid_job.h"
#include "calc/grid/grid_kind.h"
#include "calc/numbers/number_form.h"
#include "options.h"
#include "progress_bar.h"
#include "signals.h"
#ifdef ZORVALE_WITH_RASTERS
#include "gis/grid_job.h"
#else
#include "raster_program.h"
#endif

namespace {

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? text : text.substr(first, last - first + 1);
}

std::string Summary(const zorvale::RunSettings& settings, const zorvale::JobOutcome& job) {
    const zorvale::PassSummary& s = job.summary;
    std::string line = "zorvale-cli: wrote " + settings.OutputPath + " (" + job.outputFormat +
                       ") from " + settings.InputPath + " (" + job.inputFormat;
    if (job.bandCount > 1) line += ", band 1 of " + std::to_string(job.bandCount);
    line +=
        "): " + std::to_string(s.cells) + " cells, " + std::to_string(s.noDataCells) + " no-data";
    if (s.cells > s.noDataCells) {
        line += ", temperatures " + Trimmed(zorvale::NumberDisplayForm(s.lowest)) + " to " +
                Trimmed(zorvale::NumberDisplayForm(s.highest));
    }
    return line;
}

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(zorvale::cli::kUsage, stderr);
        return 2;
    }
    std::string error;
    const auto options = zorvale::cli::ParseOptions(args, error);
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

#ifdef ZORVALE_WITH_RASTERS
    const zorvale::GridJobFunction job = &zorvale::RunGridJob;
#else
    // ESRI ASCII in and out needs nothing of GDAL; anything else is zorvale-cli-raster's.
    const zorvale::GridJobFunction job = &zorvale::AsciiGridJob;
    if (!zorvale::IsAsciiGridInput(options->settings.InputPath) ||
        !zorvale::IsAsciiGridOutput(options->settings.OutputPath, options->format.driver)) {
        zorvale::cli::RunRasterProgram(argv, error);
        std::fprintf(stderr, "zorvale-cli: %s\n", error.c_str());
        return 1;
    }
#endif

    // A file-size limit must end in a message and a removed temporary file, not a dead process;
    // Ctrl-C, a closed terminal and termination likewise stop the pass cleanly, leaving any old
    // output as it was.
    zorvale::cli::InstallSignalHandlers();

    zorvale::cli::ProgressBar bar(!options->quiet);
    zorvale::PassOptions passOptions;
    passOptions.threads = options->threads;
    passOptions.cancel = &zorvale::cli::InterruptRequested();
    passOptions.progress = [&bar](std::uint64_t done, std::uint64_t total) {
        bar.Update(done, total);
    };
    const zorvale::JobOutcome outcome = job(options->settings, passOptions, options->format);
    bar.Clear();
    switch (outcome.status) {
        case zorvale::PassStatus::Written:
            if (!options->quiet) {
                std::fprintf(stderr, "%s\n", Summary(options->settings, outcome).c_str());
            }
            return 0;
        case zorvale::PassStatus::Cancelled:
            std::fprintf(stderr, "zorvale-cli: interrupted; nothing was written\n");
            return zorvale::cli::InterruptedExitStatus();
        default:
            std::fprintf(stderr, "zorvale-cli: %s\n", outcome.message.c_str());
            return 1;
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
