#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calc/engine/block_sweep.h"
#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/engine/temperature_sink.h"

namespace zorvale {

// One pass over the cells of `source` into `sink`: every month's sweeper, in the order of the
// sink's months.
struct PipelineJob {
    ElevationSource& source;
    TemperatureSink& sink;
    const std::vector<Sweeper>& months;
    const PassOptions& options;
    // The words of a pass that stopped on something thrown, from why it stopped.
    std::function<std::string(const std::string& why)> notWritten;
    // Cells whose carried rate the run needs after the pass (the cells of stations), by index
    // in reading order, ascending; `probed[month][i]` gets the lapse index in force at
    // probes[i] in that month. None: no cell is probed.
    const std::vector<std::uint64_t>* probes = nullptr;
    std::vector<std::vector<std::uint8_t>>* probed = nullptr;
    // A part of a larger grid: each month's lapse index entering each row (see
    // PassRequest::rowLapses), and where each month's lapse index after each row goes. A sink
    // of values only. None: rows are carried into one another.
    const std::vector<std::vector<std::uint8_t>>* rowLapses = nullptr;
    std::vector<std::vector<std::uint8_t>>* rowLapsesLeft = nullptr;
};

// Reads the grid block by block and writes every month's cells in reading order: a reader
// thread, a bounded ring of blocks, up to `workers` threads that read and sweep the cells, and
// the calling thread, which writes. With 0 workers, or when no thread can be started,
// everything is done on the calling thread. Every thread it starts has ended when it returns.
// True when every cell was written (not yet committed); else `outcome` says why.
bool RunPipeline(const PipelineJob& job, unsigned workers, PassOutcome& outcome);

}  // namespace zorvale
