#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/grid/output_set.h"

namespace zorvale {

// Elevations in reading order (every column of the northern row first, then the next row), in
// runs of any length: how the raster library hands a raster's cells to the pass.
class CellSource {
  public:
    virtual ~CellSource() = default;
    virtual std::uint64_t columns() const = 0;
    virtual std::uint64_t rows() const = 0;
    // The grid's own no-data value; -9999 when it names none. May be NaN.
    virtual double noDataValue() const = 0;
    // Replaces `elevations` with the next run of cells. False at the end of the grid, or when
    // reading failed: error() then says why in one line naming the file.
    virtual bool Next(std::vector<double>& elevations) = 0;
    virtual const std::string& error() const = 0;
    // How far reading has come, in a unit of the source's choosing.
    virtual std::uint64_t done() const = 0;
    virtual std::uint64_t total() const = 0;
};

// Where the temperatures of several months go in a file the raster library writes: each
// month's cells in reading order, in runs of any length; no-data cells hold the no-data value
// the sink was made with. The sink may change the values in place (to what it stores). Nothing
// replaces any target before Commit().
class MonthsCellSink {
  public:
    virtual ~MonthsCellSink() = default;
    virtual bool Write(std::size_t month, float* temperatures, std::size_t count) = 0;
    // Completes the file, and the files written beside it, without replacing any target.
    virtual bool Finish() = 0;
    // After Finish(): the files, for the run to put in place with its others. The sink then
    // neither commits nor removes them.
    virtual std::unique_ptr<OutputSet> TakeFiles() = 0;
    // Finish(), then puts the files in place, on their own.
    virtual bool Commit() = 0;
    virtual const std::string& error() const = 0;
    // What the user should know although writing went on, a line each.
    virtual std::vector<std::string> Warnings() const { return {}; }
};

// The no-data value of a temperature raster: the elevation grid's own where single precision
// holds it exactly (NaN included), else -9999.
float OutputNoData(double sourceNoData);

// The rule for cells given as values (a raster's, an array's) that are no number: a NaN cell is
// no-data when the grid's no-data value is NaN, and no elevation otherwise; an infinite value is
// never one. The index of the first of `count` cells that is no elevation, or `count`.
std::size_t FirstNonElevation(const double* cells, std::size_t count, double noData);

// Why a cell FirstNonElevation found is no elevation, to follow "FILE: row R, column C: ".
std::string NonElevationReason(double cell);

}  // namespace zorvale
