/*
 * Reads an ASCII elevation grid block by block, splits it into fields and turns each field into a
 * temperature or the header's no-data text, one output line per cell. The character loop gathers a
 * field and notes where it began; takeField then checks it, converts it, appends to the pending
 * text and advances the cell count. Fields may span blocks, so that state lives outside the loop,
 * and the pending text is written after each block. Every failure returns before Commit, which
 * comes last.
 */
#include "reference_pass.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calc/grid/field_scan.h"
#include "calc/grid/input_grid.h"
#include "calc/grid/output_collisions.h"
#include "calc/grid/output_file.h"
#include "calc/model/lapse_model.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/single_precision.h"
#include "layered_reference.h"

namespace zorvale::test_support {
namespace {

// The outcome is a fresh one, so the counts gathered before a failure are dropped with it.
PassOutcome Failed(PassStatus status, std::string message) {
    PassOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

// No-data cells raise both counters and temperatures only one, so equal counters mean no
// temperature has been seen yet. After three no-data cells 3 == 3, and the next temperature sets
// both lowest and highest. The test has to come before the increment.
void CountCell(PassSummary& s, float temperature) {
    const bool first = s.cells == s.noDataCells;
    if (first || temperature < s.lowest) s.lowest = temperature;
    if (first || temperature > s.highest) s.highest = temperature;
    ++s.cells;
}

// The cell index counts from 0, the row and column shown from 1: with 4 columns, cell 6 is row 2,
// column 3. These are places in the grid, while the line is one of the file; the two differ when
// rows are wrapped.
std::string Position(const std::string& path, std::uint64_t line, std::uint64_t cell,
                     std::uint64_t ncols) {
    return path + ": line " + std::to_string(line) + ", row " + std::to_string(cell / ncols + 1) +
           ", column " + std::to_string(cell % ncols + 1) + ": ";
}

// CR LF counts once, at its LF; a CR with another character after it is a line end by itself.
bool IsLineEnd(const char* p, const char* end) {
    return *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
}

}  // namespace

PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options) {
    return ReferenceGridPass(settings, options, ReferenceModel{});
}

PassOutcome ReferenceGridPass(const RunSettings& settings, const PassOptions& options,
                              const ReferenceModel& model) {
    const LapseTable& table = model.table != nullptr ? *model.table : BuiltInLapseTable();
    const MonthBands* bands = BandsForMonth(table, settings.Month);
    // The cell in metres, by the model asked for.
    const auto temperatureOf = [&](double elevation, float& currentLapse) {
        // The parameter is a copy, so the caller still holds the elevation in the file's own unit
        // for its error message.
        elevation = CellElevationInMetres(elevation, model.unit);
        if (model.kind == ModelKind::Layered) {
            return RoundToHundredths(ReferenceLayeredTemperature(
                elevation, settings.AnchorTemperature, settings.AnchorElevation,
                bands != nullptr ? *bands : MonthBands{}));
        }
        return CellTemperature(elevation, settings, table, currentLapse);
    };
    std::string error;
    // Asked before the output is created; an empty answer means no objection.
    if (std::string why = RefuseHarmfulOutputs(ElevationInputs(settings.InputPath),
                                               {AsciiOutput(settings.OutputPath)});
        !why.empty()) {
        return Failed(PassStatus::SameFile, why);
    }
    // The input is opened first, so an unreadable one ends the pass before any output is created.
    std::unique_ptr<InputGrid> input = InputGrid::Open(settings.InputPath, error);
    if (!input) return Failed(PassStatus::InputError, error);
    std::unique_ptr<OutputFile> output = OutputFile::Create(settings.OutputPath, error);
    if (!output) return Failed(PassStatus::OutputError, error);
    const GridHeader& header = input->header();
    if (!output->Write(header.lines.data(), header.lines.size())) {
        return Failed(PassStatus::OutputError, output->error());
    }
    const std::uint64_t total = header.ncols * header.nrows;
    const std::string& path = settings.InputPath;
    const bool acceptNaN = std::isnan(header.noDataValue);
    // A header's no-data value of no whole tenths (and not the single of whole tenths from 0 to
    // 6553.5) also makes no-data every cell of its single; the largest single written to six
    // digits or more makes no-data every single from the header's out to it.
    const double h = header.noDataValue;
    const float hSingle = ToSingle(h);
    // For -9999, a whole tenth, the rule is off and only an exact match counts. For 2000000 it is
    // on, and a cell of 2000000.05 is no-data too, having the same single.
    bool singleRule = std::isfinite(hSingle) &&
                      !(std::fabs(h) < 1048576.0 && std::nearbyint(h * 10.0) / 10.0 == h);
    // A header value of 0.10000000149011612 is not a whole tenth, yet it is the single of 0.1.
    // Without this loop, ordinary cells of 0.1 would become no-data.
    for (std::uint32_t tenths = 0; singleRule && tenths < 65536; ++tenths) {
        if (ToSingle(tenths / 10.0) == hSingle) singleRule = false;
    }
    const bool towardLargest = std::fabs(h) >= 3.402815e38;
    const auto singleNoData = [&](double elevation) {
        if (!singleRule) return false;
        const float single = ToSingle(elevation);
        if (single == hSingle) return true;
        if (!towardLargest) return false;
        // The range runs away from zero on the header value's own side and stops at the largest
        // finite single, so infinities stay out. With -3.40282e38 in the header, a cell of
        // -3.402823e38 is no-data as well.
        return h < 0 ? single >= -FLT_MAX && single < hSingle
                     : single <= FLT_MAX && single > hSingle;
    };
    const auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };

