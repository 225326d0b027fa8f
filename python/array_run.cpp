/*
 * Runs the grid pass on arrays held in memory, in two steps. BindRun checks the options, lapse
 * rows and coordinate system once and keeps the result as a constant shared request. RunBound
 * copies that request, attaches one grid to it, runs the pass and turns its status into a fault, a
 * message and, where the message names one, a cell. Faults are partly told apart by the wording of
 * messages, so a change of wording elsewhere can change the fault reported here.
 */
#include "python/array_run.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <variant>

#include "calc/engine/grid_pass.h"
#include "calc/model/lapse_table_file.h"
#include "calc/request/request_builder.h"
#include "calc/request/run_options.h"
#include "gis/coordinate_system.h"
#include "gis/gdal_library.h"

namespace zorvale::python {
namespace {

// How the arrays are named in messages: as the files of a command line would be.
constexpr const char* kElevationsName = "elevations";

// A file that could not be opened or read, in the words of the program's file reading.
bool Unreadable(const std::string& line) {
    // ": cannot read" is 13 characters and counts only at the very end, after at least one other
    // character: "a.txt: cannot read" matches, "a.txt: cannot read the cells" does not.
    return line.find(": cannot open: ") != std::string::npos ||
           (line.size() > 13 && line.compare(line.size() - 13, 13, ": cannot read") == 0);
}

RunResult MistakeOf(const RequestMistake& mistake) {
    RunResult result;
    // A mistake of the options stays a Mistake even when its wording looks like a failed read.
    result.fault = !mistake.ofTheOptions && Unreadable(mistake.line) ? RunFault::Unreadable
                                                                     : RunFault::Mistake;
    result.message = mistake.line;
    return result;
}

// The request of the options, the lapse rows set in place of a file; or the mistake.
std::variant<PassRequest, RunResult> RequestOfRun(const ArrayRun& run) {
    RunInputs inputs;
    inputs.fitLapseRates = run.fitLapseRates;
    for (const auto& [name, value] : run.options) {
        const std::optional<OptionCode> code = OptionOfName(name);
        // The input and output options are refused as if unknown, because the run sets both itself
        // below.
        if (!code || *code == kDem || *code == kOut) {
            RunResult result;
            result.fault = RunFault::Mistake;
            result.message = "unknown option '" + name + "'";
            return result;
        }
        inputs.Give(*code, value);
    }
    // The months go into one array, as into one raster with a band for each.
    inputs.Give(kDem, kElevationsName);
    // The name only serves to build the request; RunBound clears the outputs before the pass.
    inputs.Give(kOut, "temperatures.tif");
    auto built = BuildRequest(inputs);
    if (auto* mistake = std::get_if<RequestMistake>(&built)) return MistakeOf(*mistake);
    PassRequest request = std::move(std::get<PassRequest>(built));
    // Set after the request is built, so the given rows replace whatever lapse table the options
    // led to.
    if (run.lapseRows) {
        std::string error;
        std::optional<LapseTable> table = ParseLapseTable(*run.lapseRows, "lapse_table", error);
        if (!table) {
            RunResult result;
            result.fault = RunFault::Mistake;
            result.message = error;
            return result;
        }
        request.lapseTable = std::make_shared<const LapseTable>(std::move(*table));
        request.lapseTableName = "lapse_table";
    }
    return request;
}

// The row and column, from 0, of a message "elevations: row R, column C: ...".
std::optional<std::array<std::uint64_t, 2>> CellOfMessage(const std::string& message) {
    // "elevations: row 3, column 5: ..." gives {2, 4}. Any other opening, a missing number or one
    // too large for 64 bits gives no cell.
    const std::string prefix = std::string(kElevationsName) + ": row ";
    if (message.rfind(prefix, 0) != 0) return std::nullopt;
    const char* p = message.data() + prefix.size();
    const char* const end = message.data() + message.size();
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    auto read = std::from_chars(p, end, row);
    const std::string_view between = ", column ";
    if (read.ec != std::errc() ||
        std::string_view(read.ptr, end).substr(0, between.size()) != between) {
        return std::nullopt;
    }
    read = std::from_chars(read.ptr + between.size(), end, column);
    // Messages count from 1; a 0 is refused because subtracting 1 would wrap to the largest
    // unsigned value.
    if (read.ec != std::errc() || row == 0 || column == 0) return std::nullopt;
    return std::array<std::uint64_t, 2>{row - 1, column - 1};
}

// The shortest text of a number that reads back as it.
template <typename Number>
double Shortest(Number value) {
    // A float widened directly shows its rounding: 0.1f becomes 0.10000000149011612. Written as
    // its shortest text, "0.1", and read back, it becomes the double 0.1.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::strtod(std::string(text, written.ptr).c_str(), nullptr);
}

}  // namespace

std::variant<BoundRun, RunResult> BindRun(const ArrayRun& run) {
    // The options are judged before the coordinate system, so when both are wrong the mistake of
    // the options is the one reported.
    auto made = RequestOfRun(run);
    if (auto* result = std::get_if<RunResult>(&made)) return std::move(*result);
    BoundRun bound;
    if (!run.crs.empty()) {
        RunResult result;
        // The message doubles as the error text of the conversion and gets its "crs: " prefix only
        // on failure.
        std::optional<std::string> prj = PrjTextOfUserSystem(run.crs, result.message);
        if (!prj) {
            result.fault = RunFault::Mistake;
            result.message = "crs: " + result.message;
            return result;
        }
        bound.prjText = std::move(*prj);
    }
    bound.request = std::make_shared<const PassRequest>(std::move(std::get<PassRequest>(made)));
    return bound;
}

RunResult RunBound(const BoundRun& bound, const GridArrays& grid,
                   const std::vector<std::vector<std::uint8_t>>& rowLapses,
                   const std::function<void()>& progress, const std::atomic<bool>& cancel) {
    // A copy, so the bound request stays as it was and can serve further runs.
    PassRequest request = *bound.request;
    // Copied too, since the projection text is added to it and the caller's grid is constant.
    auto arrays = std::make_shared<GridArrays>(grid);
    arrays->prjText = bound.prjText;
    request.arrays = arrays;
    request.elevations = kElevationsName;
    request.outputs.clear();
    request.bandPerMonth = false;
    request.rowLapses = rowLapses;
    // The request borrows the cancel flag and the callback; both belong to the caller and outlive
    // this local request.
    request.options.cancel = &cancel;
    request.options.progress = [&](std::uint64_t, std::uint64_t) { progress(); };
    PassOutcome outcome = GridPass(request, &Rasters());
    RunResult result;
    result.warnings = std::move(outcome.warnings);
    switch (outcome.status) {
        // Only a finished run hands back rowLapsesLeft; the warnings above are kept for every
        // status.
        case PassStatus::Written:
            result.rowLapsesLeft = std::move(outcome.rowLapsesLeft);
            return result;
        case PassStatus::Cancelled:
            result.fault = RunFault::Cancelled;
            break;
        case PassStatus::OutputError:
            // Running out of memory has no status of its own here, so the word "memory" in the
            // message decides.
            result.fault = outcome.message.find("memory") != std::string::npos ? RunFault::Memory
                                                                               : RunFault::Other;
            break;
        case PassStatus::InputError:
            result.fault = Unreadable(outcome.message) ? RunFault::Unreadable : RunFault::Mistake;
            break;
        default:
            result.fault = RunFault::Mistake;
            break;
    }
    // Moved only after the switch, whose cases still search the outcome's message.
    result.message = std::move(outcome.message);
    result.cell = CellOfMessage(result.message);
    return result;
}

std::vector<std::array<double, 4>> BuiltInRows() {
    std::vector<std::array<double, 4>> rows;
    const LapseTable& table = BuiltInLapseTable();
    for (std::size_t month = 0; month < table.months.size(); ++month) {
        for (const LapseBand& band : table.months[month]) {
            // Each band becomes one row of month, lower bound, upper bound and rate; index 0 of
            // the table is month 1, and a month with three bands gives three rows in succession.
            rows.push_back(
                {static_cast<double>(month + 1), band.above, band.atMost, Shortest(band.rate)});
        }
    }
    return rows;
}

}  // namespace zorvale::python
