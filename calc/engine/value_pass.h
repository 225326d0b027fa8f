#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/months_pass.h"
#include "calc/model/run_settings.h"

namespace zorvale {

// Elevations in reading order (every column of the northern row first, then the next row), in
// runs of any length.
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

// Where the temperatures go, in reading order, in runs of any length; no-data cells hold the
// no-data value the sink was made with. The sink may change the values in place (to what it
// stores). Nothing replaces the target before Commit().
class CellSink {
  public:
    virtual ~CellSink() = default;
    virtual bool Write(float* temperatures, std::size_t count) = 0;
    virtual bool Commit() = 0;
    virtual const std::string& error() const = 0;
};

// Where the temperatures of several months go: each month's cells in reading order, in runs of
// any length, as a CellSink takes them. Nothing replaces any target before Commit().
class MonthsCellSink {
  public:
    virtual ~MonthsCellSink() = default;
    virtual bool Write(std::size_t month, float* temperatures, std::size_t count) = 0;
    virtual bool Commit() = 0;
    virtual const std::string& error() const = 0;
};

// The no-data value of the temperature grid: the elevation grid's own where single precision
// holds it exactly (NaN included), else -9999.
float OutputNoData(double sourceNoData);

// The model over every cell of `source`, in reading order with the carried lapse rate, into
// `sink`, which is committed when every cell was written. A cell equal to -9999 or to the
// source's no-data value (NaN when that is NaN) is a no-data cell. The summary counts as
// GridPass counts; progress is reported in the source's unit, and a cancel stops the pass
// before anything is committed.
PassOutcome ValuePass(CellSource& source, CellSink& sink, const RunSettings& settings,
                      const PassOptions& options);

// ValuePass for several months from one reading of `source`: each cell is read once and its
// temperature computed for every month of `months`, in order, each month with its own carried
// lapse rate, so that each month's cells are those a run of that month alone writes. One
// summary per month; `sink` is committed only when every month of every cell was written.
MonthsOutcome ValuePassMonths(CellSource& source, MonthsCellSink& sink,
                              const std::vector<RunSettings>& months, const PassOptions& options);

}  // namespace zorvale
