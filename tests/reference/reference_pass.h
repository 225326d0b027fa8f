#pragma once

#include "calc/engine/grid_pass.h"

namespace zorvale::test_support {

// The grid pass done the slow and obvious way: one cell at a time, read by the general number
// reader and put straight through CellTemperature and NumberDisplayForm, on the calling thread.
// The engine must end every pass exactly as this one does: the same status, message, bytes
// and summary.
PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options = {});

}  // namespace zorvale::test_support
