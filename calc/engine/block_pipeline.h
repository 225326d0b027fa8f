#pragma once

#include <vector>

#include "calc/engine/block_sweep.h"
#include "calc/engine/pass_context.h"

namespace zorvale {

// Sweeps the cells of ctx.input block by block and writes their lines to ctx.output in reading
// order, with a reader thread and up to `workers` sweeping threads; with 0 workers, or when no
// thread can be started, everything is done on the calling thread. Every thread it starts has
// ended when it returns. False with the reason in ctx.outcome.
bool RunBlockPipeline(PassContext& ctx, const Sweeper& sweeper, unsigned workers);

// One month of a pass over several: how its lines are made, where they go, and its summary.
struct MonthTarget {
    const Sweeper* sweeper;
    OutputFile* output;
    PassSummary summary;
};

// RunBlockPipeline for several months from one reading of ctx.input: each block is read and
// parsed once, then swept for every month, each with the lapse rate carried in its own month,
// and each month's lines are written in reading order by a writer thread of its own (the
// calling thread writes the first month's). ctx.output is not used.
bool RunMonthsPipeline(PassContext& ctx, std::vector<MonthTarget>& months, unsigned workers);

}  // namespace zorvale
