#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calc/engine/grid_arrays.h"
#include "calc/engine/grid_pass.h"
#include "calc/model/lapse_table.h"

namespace zorvale::python {

// What a call of zorvale.temperature asks, its options already as the command line's texts.
struct ArrayRun {
    std::map<std::string, std::string> options;  // "anchor-temperature" -> "15"
    bool fitLapseRates = false;
    // A lapse table given as rows, in the text of a lapse table file; none: the options say.
    std::optional<std::string> lapseRows;
    std::string crs;  // the grid's coordinate system as the user names it; empty: none
    GridArrays arrays;
    std::vector<std::vector<std::uint8_t>> rowLapses;  // a chunk's rows, [month][row]
};

// How a run fared, for the module to raise or return.
enum class RunFault {
    None,
    Mistake,     // the options, or a grid fault: ValueError
    Unreadable,  // a file named could not be read: OSError
    Memory,      // MemoryError
    Cancelled,
    Other,  // RuntimeError
};

struct RunResult {
    RunFault fault = RunFault::None;
    std::string message;
    std::optional<std::array<std::uint64_t, 2>> cell;  // a grid fault's row and column, from 0
    std::vector<std::vector<std::uint8_t>> rowLapsesLeft;
    std::vector<std::string> warnings;
};

// A run's request built once from its options (its files read, its rates fitted), for any
// number of grids in memory: the whole grid, or each chunk of one. run.arrays is not used.
struct BoundRun {
    std::shared_ptr<const PassRequest> request;
    std::string prjText;  // the grid's coordinate system, from ArrayRun::crs
    std::size_t months() const { return request->months.size(); }
};
std::variant<BoundRun, RunResult> BindRun(const ArrayRun& run);

// Runs the bound request over `arrays` into arrays.temperatures, which holds every month's
// cells, with `rowLapses` as ArrayRun's. `progress` is called on the calling thread now and
// then; `cancel` stops the pass soon.
RunResult RunBound(const BoundRun& bound, const GridArrays& arrays,
                   const std::vector<std::vector<std::uint8_t>>& rowLapses,
                   const std::function<void()>& progress, const std::atomic<bool>& cancel);

// The built-in lapse table's rows (month, lower, upper, rate), each number in the fewest digits
// that read back as the table's own.
std::vector<std::array<double, 4>> BuiltInRows();

}  // namespace zorvale::python
