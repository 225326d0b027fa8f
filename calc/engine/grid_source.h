#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine/block_sweep.h"
#include "calc/engine/cell_rules.h"
#include "calc/grid/input_grid.h"
#include "calc/model/elevation_unit.h"

namespace zorvale {

// What a run knows of the elevation grid before its first cell: its size, its no-data rule and
// where it lies, so that every output can be made before anything else is read.
struct GridShape {
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    double noDataValue = NoDataElevation;  // may be NaN
    std::string noDataText;                // a no-data cell in an ESRI ASCII grid, no line end
    std::string asciiHeader;               // the six header lines of an ESRI ASCII output
    // GDAL's six numbers, when the grid has a place; north-up unless a raster says otherwise.
    std::optional<std::array<double, 6>> geoTransform;
    // The coordinate system as the text of a .prj (ESRI's WKT, or the .prj beside an ESRI
    // ASCII grid as it stands); empty when the grid has none.
    std::string prjText;
    // The unit a raster declares for its elevations, if one the program knows.
    std::optional<ElevationUnit> declaredUnit;
    std::string format;  // e.g. "ESRI ASCII grid", "GeoTIFF"
    int bandCount = 1;   // bands of a raster; band 1 is read
    std::string shownName;

    std::uint64_t cells() const { return columns * rows; }
};

// One block of elevations as a source reads it: cell text, or values.
struct SourceBlock {
    CellBlock text;
    std::vector<double> values;
    // Cells the workers read from where they lie (a grid in memory): the block's first cell in
    // reading order and its number of cells, `values` left empty.
    std::uint64_t firstCell = 0;
    std::size_t cellCount = 0;
    std::uint64_t done = 0;  // how far reading has come, in the source's unit of progress
};

// An elevation grid read block by block in reading order. Read() is called on one thread, in
// order; Decode() on any thread, several blocks at once.
class ElevationSource {
  public:
    virtual ~ElevationSource() = default;
    virtual const GridShape& shape() const = 0;
    // Whether the blocks are cell text, which the one-month sweep may read and write in one go.
    virtual bool givesText() const = 0;
    // The next block; false at the end of the grid or when reading failed (ReadFailure() then
    // says why).
    virtual bool Read(SourceBlock& block) = 0;
    // Reads the cells of a block into `cells`, up to a bad field: the scan says how far it got.
    virtual BlockScan Decode(const CellRules& rules, const SourceBlock& block,
                             ParsedCells& cells) const = 0;

    // The whole of reading, in the unit of SourceBlock::done; 0 when unknown (a pipe).
    virtual std::uint64_t total() const = 0;
    // The input bytes of an ESRI ASCII grid, which size the run's threads; 0 when unknown.
    virtual std::uint64_t bytes() const = 0;
    // The line of the first cell (text), counted from 1; 0 for a source without lines.
    virtual std::uint64_t firstLine() const = 0;

    // The words of the pass's messages about this grid, each one line naming it.
    virtual std::string ReadFailure() const = 0;
    virtual std::string EndedEarly(std::uint64_t line, std::uint64_t cellsRead) const = 0;
    // "NAME: line L, row R, column C: " (text) or "NAME: row R, column C: ".
    virtual std::string Position(std::uint64_t line, std::uint64_t cellIndex) const = 0;
    // What the user should know although reading went on, a line each.
    virtual std::vector<std::string> Warnings() const { return {}; }
    // The most cells a block of values holds (0 for text), and a lower bound for it, set
    // before the first Read().
    virtual std::size_t blockCells() const { return 0; }
    virtual void LimitBlockCells(std::size_t) {}
};

}  // namespace zorvale
