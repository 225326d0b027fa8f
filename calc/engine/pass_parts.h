#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "calc/engine/grid_pass.h"
#include "calc/grid/field_scan.h"
#include "calc/grid/input_grid.h"
#include "calc/grid/output_file.h"
#include "calc/model/lapse_model.h"

namespace zorvale {

// What the two ways of running the pass (plain and parallel) share: the open files, the rules
// that classify a cell, and the words of their messages.
struct PassContext {
    const RunSettings& settings;
    const PassOptions& options;
    InputGrid& input;
    OutputFile& output;
    std::uint64_t totalCells;
    std::optional<MonthRates> rates;  // none when the month selects no row
    PassOutcome outcome;

    const GridHeader& header() const { return input.header(); }
    bool Cancelled() const { return options.cancel != nullptr && options.cancel->load(); }

    // -9999 and the header's own no-data value (NaN only when the header names NaN, since the
    // reader lets NaN through only then).
    bool IsNoData(double elevation) const {
        return elevation == NoDataElevation || elevation == header().noDataValue ||
               std::isnan(elevation);
    }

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

    void CountCell(float temperature) {
        PassSummary& s = outcome.summary;
        const bool first = s.cells == s.noDataCells;
        if (first || temperature < s.lowest) s.lowest = temperature;
        if (first || temperature > s.highest) s.highest = temperature;
        ++s.cells;
    }
};

// Each writes the header and every cell line to ctx.output, or returns false with the reason in
// ctx.outcome.
bool RunPlainPass(PassContext& ctx);
bool RunParallelPass(PassContext& ctx, unsigned threads);

}  // namespace zorvale
