#include "calc/engine/months_pass.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "calc/engine/block_pipeline.h"
#include "calc/engine/pass_context.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/output_set.h"
#include "calc/grid/prj_file.h"

namespace zorvale {
namespace {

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

// One month's settings, as a run of that month alone has them.
RunSettings MonthSettings(const MonthsSettings& settings, std::size_t month) {
    RunSettings one;
    one.InputPath = InputGrid::ShownName(settings.InputPath);
    one.OutputPath = settings.months[month].path;
    one.AnchorTemperature = settings.AnchorTemperature;
    one.AnchorElevation = settings.AnchorElevation;
    one.Month = settings.months[month].month;
    return one;
}

// What a month sweeps with: its rules and, for a grid large enough to repay it, its table.
struct MonthSweeper {
    CellRules rules;
    std::optional<TemperatureTable> table;
    Sweeper sweeper{rules, nullptr};
    MonthSweeper(const RunSettings& settings, const GridHeader& header, std::uint64_t cells)
        : rules(settings, header.noDataValue, header.noDataText) {
        if (cells >= TemperatureTable::kWorthForCells) table.emplace(rules);
        sweeper.table = table ? &*table : nullptr;
    }
};

MonthsOutcome PassOfMonths(const MonthsSettings& settings, const PassOptions& options) {
    MonthsOutcome outcome;
    outcome.status = PassStatus::InputError;
    std::unique_ptr<InputGrid> input = InputGrid::Open(settings.InputPath, outcome.message);
    if (!input) return outcome;
    if (!RefuseCollisions(settings, outcome)) return outcome;
    std::vector<std::string> targets;
    for (const MonthOutput& month : settings.months) targets.push_back(month.path);
    // The coordinate system of the elevations goes beside every month's grid, as it goes beside
    // the grid of a run of one month.
    std::optional<std::string> prj;
    if (settings.InputPath != "-") {
        std::string error;
        prj = ReadPrjBeside(settings.InputPath, error);
        if (!error.empty()) {
            outcome.message = error;
            return outcome;
        }
    }
    std::unique_ptr<OutputSet> outputs = OutputSet::Create(targets, outcome.message);
    if (!outputs) {
        outcome.status = PassStatus::OutputError;
        return outcome;
    }
    for (const std::string& target : targets) {
        if (!prj || target == "-") continue;
        std::unique_ptr<OutputFile> staged = StagePrj(target, *prj, outcome.message);
        if (!staged) {
            outcome.status = PassStatus::OutputError;
            return outcome;
        }
        outputs->Add(std::move(staged));
    }

    const std::size_t count = settings.months.size();
    const GridHeader& header = input->header();
    const std::uint64_t cells = header.ncols * header.nrows;
    std::vector<RunSettings> monthSettings;
    std::vector<std::unique_ptr<MonthSweeper>> sweepers;
    std::vector<MonthTarget> months;
    for (std::size_t i = 0; i < count; ++i) {
        monthSettings.push_back(MonthSettings(settings, i));
        sweepers.push_back(std::make_unique<MonthSweeper>(monthSettings[i], header, cells));
        months.push_back({&sweepers[i]->sweeper, &(*outputs)[i], {}});
    }
    // The messages of the pass name the elevation grid as every month's settings do, and, for
    // several months, no one temperature grid when none was written.
    RunSettings passSettings = monthSettings[0];
    if (count > 1) passSettings.OutputPath.clear();
    PassContext ctx{passSettings, options, *input, (*outputs)[0], cells, {}};
    const auto failed = [&] {
        outcome.status = ctx.outcome.status;
        outcome.message = ctx.outcome.message;
        return outcome;
    };
    if (ctx.Cancelled()) {
        ctx.FailCancelled();
        return failed();
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!(*outputs)[i].Write(header.lines.data(), header.lines.size())) {
            ctx.Fail(PassStatus::OutputError, (*outputs)[i].error());
            return failed();
        }
    }
    const unsigned workers = SweepingThreads(options.threads, input->size());
    // One month takes the road of a run of one month, its sweep fused with its reading.
    if (count == 1) {
        if (!RunBlockPipeline(ctx, *months[0].sweeper, workers)) return failed();
        months[0].summary = ctx.outcome.summary;
    } else if (!RunMonthsPipeline(ctx, months, workers)) {
        return failed();
    }
    // The last report comes before any output replaces anything, so that a cancel prompted by
    // it still leaves the old files in place.
    if (options.progress) options.progress(input->size(), input->size());
    if (ctx.Cancelled()) {
        ctx.FailCancelled();
        return failed();
    }
    if (!outputs->Commit()) {
        ctx.Fail(PassStatus::OutputError, outputs->error());
        return failed();
    }
    outcome.status = PassStatus::Written;
    outcome.message.clear();
    for (const MonthTarget& month : months) outcome.summaries.push_back(month.summary);
    return outcome;
}

// As a pass of one month says it, naming its grid; for several months, naming none.
std::string NotWritten(const MonthsSettings& settings, const std::string& why) {
    if (settings.months.size() == 1) {
        return settings.months[0].path + ": " + why + "; the temperature grid was not written";
    }
    return why + "; no temperature grid was written";
}

}  // namespace

MonthsOutcome GridPassMonths(const MonthsSettings& settings, const PassOptions& options) {
    return CatchingFailures<MonthsOutcome>(
        [&] { return PassOfMonths(settings, options); },
        [&](const std::string& why) { return NotWritten(settings, why); });
}

}  // namespace zorvale
