#include "calc/engine/grid_pass.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "calc/engine/pass_parts.h"

namespace zorvale {
namespace {

std::string Position(const std::string& path, std::uint64_t line, std::uint64_t cellIndex,
                     std::uint64_t ncols) {
    return path + ": line " + std::to_string(line) + ", row " +
           std::to_string(cellIndex / ncols + 1) + ", column " +
           std::to_string(cellIndex % ncols + 1) + ": ";
}

bool SameFile(const std::string& input, const std::string& output) {
    std::error_code ec;
    return std::filesystem::exists(output, ec) && std::filesystem::equivalent(input, output, ec);
}

unsigned WorkerThreads(unsigned asked) {
    if (asked != 0) return asked;
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(cores, 2U, 8U);
}

}  // namespace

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

PassOutcome GridPass(const RunSettings& settings, const PassOptions& options) {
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
    PassContext ctx{settings,
                    options,
                    *input,
                    *output,
                    header.ncols * header.nrows,
                    RatesForMonth(settings.Month),
                    {}};
    if (ctx.Cancelled()) {
        ctx.FailCancelled();
        return ctx.outcome;
    }
    if (!output->Write(header.lines.data(), header.lines.size())) {
        ctx.FailWrite();
        return ctx.outcome;
    }
    const unsigned threads = WorkerThreads(options.threads);
    const bool written = threads == 1 ? RunPlainPass(ctx) : RunParallelPass(ctx, threads);
    if (!written) return ctx.outcome;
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

}  // namespace zorvale
