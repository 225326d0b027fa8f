#pragma once

#include "calc/engine/grid_pass.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"

namespace zorvale::test_support {

// The grid pass done the slow and obvious way: one cell at a time, read by the general number
// reader and put straight through CellTemperature and NumberDisplayForm, on the calling thread.
// The engine must end every pass exactly as this one does: the same status, message, bytes
// and summary.
PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options = {});

// The model the reference pass uses: a lapse table (null: the built-in one), banded or layered
// (the layered by its own literal reference), elevations in metres or feet.
struct ReferenceModel {
    const LapseTable* table = nullptr;
    ModelKind kind = ModelKind::Banded;
    ElevationUnit unit = ElevationUnit::Metre;
};
PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options,
                              const ReferenceModel& model);

}  // namespace zorvale::test_support
