#pragma once

#include <optional>
#include <string>
#include <variant>

#include "calc/engine/grid_pass.h"
#include "calc/model/lapse_table.h"
#include "calc/request/run_options.h"

namespace zorvale {

// The one place where what a front end was given becomes a request: every rule that spans the
// options (the station's temperatures as a value, a list or a file; the months by number, name,
// list or range, and what they ask of the output's name; the stack of months by the output's
// name; the lapse table; the units; a network of stations), with the mistakes as values.

// A mistake in what was given: one line, and whether it is a mistake of the options themselves
// (the front end may point to its usage) rather than of a file's content.
struct RequestMistake {
    std::string line;
    bool ofTheOptions = true;
};

// The inputs' rules, before any file is read. The choices are complete but for what the files
// named give (ReadRunFiles).
std::optional<RequestMistake> ChooseRun(const RunInputs& inputs, RunChoices& choices);

// Reads the station file, the stations file and the lapse table the choices name and completes
// the choices from them: the months (the file's, unless asked), each month's temperature, the
// station's elevation, the stations, the fitted rates and the run's lapse table. Everything is
// read here, before the elevation grid is opened.
std::optional<RequestMistake> ReadRunFiles(RunChoices& choices);

// The request the choices make: every month with its temperatures, each to its own file
// ({month} made the month's two digits), or all into one file with a band per month.
PassRequest RequestOf(const RunChoices& choices);

// All three: the request, or the first mistake.
std::variant<PassRequest, RequestMistake> BuildRequest(const RunInputs& inputs);

// The lapse table a run of these inputs would print (--print-lapse-table): the built-in one, or
// with --stations and --fit-lapse-rates the rates fitted from the stations in the months of
// --month or else the file's; no elevation grid is needed.
std::variant<LapseTable, RequestMistake> LapseTableToPrint(const RunInputs& inputs);

// The stations a run of these inputs would take, to print as a wide stations file
// (--print-normals): those of --stations, read by --missing, --normals and --min-years, with the
// months of --month or else the file's; no elevation grid is needed.
std::variant<StationNetwork, RequestMistake> StationsToPrint(const RunInputs& inputs);

}  // namespace zorvale
