#pragma once

#include "calc/engine/block_sweep.h"
#include "calc/engine/pass_context.h"

namespace zorvale {

// Sweeps the cells of ctx.input block by block and writes their lines to ctx.output in reading
// order, with a reader thread and up to `workers` sweeping threads; with 0 workers, or when no
// thread can be started, everything is done on the calling thread. Every thread it starts has
// ended when it returns. False with the reason in ctx.outcome.
bool RunBlockPipeline(PassContext& ctx, const Sweeper& sweeper, unsigned workers);

}  // namespace zorvale
