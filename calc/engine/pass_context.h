#pragma once

#include <cstdint>
#include <string>

#include "calc/engine/grid_pass.h"
#include "calc/grid/field_scan.h"
#include "calc/grid/input_grid.h"
#include "calc/grid/output_file.h"

namespace zorvale {

// One pass's open files and settings, and the words of its messages.
struct PassContext {
    const RunSettings& settings;
    const PassOptions& options;
    InputGrid& input;
    OutputFile& output;
    std::uint64_t totalCells;
    PassOutcome outcome;

    const GridHeader& header() const { return input.header(); }
    bool Cancelled() const { return options.cancel != nullptr && options.cancel->load(); }

    bool Fail(PassStatus status, std::string message) {
        outcome.status = status;
        outcome.message = std::move(message);
        return false;
    }
    bool FailBadCell(std::uint64_t line, std::uint64_t cellIndex, const FieldScan& scan);
    bool FailDataEnds(std::uint64_t line, std::uint64_t cellsRead);
    bool FailRead();
    bool FailWrite() { return Fail(PassStatus::OutputError, output.error()); }
    bool FailCancelled() { return Fail(PassStatus::Cancelled, "Cancelled: nothing was written."); }
    bool FailOutOfMemory();
    bool FailUnexpected(const char* what);
};

// Writes the cells of ctx.input, after the header, to ctx.output; false with the reason in
// ctx.outcome.
using CellPass = bool (*)(PassContext& ctx);

// GridPass with its cells written by `cells`: the engine in the program; tests also run the
// reference pass through it.
PassOutcome RunGridPass(const RunSettings& settings, const PassOptions& options, CellPass cells);

}  // namespace zorvale