    PassOutcome outcome;
    PassSummary& summary = outcome.summaries.emplace_back();
    // One variable serves the whole pass, not one per cell, so cells must be converted in reading
    // order.
    float currentLapse = 0.0F;
    std::uint64_t cells = 0;
    std::uint64_t line = input->cellsLine();
    std::uint64_t column = 1;
    std::string field;  // a field may run on from one block into the next
    std::uint64_t fieldLine = line;
    std::uint64_t fieldColumn = column;
    bool fieldCut = false;
    std::string lines;
    // One field at a time, as it ends.
    // A digit, a comma and a digit seen in the text so far, up to the end of the field at hand.
    bool decimalComma = false;
    // Kept across blocks, so a comma at the end of one block and a digit at the start of the next
    // are still seen together.
    char lastTwo[2] = {0, 0};  // the last two characters seen
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Gives nothing on success, or the failed outcome for the caller to return at once.
    const auto takeField = [&]() -> std::optional<PassOutcome> {
        // Tested before the field is read, so a surplus field is reported as one too many even
        // when it is no number.
        if (cells == total) {
            std::string message =
                path + ": line " + std::to_string(fieldLine) + ", column " +
                std::to_string(fieldColumn) +
                ": holds more values than ncols x nrows = " + std::to_string(total);
            if (decimalComma) {
                message +=
                    "; its numbers look like decimals written with a comma, which separates "
                    "values here: write them with a decimal point";
            }
            return Failed(PassStatus::InputError, message);
        }
        double elevation;
        const FieldProblem problem = ReadField(field, fieldCut, acceptNaN, elevation);
        if (problem != FieldProblem::None) {
            return Failed(PassStatus::InputError, Position(path, fieldLine, cells, header.ncols) +
                                                      DescribeBadField(problem, field));
        }
        // NaN equals nothing, itself included, so a NaN no-data value is caught only by the isnan
        // test.
        if (elevation == NoDataElevation || elevation == header.noDataValue ||
            std::isnan(elevation) || singleNoData(elevation)) {
            lines += header.noDataText;
            ++summary.noDataCells;
            ++summary.cells;
        } else {
            const float temperature = temperatureOf(elevation, currentLapse);
            if (std::isinf(temperature)) {
                char text[32];
                // The shortest form of a double needs at most 24 characters, so the buffer cannot
                // run out.
                const auto written = std::to_chars(text, text + sizeof text, elevation);
                return Failed(PassStatus::InputError,
                              Position(path, fieldLine, cells, header.ncols) + "the elevation " +
                                  std::string(text, written.ptr) +
                                  " gives a temperature beyond single precision, which no grid "
                                  "can hold");
            }
            AppendNumberDisplayForm(lines, temperature);
            CountCell(summary, temperature);
        }
        lines += "\r\n";
        ++cells;
        // An empty field is also the loop's sign that no field is open.
        field.clear();
        return std::nullopt;
    };

    CellBlock block;
    while (input->Next(block)) {
        if (cancelled()) return Failed(PassStatus::Cancelled, "Cancelled: nothing was written.");
        lines.clear();
        const char* const end = block.text.data() + block.text.size();
        for (const char* p = block.text.data(); p != end; ++p) {
            // Tested before the shift: at the 5 of "12,5" the last two are still 2 and the comma.
            if (isDigit(*p) && lastTwo[1] == ',' && isDigit(lastTwo[0])) decimalComma = true;
            lastTwo[0] = lastTwo[1];
            lastTwo[1] = *p;
            if (IsSeparator(*p)) {
                // Separators in a row make no empty value.
                if (!field.empty()) {
                    if (auto failed = takeField()) return *failed;
                }
                if (IsLineEnd(p, end)) {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
                continue;
            }
            if (field.empty()) {
                fieldLine = line;
                fieldColumn = column;
            }
            field += *p;
            ++column;
        }
        // A field longer than any block is cut at the block's end.
        if (block.cut && !field.empty()) {
            fieldCut = true;
            if (auto failed = takeField()) return *failed;
        }
        if (!output->Write(lines.data(), lines.size())) {
            return Failed(PassStatus::OutputError, output->error());
        }
        if (options.progress) options.progress(block.endOffset, input->size());
    }
    // Checked before the last field is taken and the cells are counted; otherwise a read error
    // would pass for data that ends early.
    if (!input->readError().empty()) {
        return Failed(PassStatus::InputError, path + ": cannot read: " + input->readError());
    }
    // The last block's text is already written and must not go out twice.
    lines.clear();
    // The last value may have no separator after it.
    if (!field.empty()) {
        if (auto failed = takeField()) return *failed;
    }
    if (!output->Write(lines.data(), lines.size())) {
        return Failed(PassStatus::OutputError, output->error());
    }
    if (cells < total) {
        // A last line end closes the last line; it does not open one.
        if (input->endsWithLineEnd() && line > 1) --line;
        // The count is also the index of the first missing cell: 5 values in a grid of 2 columns
        // and 3 rows give row 3, column 2.
        return Failed(PassStatus::InputError, Position(path, line, cells, header.ncols) +
                                                  "the data ends before the last cell (" +
                                                  std::to_string(cells) + " of " +
                                                  std::to_string(total) + " cells)");
    }
    if (options.progress) options.progress(input->size(), input->size());
    // Asked once more after the last progress call, so a cancel made during it still prevents the
    // commit.
    if (cancelled()) return Failed(PassStatus::Cancelled, "Cancelled: nothing was written.");
    if (!output->Commit()) return Failed(PassStatus::OutputError, output->error());
    outcome.inputFormat = kAsciiGridFormat;
    outcome.outputFormat = kAsciiGridFormat;
    return outcome;
}

}  // namespace zorvale::test_support
