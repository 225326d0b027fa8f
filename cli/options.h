#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calc/request/run_options.h"
#include "progress_bar.h"

namespace zorvale::cli {

// What the command line gives: the run's inputs, for the core's request builder, and what only
// the command line has (its words, the progress it shows, its texts).
struct Options {
    RunInputs inputs;
    bool quiet = false;
    ProgressForm progress = ProgressForm::Bar;  // --progress; Lines is written even when quiet
    bool help = false;
    bool version = false;
    bool printLapseTable = false;  // --print-lapse-table: write the lapse table and stop
    bool printNormals = false;     // --print-normals: write the stations as a wide file and stop
};

// Reads the command line (without the program name) into the run's inputs, each option's value
// as given. On a mistake of the command line itself (an unknown or ambiguous option, a missing
// value, an option given twice) returns none and sets `error` to one line for the user; the
// rules of the values are the request builder's.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// What --help prints: the usage, with every option of the one table of them.
const std::string& Usage();

}  // namespace zorvale::cli
