/*
 * Turns the input's cells into lines of text, one block at a time. Each block is scanned, its
 * lines are gathered in a string, and that string goes to the output only once the scan has found
 * no bad field. Counts of cells and text lines run on from block to block, so messages can name a
 * place in the whole input.
 */
#include <string>

#include "calc/engine/pass_parts.h"
#include "calc/numbers/number_form.h"

namespace zorvale {

// The reference pass: one cell at a time, straight through the model as it is defined, on the
// calling thread. Every faster arrangement must write the same bytes.
bool RunPlainPass(PassContext& ctx) {
    const std::string& noDataText = ctx.header().noDataText;
    const bool acceptNaN = std::isnan(ctx.header().noDataValue);
    // Declared outside the loop because the lapse rate carries from cell to cell, across block
    // ends too.
    float currentLapse = 0.0F;
    std::uint64_t cellsDone = 0;
    std::uint64_t line = ctx.input.cellsLine();
    CellBlock block;
    std::string lines;
    while (cellsDone < ctx.totalCells && ctx.input.Next(block)) {
        if (ctx.Cancelled()) return ctx.FailCancelled();
        lines.clear();
        const FieldScan scan =
            ScanFields(block.text.data(), block.text.data() + block.text.size(),
                       ctx.totalCells - cellsDone, block.cut, acceptNaN, [&](double elevation) {
                           if (ctx.IsNoData(elevation)) {
                               lines += noDataText;
                               // A no-data cell raises both counts, which keeps them equal until
                               // the first temperature; CountCell relies on that to set lowest and
                               // highest outright.
                               ++ctx.outcome.summary.noDataCells;
                               ++ctx.outcome.summary.cells;
                           } else {
                               const float temperature =
                                   CellTemperature(elevation, ctx.settings, currentLapse);
                               AppendNumberDisplayForm(lines, temperature);
                               ctx.CountCell(temperature);
                           }
                           lines += "\r\n";
                       });
        if (scan.problem != FieldProblem::None) {
            return ctx.FailBadCell(line + scan.lineEnds, cellsDone + scan.fields, scan);
        }
        cellsDone += scan.fields;
        line += scan.lineEnds;
        if (!ctx.output.Write(lines.data(), lines.size())) return ctx.FailWrite();
        if (ctx.options.progress) ctx.options.progress(block.endOffset, ctx.input.size());
    }
    // Asked before the cell count, since a failed read also leaves cells missing and would be
    // reported as data that ends early.
    if (!ctx.input.readError().empty()) return ctx.FailRead();
    if (cellsDone < ctx.totalCells) return ctx.FailDataEnds(line, cellsDone);
    return true;
}

}  // namespace zorvale
