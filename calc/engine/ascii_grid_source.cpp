/*
 * Opens a grid, fills a GridShape from its header, then hands out its text in blocks: Read fetches
 * the next block, and Decode parses a block into cells without touching the input. When Read
 * returns false, ReadFailure tells a failed read from the end of the data, and EndedEarly words
 * the message for too few cells.
 */
#include "calc/engine/ascii_grid_source.h"

#include "calc/grid/georeference.h"
#include "calc/grid/prj_file.h"

namespace zorvale {

std::unique_ptr<AsciiGridSource> AsciiGridSource::Open(const std::string& path,
                                                       std::string& error) {
    std::unique_ptr<AsciiGridSource> source(new AsciiGridSource);
    source->input_ = InputGrid::Open(path, error);
    if (!source->input_) return nullptr;
    const GridHeader& header = source->input_->header();
    GridShape& shape = source->shape_;
    shape.columns = header.ncols;
    shape.rows = header.nrows;
    shape.noDataValue = header.noDataValue;
    shape.noDataText = header.noDataText;
    shape.asciiHeader = header.lines;
    shape.format = kAsciiGridFormat;
    shape.shownName = InputGrid::ShownName(path);
    if (const auto where = GeoreferenceOf(header)) {
        const double rows = static_cast<double>(header.nrows);
        // The origin is the top left corner, so the north edge is worked out from the south one:
        // south 100, 3 rows and dy 10 give 130, with a row step of -10.
        shape.geoTransform = std::array<double, 6>{
            where->west, where->dx, 0.0, where->south + rows * where->dy, 0.0, -where->dy};
    }
    if (path != "-") {
        const auto prj = ReadPrjBeside(path, error);
        // Failure shows only in `error`, which must therefore be empty on entry; no .prj and no
        // error leaves prjText as it was.
        if (!error.empty()) return nullptr;
        if (prj) shape.prjText = *prj;
    }
    return source;
}

bool AsciiGridSource::Read(SourceBlock& block) {
    if (!input_->Next(block.text)) return false;
    block.done = block.text.endOffset;
    return true;
}

BlockScan AsciiGridSource::Decode(const CellRules& rules, const SourceBlock& block,
                                  ParsedCells& cells) const {
    return ParseBlock(rules, block.text.text, block.text.cut, cells);
}

std::string AsciiGridSource::ReadFailure() const {
    if (input_->readError().empty()) return {};
    return shape_.shownName + ": cannot read: " + input_->readError();
}

// `cellIndex` counts from 0, the message from 1: with 4 columns, index 9 is row 3, column 2.
std::string AsciiGridSource::Position(std::uint64_t line, std::uint64_t cellIndex) const {
    return shape_.shownName + ": line " + std::to_string(line) + ", row " +
           std::to_string(cellIndex / shape_.columns + 1) + ", column " +
           std::to_string(cellIndex % shape_.columns + 1) + ": ";
}

std::string AsciiGridSource::EndedEarly(std::uint64_t line, std::uint64_t cellsRead) const {
    // A last line end closes the last line; it does not open one.
    if (input_->endsWithLineEnd() && line > 1) --line;
    // The number of cells read is also the index of the first missing one.
    return Position(line, cellsRead) + "the data ends before the last cell (" +
           std::to_string(cellsRead) + " of " + std::to_string(shape_.cells()) + " cells)";
}

}  // namespace zorvale
