#include "calc/engine/months_pass.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "calc/engine/block_pipeline.h"
#include "calc/engine/pass_context.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/output_set.h"

namespace zorvale {
namespace {

// A grid this small is done on the calling thread before a pool of threads would be started.
constexpr std::uint64_t kSmallGridBytes = 4 * 1024 * 1024;

// Threads that sweep blocks besides the calling thread; 0 for none.
unsigned Workers(unsigned asked, std::uint64_t gridBytes) {
    if (asked == 1 || (asked == 0 && gridBytes <= kSmallGridBytes)) return 0;
    if (asked != 0) return asked;
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(cores, 2U, 8U);
}

// Refuses, before anything is opened for writing, an output that is the elevation grid or
// that another month writes too.
bool RefuseCollisions(const MonthsSettings& settings, MonthsOutcome& outcome) {
    const auto& months = settings.months;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (settings.InputPath != "-" && NameTheSameFile(settings.InputPath, months[i].path)) {
            outcome.status = PassStatus::SameFile;
            outcome.message = months[i].path +
                              ": is the elevation grid itself; choose another file for the "
                              "temperatures";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (NameTheSameFile(months[j].path, months[i].path)) {
                outcome.status = PassStatus::SameFile;
                outcome.message = months[j].path + " and " + months[i].path +
                                  " are the same file; each month needs a file of its own";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

MonthsOutcome GridPassMonths(const MonthsSettings& settings, const PassOptions& options) {
    MonthsOutcome outcome;
    outcome.status = PassStatus::InputError;
    std::unique_ptr<InputGrid> input = InputGrid::Open(settings.InputPath, outcome.message);
    if (!input) return outcome;
    const std::size_t count = settings.months.size();
    std::error_code ec;
    if (count > 1 && !std::filesystem::is_regular_file(settings.InputPath, ec)) {
        outcome.message = InputGrid::ShownName(settings.InputPath) +
                          ": several months are read from a file only, not from a pipe";
        return outcome;
    }
    if (!RefuseCollisions(settings, outcome)) return outcome;
    std::vector<std::string> targets;
    for (const MonthOutput& month : settings.months) targets.push_back(month.path);
    std::unique_ptr<OutputSet> outputs = OutputSet::Create(targets, outcome.message);
    if (!outputs) {
        outcome.status = PassStatus::OutputError;
        return outcome;
    }

    const unsigned workers = Workers(options.threads, input->size());
    const std::uint64_t size = input->size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0 && !(input = InputGrid::Open(settings.InputPath, outcome.message))) {
            outcome.status = PassStatus::InputError;
            return outcome;
        }
        RunSettings month;
        month.InputPath = InputGrid::ShownName(settings.InputPath);
        month.OutputPath = settings.months[i].path;
        month.AnchorTemperature = settings.AnchorTemperature;
        month.AnchorElevation = settings.AnchorElevation;
        month.Month = settings.months[i].month;
        // Progress over all the months' readings together.
        PassOptions monthOptions = options;
        if (options.progress) {
            monthOptions.progress = [&, i](std::uint64_t done, std::uint64_t) {
                options.progress(i * size + done, count * size);
            };
        }
        const GridHeader& header = input->header();
        PassContext ctx{month, monthOptions, *input, (*outputs)[i], header.ncols * header.nrows,
                        {}};
        const auto failed = [&] {
            outcome.status = ctx.outcome.status;
            outcome.message = ctx.outcome.message;
            outcome.summaries.clear();
            return outcome;
        };
        if (ctx.Cancelled()) {
            ctx.FailCancelled();
            return failed();
        }
        if (!ctx.output.Write(header.lines.data(), header.lines.size())) {
            ctx.FailWrite();
            return failed();
        }
        const CellRules rules(month, header.noDataValue, header.noDataText);
        std::optional<TemperatureTable> table;
        if (ctx.totalCells >= TemperatureTable::kWorthForCells) table.emplace(rules);
        const Sweeper sweeper{rules, table ? &*table : nullptr};
        const bool written = RunBlockPipeline(ctx, sweeper, workers);
        if (!written) return failed();
        outcome.summaries.push_back(ctx.outcome.summary);
    }
    // The last report comes before any output replaces anything, so that a cancel prompted by
    // it still leaves the old files in place.
    if (options.progress) options.progress(count * size, count * size);
    outcome.status = PassStatus::Written;
    if (options.cancel != nullptr && options.cancel->load()) {
        outcome.status = PassStatus::Cancelled;
        outcome.message = "Cancelled: nothing was written.";
        outcome.summaries.clear();
        return outcome;
    }
    if (!outputs->Commit()) {
        outcome.status = PassStatus::OutputError;
        outcome.message = outputs->error();
        outcome.summaries.clear();
    }
    return outcome;
}

}  // namespace zorvale
