#pragma once

#include <cstdint>
#include <exception>
#include <new>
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

// Threads that sweep blocks besides the calling thread, 0 for none: as many as asked, or, when
// none are asked, none for a small grid and some by the machine's cores for any other (also
// for a grid of unknown size, read from a pipe).
unsigned SweepingThreads(unsigned asked, std::uint64_t gridBytes);

// Writes the cells of ctx.input, after the header, to ctx.output; false with the reason in
// ctx.outcome.
using CellPass = bool (*)(PassContext& ctx);

// GridPass with its cells written by `cells`: the engine in the program; tests also run the
// reference pass through it.
PassOutcome RunGridPass(const RunSettings& settings, const PassOptions& options, CellPass cells);

// Runs a whole pass and turns whatever it throws into an outcome with status OutputError, its
// message made by notWritten(why). The files were closed on the way out, and the temporary
// files removed, by their own destructors.
template <typename Outcome, typename Pass, typename NotWritten>
Outcome CatchingFailures(Pass pass, NotWritten notWritten) {
    Outcome failed;
    failed.status = PassStatus::OutputError;
    try {
        return pass();
    } catch (const std::bad_alloc&) {
        try {
            failed.message = notWritten("not enough memory");
        } catch (const std::bad_alloc&) {
            // Not even room for the words: the status alone tells.
        }
    } catch (const std::exception& e) {
        try {
            failed.message = notWritten(std::string("stopped: ") + e.what());
        } catch (const std::bad_alloc&) {
        }
    }
    return failed;
}

}  // namespace zorvale
