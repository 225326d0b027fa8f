#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calc/engine/grid_arrays.h"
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

// The months a run of these options asks, each month's temperatures to go into an array of
// months * rows * columns; or the mistake.
std::variant<std::vector<float>, RunResult> MonthsOf(const ArrayRun& run);

// Runs the pass into run.arrays.temperatures, which holds every month's cells. `progress` is
// called on the calling thread now and then; `cancel` stops the pass soon.
RunResult RunArrays(const ArrayRun& run, const std::function<void()>& progress,
                    const std::atomic<bool>& cancel);

// The built-in lapse table's rows (month, lower, upper, rate), each number in the fewest digits
// that read back as the table's own.
std::vector<std::array<double, 4>> BuiltInRows();

}  // namespace zorvale::python
