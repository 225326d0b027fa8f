/*
 * Reads a grid block by block and hands out its cells as doubles, with running counts of cells and
 * line ends so that an error can name its place. Open reads the header and the line where the
 * cells start; Next is then called until it returns false, after which error() tells a failure
 * from a normal end.
 */
#include "calc/engine/ascii_cell_source.h"

#include <cmath>

#include "calc/grid/field_scan.h"

namespace zorvale {

std::unique_ptr<AsciiCellSource> AsciiCellSource::Open(const std::string& path,
                                                       std::string& error) {
    std::unique_ptr<InputGrid> input = InputGrid::Open(path, error);
    if (!input) return nullptr;
    std::unique_ptr<AsciiCellSource> source(new AsciiCellSource);
    source->path_ = path;
    source->line_ = input->cellsLine();
    source->input_ = std::move(input);
    return source;
}

// cellIndex counts from zero: with 10 columns, index 23 is row 3, column 4.
std::string AsciiCellSource::Position(std::uint64_t line, std::uint64_t cellIndex) const {
    const std::uint64_t ncols = columns();
    return path_ + ": line " + std::to_string(line) + ", row " +
           std::to_string(cellIndex / ncols + 1) + ", column " +
           std::to_string(cellIndex % ncols + 1) + ": ";
}

bool AsciiCellSource::Next(std::vector<double>& elevations) {
    elevations.clear();
    const std::uint64_t totalCells = columns() * rows();
    // An earlier error is final: later calls return false without reading on.
    if (cellsRead_ == totalCells || !error_.empty()) return false;
    if (!input_->Next(block_)) {
        if (!input_->readError().empty()) {
            error_ = path_ + ": cannot read: " + input_->readError();
            return false;
        }
        // A last line end closes the last line; it does not open one.
        std::uint64_t line = line_;
        if (input_->endsWithLineEnd() && line > 1) --line;
        error_ = Position(line, cellsRead_) + "the data ends before the last cell (" +
                 std::to_string(cellsRead_) + " of " + std::to_string(totalCells) + " cells)";
        return false;
    }
    const bool acceptNaN = std::isnan(noDataValue());
    const FieldScan scan = ScanFields(block_.text.data(), block_.text.data() + block_.text.size(),
                                      totalCells - cellsRead_, block_.cut, acceptNaN,
                                      [&](double elevation) { elevations.push_back(elevation); });
    if (scan.problem != FieldProblem::None) {
        // line_ and cellsRead_ still stand at the start of the block, so the counts within it are
        // added.
        error_ = Position(line_ + scan.lineEnds, cellsRead_ + scan.fields) +
                 DescribeBadField(scan.problem, scan.badField);
        // Drops the values read before the bad field, so a failed call delivers no cells.
        elevations.clear();
        return false;
    }
    cellsRead_ += scan.fields;
    line_ += scan.lineEnds;
    done_ = block_.endOffset;
    return true;
}

}  // namespace zorvale
