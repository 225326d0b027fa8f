#pragma once

#include <optional>
#include <string>

#include "options.h"

namespace zorvale::cli {

// A mistake found in the files the options name: one line, and whether it is a mistake of the
// options (the usage is then pointed to) rather than of a file's content.
struct TableMistake {
    std::string line;
    bool ofTheOptions = false;
};

// Reads the station file (--station) and the lapse table (--lapse-table) the options name and
// completes the options from them: the months (the file's, unless --month asks), each month's
// temperature and the station's elevation (the file's or --anchor-elevation's, in the unit of
// --elevation-unit), and the run's lapse table. Everything is read here, before the elevation
// grid is opened. None when all is well.
std::optional<TableMistake> ReadRunTables(Options& options);

// The stations file alone, with the fitted rates (--print-lapse-table --fit-lapse-rates).
std::optional<TableMistake> ReadStationsOnly(Options& options);

}  // namespace zorvale::cli
