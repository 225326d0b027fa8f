#include "calc/engine/grid_pass.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "calc/engine/block_pipeline.h"
#include "calc/engine/pass_context.h"
#include "calc/engine/temperature_table.h"

namespace zorvale {
namespace {

std::string Position(const std::string& path, std::uint64_t line, std::uint64_t cellIndex,
                     std::uint64_t ncols) {
    return path + ": line " + std::to_string(line) + ", row " +
           std::to_string(cellIndex / ncols + 1) + ", column " +
           std::to_string(cellIndex % ncols + 1) + ": ";
}

// A grid this small is done on the calling thread before a pool of threads would be started.
constexpr std::uint64_t kSmallGridBytes = 4 * 1024 * 1024;

// More threads than this only wait for the reader and the writing.
constexpr unsigned kMostWorkers = 64;

bool SameFile(const std::string& input, const std::string& output) {
    std::error_code ec;
    return std::filesystem::exists(output, ec) && std::filesystem::equivalent(input, output, ec);
}

// The engine: the block sweep, with a table of lines for a grid large enough to repay it.
bool RunEngine(PassContext& ctx) {
    const CellRules rules(ctx.settings, ctx.header().noDataValue, ctx.header().noDataText);
    std::optional<TemperatureTable> table;
    if (ctx.totalCells >= TemperatureTable::kWorthForCells) table.emplace(rules);
    const Sweeper sweeper{rules, table ? &*table : nullptr};
    return RunBlockPipeline(ctx, sweeper, SweepingThreads(ctx.options.threads, ctx.input.size()));
}

PassOutcome PassOf(const RunSettings& settings, const PassOptions& options, CellPass cells) {
    PassOutcome failed;
    failed.status = PassStatus::InputError;
    std::unique_ptr<InputGrid> input = InputGrid::Open(settings.InputPath, failed.message);
    if (!input) return failed;
    // Checked before anything is opened for writing: writing the grid being read would
    // destroy it.
    if (SameFile(settings.InputPath, settings.OutputPath)) {
        failed.status = PassStatus::SameFile;
        failed.message = settings.OutputPath +
                         ": is the elevation grid itself; choose another file for the temperatures";
        return failed;
    }
    std::unique_ptr<OutputFile> output = OutputFile::Create(settings.OutputPath, failed.message);
    if (!output) {
        failed.status = PassStatus::OutputError;
        return failed;
    }

    const GridHeader& header = input->header();
    PassContext ctx{settings, options, *input, *output, header.ncols * header.nrows, {}};
    if (ctx.Cancelled()) {
        ctx.FailCancelled();
        return ctx.outcome;
    }
    if (!output->Write(header.lines.data(), header.lines.size())) {
        ctx.FailWrite();
        return ctx.outcome;
    }
    if (!cells(ctx)) return ctx.outcome;
    // The last report comes before the output replaces anything, so that a cancel prompted by
    // it still leaves the old file in place.
    if (options.progress) options.progress(input->size(), input->size());
    if (ctx.Cancelled()) {
        ctx.FailCancelled();
        return ctx.outcome;
    }
    if (!output->Commit()) ctx.FailWrite();
    return ctx.outcome;
}

std::string NotWritten(const RunSettings& settings, const std::string& why) {
    // A pass over several months has no one output to name (see months_pass.h).
    if (settings.OutputPath.empty()) return why + "; no temperature grid was written";
    return settings.OutputPath + ": " + why + "; the temperature grid was not written";
}

}  // namespace

unsigned SweepingThreads(unsigned asked, std::uint64_t gridBytes) {
    if (asked == 1 || (asked == 0 && gridBytes != 0 && gridBytes <= kSmallGridBytes)) return 0;
    if (asked != 0) return std::min(asked, kMostWorkers);
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(cores, 2U, 8U);
}

bool PassContext::FailBadCell(std::uint64_t line, std::uint64_t cellIndex, const FieldScan& scan) {
    return Fail(PassStatus::InputError,
                Position(settings.InputPath, line, cellIndex, header().ncols) +
                    DescribeBadField(scan.problem, scan.badField));
}

bool PassContext::FailDataEnds(std::uint64_t line, std::uint64_t cellsRead) {
    // A last line end closes the last line; it does not open one.
    if (input.endsWithLineEnd() && line > 1) --line;
    return Fail(PassStatus::InputError,
                Position(settings.InputPath, line, cellsRead, header().ncols) +
                    "the data ends before the last cell (" + std::to_string(cellsRead) + " of " +
                    std::to_string(totalCells) + " cells)");
}

bool PassContext::FailRead() {
    return Fail(PassStatus::InputError, settings.InputPath + ": cannot read: " + input.readError());
}

bool PassContext::FailOutOfMemory() {
    return Fail(PassStatus::OutputError, NotWritten(settings, "not enough memory"));
}

bool PassContext::FailUnexpected(const char* what) {
    return Fail(PassStatus::OutputError, NotWritten(settings, std::string("stopped: ") + what));
}

PassOutcome RunGridPass(const RunSettings& settings, const PassOptions& options, CellPass cells) {
    return CatchingFailures<PassOutcome>(
        [&] { return PassOf(settings, options, cells); },
        [&](const std::string& why) { return NotWritten(settings, why); });
}

PassOutcome GridPass(const RunSettings& settings, const PassOptions& options) {
    return RunGridPass(settings, options, RunEngine);
}

}  // namespace zorvale
