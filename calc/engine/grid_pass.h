#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "calc/model/run_settings.h"

namespace zorvale {

// How the pass did, for the front end to show. Errors are values here: the pass itself never
// talks to the user.
enum class PassStatus {
    Written,      // the temperature grid was written whole and replaced the output file
    InputError,   // the elevation grid could not be opened or read, or is malformed
    OutputError,  // the temperature grid could not be created or written, or the system ran
                  // out of memory for the pass
    SameFile,     // input and output are the same file; nothing was opened for writing
    Cancelled,    // stopped on request; nothing was written
    Refused,      // the request itself is a mistake (exit 2): nothing was read or written
};

struct PassSummary {
    std::uint64_t cells = 0;        // cells written, no-data included
    std::uint64_t noDataCells = 0;  // cells written as the no-data value
    float lowest = 0.0F;            // lowest and highest temperature of the data cells;
    float highest = 0.0F;           // meaningful only when cells > noDataCells
};

struct PassOutcome {
    PassStatus status = PassStatus::Written;
    // One line for the user when status is not Written, naming the file and, for a malformed
    // grid, "line N, row R, column C" and the text found.
    std::string message;
    PassSummary summary;
};

struct PassOptions {
    // Threads that sweep the cells; 0 picks from the machine and the grid's size, 1 does
    // everything on the calling thread.
    unsigned threads = 0;
    // Called on the calling thread now and then with the input bytes consumed so far and the
    // input's size. Cheap enough to update a progress bar.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // When set and it becomes true, the pass stops soon and leaves the output untouched.
    const std::atomic<bool>* cancel = nullptr;
};

// Reads the elevation grid at settings.InputPath and writes the temperature grid to
// settings.OutputPath: the header copied, then one cell per CR LF line in reading order. The
// output file is replaced only when the grid was written whole; on any failure an existing
// file there is left byte for byte as it was and no temporary file remains.
PassOutcome GridPass(const RunSettings& settings, const PassOptions& options = {});

}  // namespace zorvale
