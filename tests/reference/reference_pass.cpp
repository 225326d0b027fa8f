/*
 * Runs a grid pass whose cells are converted strictly in file order, as the yardstick for the
 * engine's results. RunGridPass drives the run and calls back WriteCells, which pulls blocks of
 * text from the context's input, turns each field into a line of output and keeps the summary up
 * to date. Cell and line counts carry over from block to block, so a failure can be placed in the
 * whole grid.
 */
#include "reference_pass.h"

#include <cmath>
#include <string>

#include "calc/engine/pass_context.h"
#include "calc/model/lapse_model.h"
#include "calc/numbers/number_form.h"

namespace zorvale::test_support {
namespace {

// -9999 and the header's own no-data value (NaN only when the header names NaN, since the
// reader lets NaN through only then).
bool IsNoData(const PassContext& ctx, double elevation) {
    // NaN compares unequal even to itself, so a NaN no-data value needs the isnan test.
    return elevation == NoDataElevation || elevation == ctx.header().noDataValue ||
           std::isnan(elevation);
}

void CountCell(PassSummary& s, float temperature) {
    // Equal counts mean no temperature has been seen yet: after two no-data cells 2 == 2, so the
    // next temperature sets both extremes. The test must come before the increment.
    const bool first = s.cells == s.noDataCells;
    if (first || temperature < s.lowest) s.lowest = temperature;
    if (first || temperature > s.highest) s.highest = temperature;
    ++s.cells;
}

bool WriteCells(PassContext& ctx) {
    const std::string& noDataText = ctx.header().noDataText;
    const bool acceptNaN = std::isnan(ctx.header().noDataValue);
    float currentLapse = 0.0F;
    std::uint64_t cellsDone = 0;
    std::uint64_t line = ctx.input.cellsLine();
    CellBlock block;
    std::string lines;
    // Once the last cell is done the count stops the loop without another read.
    while (cellsDone < ctx.totalCells && ctx.input.Next(block)) {
        if (ctx.Cancelled()) return ctx.FailCancelled();
        lines.clear();
        const FieldScan scan =
            ScanFields(block.text.data(), block.text.data() + block.text.size(),
                       ctx.totalCells - cellsDone, block.cut, acceptNaN, [&](double elevation) {
                           if (IsNoData(ctx, elevation)) {
                               lines += noDataText;
                               ++ctx.outcome.summary.noDataCells;
                               ++ctx.outcome.summary.cells;
                           } else {
                               const float temperature =
                                   CellTemperature(elevation, ctx.settings, currentLapse);
                               AppendNumberDisplayForm(lines, temperature);
                               CountCell(ctx.outcome.summary, temperature);
                           }
                           lines += "\r\n";
                       });
        // Returning here drops the text already built for this block. The block's counts are added
        // to the running totals to place the bad cell in the grid.
        if (scan.problem != FieldProblem::None) {
            return ctx.FailBadCell(line + scan.lineEnds, cellsDone + scan.fields, scan);
        }
        cellsDone += scan.fields;
        line += scan.lineEnds;
        if (!ctx.output.Write(lines.data(), lines.size())) return ctx.FailWrite();
        if (ctx.options.progress) ctx.options.progress(block.endOffset, ctx.input.size());
    }
    // Next also ends the loop when reading fails, so a read error is reported ahead of a shortage
    // of cells.
    if (!ctx.input.readError().empty()) return ctx.FailRead();
    if (cellsDone < ctx.totalCells) return ctx.FailDataEnds(line, cellsDone);
    return true;
}

}  // namespace

PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options) {
    return RunGridPass(settings, options, WriteCells);
}

}  // namespace zorvale::test_support
