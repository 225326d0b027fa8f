// The grid pass from file to file: header by keyword, cell syntax, no-data cells, the carried
// lapse rate, errors with their position, atomic replacement of the output, same-file refusal
// and cancellation. Every output is checked for the reference pass and for the engine on the
// calling thread and in its pipeline, which must write the same bytes; the generated grids are
// large enough to span many blocks.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/temperature_table.h"
#include "calc/grid/input_grid.h"
#include "calc/model/run_settings.h"
#include "file_bytes.h"
#include "reference_pass.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace zorvale {
namespace {

namespace fs = std::filesystem;

using namespace test_support;

// Lines joined with the CR LF ends of the temperature grid.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Compares a written grid with the expected one. For large grids it names the first line that
// differs instead of printing a diff of megabytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    if (actual.size() + expected.size() < 4000) {
        return ::testing::AssertionFailure() << "written:\n"
                                             << ::testing::PrintToString(actual) << "\nexpected:\n"
                                             << ::testing::PrintToString(expected);
    }
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const auto lineAt = [at](const std::string& text) {
        const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        return ::testing::PrintToString(text.substr(begin, end - begin));
    };
    return ::testing::AssertionFailure()
           << "written " << actual.size() << " bytes, expected " << expected.size()
           << "; first difference in line "
           << 1 + std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(at), '\n')
           << ": written " << lineAt(actual) << ", expected " << lineAt(expected);
}

// The July example's station: 1200 units up, 15 degrees. July's rates: 1.54 lower, 0.86 upper.
RunSettings July(const std::string& input, const std::string& output) {
    RunSettings settings;
    settings.InputPath = input;
    settings.OutputPath = output;
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;
    return settings;
}

// In place of a thread count: the reference pass of the tests, which the engine is held to.
constexpr unsigned kReference = UINT_MAX;

PassOutcome Pass(const RunSettings& settings, unsigned threads,
                 const std::atomic<bool>* cancel = nullptr) {
    PassOptions options;
    options.threads = threads;
    options.cancel = cancel;
    return threads == kReference ? ReferenceGridPass(settings, options)
                                 : GridPass(settings, options);
}

std::string ThreadsName(unsigned threads) {
    return threads == kReference ? "the reference pass" : "threads " + std::to_string(threads);
}

// A header as most grids write it, CR LF ended, and the header the pass writes for it.
std::string HeaderIn(std::uint64_t ncols, std::uint64_t nrows, std::string_view noData = "-9999") {
    return "ncols " + std::to_string(ncols) + "\r\nnrows " + std::to_string(nrows) +
           "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\nNODATA_value " + std::string(noData) +
           "\r\n";
}
std::string HeaderOut(std::uint64_t ncols, std::uint64_t nrows, std::string_view noData = "-9999") {
    return CrLf({"ncols " + std::to_string(ncols) + " ", "nrows " + std::to_string(nrows) + " ",
                 "xllcorner 0 ", "yllcorner 0 ", "cellsize 1 ",
                 "NODATA_value " + std::string(noData) + " "});
}

constexpr unsigned kThreadCounts[] = {kReference, 1, 3, 8};

// Runs the pass for each thread count over one input and returns the outputs, checking that
// each run succeeded and left no temporary file.
class GridPassTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    std::string dem_ = folder_.File("dem.asc");
    std::string out_ = folder_.File("out.asc");

    // Output bytes of a successful pass over `text` with `threads` workers.
    std::string Written(std::string_view text, unsigned threads) {
        WriteFile(dem_, text);
        fs::remove(out_);
        const PassOutcome outcome = Pass(July(dem_, out_), threads);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));
        return ReadFile(out_).value_or("<no output file>");
    }

    // Expects every thread count to write exactly `expected` for `text`.
    void ExpectWritten(std::string_view text, const std::string& expected) {
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(ThreadsName(threads));
            EXPECT_TRUE(SameBytes(Written(text, threads), expected));
        }
    }

    // Expects every thread count to refuse `text` with `message`, creating no output where
    // there was none and leaving an existing one as it was.
    void ExpectInputError(std::string_view text, const std::string& message) {
        WriteFile(dem_, text);
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(ThreadsName(threads));
            fs::remove(out_);
            PassOutcome outcome = Pass(July(dem_, out_), threads);
            EXPECT_EQ(outcome.status, PassStatus::InputError);
            EXPECT_EQ(outcome.message, message);
            EXPECT_EQ(folder_.Names(), std::vector<std::string>{"dem.asc"});

            const std::string old = "an earlier temperature grid\r\n";
            WriteFile(out_, old);
            outcome = Pass(July(dem_, out_), threads);
            EXPECT_EQ(outcome.status, PassStatus::InputError);
            EXPECT_EQ(outcome.message, message);
            EXPECT_EQ(ReadFile(out_), old);
            EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));
        }
    }
};

// --- The written grid -------------------------------------------------------------------------

TEST_F(GridPassTest, SevenCellExampleGivesTheModelsValues) {
    const std::string text = HeaderIn(7, 1) + "900 1200 1500 1501 4600 -9999 1000\r\n";
    ExpectWritten(text, HeaderOut(7, 1) + CrLf({" 15 ", " 15 ", " 10.38 ", " 12.41 ", "-14.24 ",
                                                "-9999 ", " 16.72 "}));
    for (const unsigned threads : kThreadCounts) {
        WriteFile(dem_, text);
        const PassOutcome outcome = Pass(July(dem_, out_), threads);
        EXPECT_EQ(outcome.summaries.at(0).cells, 7U);
        EXPECT_EQ(outcome.summaries.at(0).noDataCells, 1U);
        EXPECT_FLOAT_EQ(outcome.summaries.at(0).lowest, -14.24F);
        EXPECT_FLOAT_EQ(outcome.summaries.at(0).highest, 16.72F);
    }
}

struct HeaderCase {
    const char* name;
    std::string in;   // the header as the elevation grid has it
    std::string out;  // the header the temperature grid must carry
};

TEST_F(GridPassTest, HeaderIsReadByKeywordAndWrittenLabelBlankValueBlank) {
    const std::string standardOut = HeaderOut(2, 1);
    const std::vector<HeaderCase> cases = {
        {"standard", HeaderIn(2, 1), standardOut},
        {"capitals",
         "NCOLS 2\r\nNROWS 1\r\nXLLCORNER 0\r\nYLLCORNER 0\r\nCELLSIZE 1\r\nNODATA_VALUE -9999\r\n",
         CrLf({"NCOLS 2 ", "NROWS 1 ", "XLLCORNER 0 ", "YLLCORNER 0 ", "CELLSIZE 1 ",
               "NODATA_VALUE -9999 "})},
        {"centre of the corner cell",
         "ncols 2\r\nnrows 1\r\nxllcenter 0.5\r\nyllcenter 0.5\r\ncellsize 1\r\n"
         "NODATA_value -9999\r\n",
         CrLf({"ncols 2 ", "nrows 1 ", "xllcenter .5 ", "yllcenter .5 ", "cellsize 1 ",
               "NODATA_value -9999 "})},
        {"runs of blanks",
         "ncols         2\r\nnrows  1   \r\n   xllcorner 0\r\nyllcorner      0\r\ncellsize 1\r\n"
         "NODATA_value       -9999\r\n",
         standardOut},
        {"tabs",
         "ncols\t2\r\nnrows\t\t1\t\r\nxllcorner \t0\r\nyllcorner\t0\r\ncellsize\t1\r\n"
         "NODATA_value\t-9999\r\n",
         standardOut},
        {"negative corner",
         "ncols 2\r\nnrows 1\r\nxllcorner -120.5\r\nyllcorner -33.25\r\ncellsize 0.5\r\n"
         "NODATA_value -9999\r\n",
         CrLf({"ncols 2 ", "nrows 1 ", "xllcorner -120.5 ", "yllcorner -33.25 ", "cellsize .5 ",
               "NODATA_value -9999 "})},
        {"no NODATA_value line",
         "ncols 2\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n", standardOut},
        {"other order",
         "cellsize 1\r\nnrows 1\r\nyllcorner 0\r\nNODATA_value -9999\r\nxllcorner 0\r\nncols 2\r\n",
         CrLf({"cellsize 1 ", "nrows 1 ", "yllcorner 0 ", "NODATA_value -9999 ", "xllcorner 0 ",
               "ncols 2 "})},
        {"extra keyword lines copied as they stand",
         "ncols 2\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ndx   0.5\r\ndy\t0.25\r\n"
         "cellsize 1\r\nNODATA_value -9999\r\n",
         CrLf({"ncols 2 ", "nrows 1 ", "xllcorner 0 ", "yllcorner 0 ", "dx   0.5", "dy\t0.25",
               "cellsize 1 ", "NODATA_value -9999 "})},
        {"exponent notation",
         "ncols 2\r\nnrows 1\r\nxllcorner .500E+02\r\nyllcorner -1E-1\r\ncellsize 2.5e1\r\n",
         CrLf({"ncols 2 ", "nrows 1 ", "xllcorner 50 ", "yllcorner -.1 ", "cellsize 25 ",
               "NODATA_value -9999 "})},
        {"LF line ends",
         "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n",
         standardOut},
        {"CR line ends",
         "ncols 2\rnrows 1\rxllcorner 0\ryllcorner 0\rcellsize 1\rNODATA_value -9999\r",
         standardOut},
        {"byte-order mark", "\xEF\xBB\xBF" + HeaderIn(2, 1), standardOut},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectWritten(c.in + "1501 4600\r\n", c.out + CrLf({" 12.41 ", "-14.24 "}));
    }
}

TEST_F(GridPassTest, ColumnAndRowCountsAreNotLimitedTo16Bits) {
    // 40000 columns: one row longer than a 16-bit count allows.
    const std::string text = HeaderIn(40000, 1) + Repeat("1501 ", 39999) + "4600\r\n";
    ExpectWritten(text, HeaderOut(40000, 1) + Repeat(" 12.41 \r\n", 39999) + "-14.24 \r\n");
}

// Three rows of four cells in many layouts; all must give the same grid.
TEST_F(GridPassTest, CellLayoutDoesNotChangeTheOutput) {
    const std::vector<std::string> cells = {"900",  "1500", "1501", "4600", "-9999",  "900",
                                            "1200", "1000", "4500", "4501", "1499.5", "1000.5"};
    const std::string expected =
        HeaderOut(4, 3) + CrLf({" 15 ", " 10.38 ", " 12.41 ", "-14.24 ", "-9999 ", " 17.58 ",
                                " 15 ", " 18.08 ", "-13.38 ", "-13.39 ", " 10.39 ", " 18.07 "});
    const auto laidOut = [&](auto separatorAfter) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) text += cells[i] + separatorAfter(i);
        return text;
    };
    struct Layout {
        const char* name;
        std::string cells;
    };
    const std::vector<Layout> layouts = {
        {"one row per line", laidOut([](std::size_t i) { return i % 4 == 3 ? "\r\n" : " "; })},
        {"one cell per line", laidOut([](std::size_t) { return "\r\n"; })},
        {"all on one line", laidOut([](std::size_t i) { return i == 11 ? "\r\n" : " "; })},
        {"comma separated", laidOut([](std::size_t i) { return i % 4 == 3 ? "\r\n" : ","; })},
        {"tabs and runs of blanks",
         laidOut([](std::size_t i) { return i % 2 == 0 ? "\t \t" : "     "; })},
        {"LF line ends", laidOut([](std::size_t i) { return i % 4 == 3 ? "\n" : " "; })},
        {"CR line ends", laidOut([](std::size_t i) { return i % 4 == 3 ? "\r" : " "; })},
        {"blank lines and trailing blanks",
         laidOut([](std::size_t i) { return i % 4 == 3 ? "  \r\n\r\n\n" : " , "; })},
        {"no line end after the last cell",
         laidOut([](std::size_t i) { return i == 11 ? "" : " "; })},
        {"exponent notation",
         "9E2 .15E+04 1.501e3 4.6E+03\r\n-9.999E+03 .900E+03 1.2e+3 1E3\r\n"
         "4.5E3 4.501e+03 1.4995E3 1.0005e3\r\n"},
        {"leading zeros, signs and bare points",
         "0900 +1500 1501.0 4600.000\r\n-09999 900. 1200 +1000\r\n4500. 4501 1499.50 1000.50\r\n"},
        {"blanks, commas and blank lines after the last cell",
         laidOut([](std::size_t i) { return i == 11 ? " \t, ,\r\n\r\n  \n" : " "; })},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ExpectWritten(HeaderIn(4, 3) + layout.cells, expected);
        ExpectWritten(
            "\xEF\xBB\xBF"
            "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n" +
                layout.cells,
            CrLf({"ncols 4 ", "nrows 3 ", "xllcorner 0 ", "yllcorner 0 ", "cellsize 1 ",
                  "NODATA_value -9999 "}) +
                expected.substr(HeaderOut(4, 3).size()));
    }
}

TEST_F(GridPassTest, ManyBlocksOfBlanksAfterTheLastCellStillRead) {
    // Every block after the grid is looked at: blanks and line ends pass, a value many blocks
    // on is found.
    std::string trailer;
    std::uint64_t trailerLines = 0;
    while (trailer.size() < 8 * 1024 * 1024) {
        trailer += "   \t  , \r\n\r\n";
        trailerLines += 2;
    }
    const std::string cells = "1501 900\r\n900 4600\r\n";
    const std::string expected =
        HeaderOut(2, 2) + CrLf({" 12.41 ", " 17.58 ", " 17.58 ", "-14.24 "});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectWritten(HeaderIn(2, 2) + cells + trailer, expected);
        ExpectInputError(HeaderIn(2, 2) + cells + trailer + "  1501\r\n",
                         dem_ + ": line " + std::to_string(9 + trailerLines) +
                             ", column 3: holds more values than ncols x nrows = 4");
    }
}

// Every value of the file is a cell: a value after the last one means the header or the cells
// are not what they seem, and nothing is written.
TEST_F(GridPassTest, ValuesAfterTheLastCellAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"decimals written with a comma",
         HeaderIn(3, 2) + "1234,5 1200,3 1501,0\r\n900,5 4600,0 1000,9\r\n",
         ": line 8, column 1: holds more values than ncols x nrows = 6; its numbers look like "
         "decimals written with a comma, which separates values here: write them with a "
         "decimal point"},
        {"ncols one too small", HeaderIn(2, 2) + "1501 900 900\r\n4600 1000 1200\r\n",
         ": line 8, column 6: holds more values than ncols x nrows = 4"},
        {"text after the last line", HeaderIn(2, 2) + "1501 900\r\n900 4600\r\nthe end\r\n",
         ": line 9, column 1: holds more values than ncols x nrows = 4"},
        {"a bad value after the last cell, on its line",
         HeaderIn(2, 2) + "1501 900\r\n900 4600 1e999 nan\r\n",
         ": line 8, column 10: holds more values than ncols x nrows = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectInputError(c.text, dem_ + c.message);
    }
}

// The hint on decimal commas looks at all the text up to the first extra value, however many
// blocks before it, and wherever a block is cut: across the comma, or on either side of it.
TEST_F(GridPassTest, ADecimalCommaBlocksBeforeTheExtraValueIsNamed) {
    const std::string far(2 * InputGrid::kBlockSize, ' ');
    for (std::size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE("comma " + std::to_string(shift) + " bytes on");
        // The comma lies near the end of the first block, which ends 64 KiB after the header.
        const std::string text = HeaderIn(2, 2) + "1501" +
                                 std::string(InputGrid::kFirstBlockSize - 9 + shift, ' ') +
                                 "1,9 900\r\n" + far + "7\r\n";
        ExpectInputError(text, dem_ + ": line 8, column " + std::to_string(far.size() + 1) +
                                   ": holds more values than ncols x nrows = 4; its numbers "
                                   "look like decimals written with a comma, which separates "
                                   "values here: write them with a decimal point");
    }
}

TEST_F(GridPassTest, LapseRateCarriesAcrossRowsAndStartsAtZeroInEveryRun) {
    // Row 1 sets the upper rate, row 2's cells outside both bands use it, row 3 sets the
    // lower rate for the cell after it.
    const std::string text = HeaderIn(2, 3) + "1501 900\r\n900 4600\r\n1200 1000\r\n";
    ExpectWritten(text, HeaderOut(2, 3) +
                            CrLf({" 12.41 ", " 17.58 ", " 17.58 ", "-14.24 ", " 15 ", " 18.08 "}));
    // A following run starts again with no rate: cells outside both bands get the anchor's
    // temperature until the first band cell.
    ExpectWritten(HeaderIn(3, 1) + "900 4600 1501\r\n",
                  HeaderOut(3, 1) + CrLf({" 15 ", " 15 ", " 12.41 "}));
}

struct NoDataCase {
    const char* name;
    std::string noDataLine;          // as in the elevation grid, empty for none
    std::string cells;               // four cells
    std::string noDataOut;           // the header's last line in the temperature grid
    std::vector<std::string> lines;  // the four cell lines
};

TEST_F(GridPassTest, NoDataCellsAreWrittenAsTheHeadersValueAndKeepTheRate) {
    const std::vector<NoDataCase> cases = {
        {"-32768, as many grids have",
         "NODATA_value -32768\r\n",
         "1501 -32768 900 -9999",
         "NODATA_value -32768 ",
         {" 12.41 ", "-32768 ", " 17.58 ", "-32768 "}},
        // A no-data value inside the lower band: if it were taken as an elevation it would
        // set July's lower rate (1.54) and the 900 after it would come out 19.62.
        {"inside a band",
         "NODATA_value 1400\r\n",
         "1501 1400 900 1400.0",
         "NODATA_value 1400 ",
         {" 12.41 ", " 1400 ", " 17.58 ", " 1400 "}},
        {"the most negative single",
         "NODATA_value -3.40282346639e+038\r\n",
         "1501 -3.40282346639e+038 900 -9999",
         "NODATA_value -3.40282346639E+38 ",
         {" 12.41 ", "-3.40282346639E+38 ", " 17.58 ", "-3.40282346639E+38 "}},
        // GDAL writes a Float32 grid's no-data value, the most negative single, in full in the
        // cells and to seven digits in the header; the two are one single apart from being the
        // same. A cell at the header's own single is no-data as well.
        {"the most negative single, to seven digits in the header",
         "NODATA_value -3.402823e+038\r\n",
         "-3.4028234663852886e+038 1501 -3.4028230607370965e+38 -3.402823e+038",
         "NODATA_value -3.402823E+38 ",
         {"-3.402823E+38 ", " 12.41 ", "-3.402823E+38 ", "-3.402823E+38 "}},
        {"the most negative single, to six digits, and the single next to it",
         "NODATA_value -3.40282e+38\r\n",
         "-3.4028234663852886e+038 -3.4028232635611926e+38 1501 -3.40282e+38",
         "NODATA_value -3.40282E+38 ",
         {"-3.40282E+38 ", "-3.40282E+38 ", " 12.41 ", "-3.40282E+38 "}},
        // Not a whole number of tenths: a cell of the same single is no-data, one a single
        // away is an elevation (carrying 0.86 from 1501).
        {"a value of hundredths",
         "NODATA_value 987.65\r\n",
         "1501 987.6500001 900 987.6502",
         "NODATA_value 987.65 ",
         {" 12.41 ", " 987.65 ", " 17.58 ", " 16.83 "}},
        // Whole tenths are compared exactly, however near a cell's single comes.
        {"whole tenths",
         "NODATA_value 987.5\r\n",
         "1501 987.50001 900 987.5",
         "NODATA_value 987.5 ",
         {" 12.41 ", " 16.83 ", " 17.58 ", " 987.5 "}},
        // Near a whole number of tenths in single precision: the cells of those tenths are
        // elevations however they are written, as for any other header.
        {"a single away from whole tenths",
         "NODATA_value 987.50001\r\n",
         "1501 987.5 987.50001 987.50",
         "NODATA_value 987.50001 ",
         {" 12.41 ", " 16.83 ", " 987.50001 ", " 16.83 "}},
        {"nan",
         "NODATA_value nan\r\n",
         "1501 nan 900 NaN",
         "NODATA_value nan ",
         {" 12.41 ", " nan ", " 17.58 ", " nan "}},
        {"none named",
         "",
         "1501 -9999 900 -9999.0",
         "NODATA_value -9999 ",
         {" 12.41 ", "-9999 ", " 17.58 ", "-9999 "}},
        {"-9999 named",
         "NODATA_value -9999\r\n",
         "1501 -9999 900 -9999.5",
         "NODATA_value -9999 ",
         {" 12.41 ", "-9999 ", " 17.58 ", " 111.32 "}},
    };
    for (const NoDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            "ncols 4\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n" + c.noDataLine +
            c.cells + "\r\n";
        ExpectWritten(text, CrLf({"ncols 4 ", "nrows 1 ", "xllcorner 0 ", "yllcorner 0 ",
                                  "cellsize 1 ", c.noDataOut}) +
                                CrLf(c.lines));
    }
}

// Puts back the locale that a test changed.
struct LocaleGuard {
    std::locale before;
    ~LocaleGuard() {
        std::locale::global(before);
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(GridPassTest, DecimalPointWhateverTheLocale) {
    // In these locales the comma is the decimal separator, and the comma separates cells.
    const char* const commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const LocaleGuard guard{std::locale::global(std::locale(chosen))};
    // 12,35 is two cells, below both bands, at the lower rate that 1499.5 set.
    const std::string text = HeaderIn(3, 1) + "1499.5,12,35\r\n";
    ExpectWritten(text, HeaderOut(3, 1) + CrLf({" 10.39 ", " 33.3 ", " 32.94 "}));
}

// --- Errors -----------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::string text;     // the whole elevation grid
    std::string message;  // what follows the file's path
};

TEST_F(GridPassTest, MalformedGridsAreRefusedWithTheirPosition) {
    const std::vector<ErrorCase> cases = {
        {"text in a cell", HeaderIn(3, 1) + "1501 12a 900\r\n",
         ": line 7, row 1, column 2: '12a' is not a number"},
        {"a later row", HeaderIn(2, 3) + "1501 900\r\n900 4600\r\n1200 x\r\n",
         ": line 9, row 3, column 2: 'x' is not a number"},
        {"LF line ends",
         "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1501 900\n\n900 -\n",
         ": line 8, row 2, column 2: '-' is not a number"},
        {"CR line ends",
         "ncols 2\rnrows 2\rxllcorner 0\ryllcorner 0\rcellsize 1\r1501 900\r\r900 1.2.3\r",
         ": line 8, row 2, column 2: '1.2.3' is not a number"},
        {"a control character",
         HeaderIn(2, 1) + "1501 9\x01"
                          "00\r\n",
         ": line 7, row 1, column 2: '9\\x0100' is not a number"},
        {"the data ends early", HeaderIn(3, 1) + "1501 4600\r\n",
         ": line 7, row 1, column 3: the data ends before the last cell (2 of 3 cells)"},
        {"the data ends early, no line end", HeaderIn(2, 2) + "1501 4600\r\n900",
         ": line 8, row 2, column 2: the data ends before the last cell (3 of 4 cells)"},
        {"no cells at all", HeaderIn(2, 2),
         ": the data ends before the last cell: ncols 2 and nrows 2 make 4 cells, at least 7 "
         "bytes, and the file holds 0 bytes after its header"},
        {"out of range", HeaderIn(2, 1) + "1501 1e999\r\n",
         ": line 7, row 1, column 2: '1e999' is out of range"},
        {"nan without a nan no-data value", HeaderIn(2, 1) + "nan 1501\r\n",
         ": line 7, row 1, column 1: 'nan' is not a finite elevation"},
        {"infinity", HeaderIn(2, 1) + "1501 -inf\r\n",
         ": line 7, row 1, column 2: '-inf' is not a finite elevation"},
        // The first fault in reading order is named, whichever kind it is: 1200 is a band
        // cell, whose rate makes the next cell's temperature overflow.
        {"a temperature beyond single precision before a field that is no number",
         HeaderIn(3, 1) + "1200 2.5e200 abc\r\n",
         ": line 7, row 1, column 2: the elevation 2.5e+200 gives a temperature beyond single "
         "precision, which no grid can hold"},
        {"a temperature beyond single precision before a value past the last cell",
         HeaderIn(3, 1) + "1200 2.5e200 1600 1700\r\n",
         ": line 7, row 1, column 2: the elevation 2.5e+200 gives a temperature beyond single "
         "precision, which no grid can hold"},
        {"ncols 0", "ncols 0\r\nnrows 1\r\n1501\r\n",
         ": line 1: ncols must be a whole number from 1 to 2147483647, found '0'"},
        {"ncols -3", "ncols -3\r\nnrows 1\r\n1501\r\n",
         ": line 1: ncols must be a whole number from 1 to 2147483647, found '-3'"},
        {"ncols 10.5", "ncols 10.5\r\nnrows 1\r\n1501\r\n",
         ": line 1: ncols must be a whole number from 1 to 2147483647, found '10.5'"},
        {"nrows beyond 2147483647", "ncols 1\r\nnrows 2147483648\r\n1501\r\n",
         ": line 2: nrows must be a whole number from 1 to 2147483647, found '2147483648'"},
        {"cellsize 0", "ncols 1\r\nnrows 1\r\ncellsize 0\r\n1501\r\n",
         ": line 3: cellsize must be a number greater than 0, found '0'"},
        {"cellsize -1", "ncols 1\r\nnrows 1\r\nCELLSIZE -1\r\n1501\r\n",
         ": line 3: CELLSIZE must be a number greater than 0, found '-1'"},
        {"cellsize inf", "ncols 1\r\nnrows 1\r\ncellsize inf\r\n1501\r\n",
         ": line 3: the value of cellsize is not a number: 'inf'"},
        {"dx -0", "ncols 1\r\nnrows 1\r\ndx -0\r\ndy 1\r\n1501\r\n",
         ": line 3: dx must be a number greater than 0, found '-0'"},
        {"dy -2", "ncols 1\r\nnrows 1\r\ndx 1\r\ndy -2\r\n1501\r\n",
         ": line 4: dy must be a number greater than 0, found '-2'"},
        {"dy nan", "ncols 1\r\nnrows 1\r\ndx 1\r\ndy nan\r\n1501\r\n",
         ": line 4: dy must be a number greater than 0, found 'nan'"},
        {"ncols abc", "ncols abc\r\nnrows 1\r\n1501\r\n",
         ": line 1: the value of ncols is not a number: 'abc'"},
        {"nrows missing", "ncols 1\r\nxllcorner 0\r\n1501\r\n", ": the header has no nrows line"},
        {"ncols missing", "nrows 1\r\n1501\r\n", ": the header has no ncols line"},
        {"an empty file", "", ": the header has no ncols line"},
        {"a repeated keyword", "ncols 1\r\nnrows 1\r\nNCOLS 1\r\n1501\r\n",
         ": line 3: NCOLS is given twice"},
        {"two numbers after a keyword", "ncols 2 3\r\nnrows 1\r\n1501\r\n",
         ": line 1: expected one number after ncols, found ' 2 3'"},
        {"no number after a keyword", "ncols 1\r\nnrows\r\n1501\r\n",
         ": line 2: expected one number after nrows, found ''"},
        {"a header value out of range", "ncols 1\r\nnrows 1\r\ncellsize 1e999\r\n1501\r\n",
         ": line 3: the value of cellsize is not a number: '1e999'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectInputError(c.text, dem_ + c.message);
    }
}

bool IsSeparatorEnd(const std::string& cell) {
    return std::string_view(" \t,\r\n").find(cell.back()) != std::string_view::npos;
}

TEST_F(GridPassTest, FieldsThatOnlyBeginLikeShortElevationsAreNotNumbers) {
    // The fast pass reads fields of a few digits, a point and one more digit a word at a
    // time. A byte next to the digits in the character set, or one of a multi-byte character,
    // wherever it stands in such a field, makes the field no number.
    const char* const fields[] = {"12:5",    "12/5",    "1234.5:",   "123.5/",      "1:34.5",
                                  "/234.5",  "1.:",     "12\xFA.",   "1.5\xC3\xA9", "1\xFF.5",
                                  "1234.5.", "4.5\x7F", "9999.9\x01"};
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        std::string quoted = "'";
        for (const char* c = field; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte >= 0x20 && byte < 0x7F) {
                quoted += *c;
            } else {
                constexpr char kHex[] = "0123456789ABCDEF";
                quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
            }
        }
        ExpectInputError(HeaderIn(3, 1) + "1501 " + field + " 900\r\n",
                         dem_ + ": line 7, row 1, column 2: " + quoted + "' is not a number");
    }
}

TEST_F(GridPassTest, FieldsJustBeyondTheShortFormAreReadAsThePlainPassReadsThem) {
    // Each next to a field the fast pass reads a word at a time: more digits, more decimals,
    // no digit before or after the point, a sign, an exponent, the largest tabled values, and
    // each separator after one.
    const std::vector<std::string> cells = {
        "1234.5",   "12345.6", "1234.56", "01234.5", ".5",     "5.",      "0.0",
        "0",        "+12.5",   "1.5e1",   "-1.5",    "6553.5", "6553.6",  "6553",
        "6552",     "99999",   "9999.9",  "1501.0",  "1501\t", "1500.9,", "1500.1\r",
        "1000.1\n", "1000.0",  "4500.0",  "4500.1",  "1.5"};
    std::string text = HeaderIn(cells.size(), 1);
    for (const std::string& cell : cells) text += cell + (IsSeparatorEnd(cell) ? "" : " ");
    std::string plain;
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(ThreadsName(threads));
        const std::string written = Written(text, threads);
        if (threads == kReference) {
            plain = written;
            EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 6 + std::ssize(cells));
        } else {
            EXPECT_TRUE(SameBytes(written, plain));
        }
    }
}

TEST_F(GridPassTest, FilesThatCannotBeOpenedAreNamed) {
    WriteFile(dem_, HeaderIn(1, 1) + "1501\r\n");
    fs::create_directory(folder_.File("folder"));
    struct OpenCase {
        const char* name;
        std::string input;
        std::string output;
        PassStatus status;
        std::string message;
    };
    const std::vector<OpenCase> cases = {
        {"no such elevation grid", folder_.File("missing.asc"), out_, PassStatus::InputError,
         folder_.File("missing.asc") + ": cannot open: No such file or directory"},
        {"elevation grid is a folder", folder_.File("folder"), out_, PassStatus::InputError,
         folder_.File("folder") + ": is a folder, not an elevation grid"},
        {"output folder does not exist", dem_, folder_.File("nowhere/out.asc"),
         PassStatus::OutputError,
         folder_.File("nowhere/out.asc") + ": cannot create the temperature grid: the folder " +
             folder_.File("nowhere") + " does not exist"},
        {"output is a folder", dem_, folder_.File("folder"), PassStatus::SameFile,
         folder_.File("folder") + ": is a folder, not a file"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const unsigned threads : kThreadCounts) {
            RunSettings settings = July(c.input, c.output);
            const PassOutcome outcome = Pass(settings, threads);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.message, c.message);
            EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "folder"}));
            EXPECT_TRUE(fs::is_empty(folder_.File("folder")));
        }
    }
}

// --- The output file --------------------------------------------------------------------------

TEST_F(GridPassTest, ExistingOutputIsReplacedWholeAndKeepsItsPermissions) {
    WriteFile(dem_, HeaderIn(1, 1) + "1501\r\n");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(ThreadsName(threads));
        WriteFile(out_, Repeat("an older and much longer temperature grid\r\n", 1000));
        fs::permissions(out_, mode);
        const PassOutcome outcome = Pass(July(dem_, out_), threads);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        EXPECT_EQ(ReadFile(out_), HeaderOut(1, 1) + CrLf({" 12.41 "}));
        EXPECT_EQ(fs::status(out_).permissions() & fs::perms::all, mode);
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));
    }
}

TEST_F(GridPassTest, SameFileIsRefusedBeforeAnythingIsWritten) {
    const std::string text = HeaderIn(1, 1) + "1501\r\n";
    WriteFile(dem_, text);
    fs::create_directory(folder_.File("sub"));
    fs::create_symlink(dem_, folder_.File("link.asc"));
    fs::create_hard_link(dem_, folder_.File("hard.asc"));
    const std::vector<std::string> before = folder_.Names();
    const std::vector<std::string> spellings = {
        dem_,
        folder_.File("link.asc"),
        folder_.File("hard.asc"),
        folder_.File("./dem.asc"),
        folder_.File("sub/../dem.asc"),
    };
    for (const std::string& output : spellings) {
        SCOPED_TRACE(output);
        for (const unsigned threads : kThreadCounts) {
            const PassOutcome outcome = Pass(July(dem_, output), threads);
            EXPECT_EQ(outcome.status, PassStatus::SameFile);
            EXPECT_EQ(outcome.message,
                      output +
                          ": is the elevation grid itself; choose another file for the "
                          "temperatures");
            EXPECT_EQ(ReadFile(dem_), text);
            EXPECT_EQ(folder_.Names(), before);
            EXPECT_TRUE(fs::is_symlink(folder_.File("link.asc")));
        }
    }
    // Relative to the working folder, as a user types it.
    const fs::path workingFolder = fs::current_path();
    fs::current_path(folder_.path());
    const PassOutcome outcome = Pass(July("dem.asc", "./dem.asc"), 1);
    fs::current_path(workingFolder);
    EXPECT_EQ(outcome.status, PassStatus::SameFile);
    EXPECT_EQ(ReadFile(dem_), text);
}

// A file marked read-only (no write permission for anyone, which root too is refused) is the
// user's word that it must not change: the grid, or the .prj written beside it.
TEST_F(GridPassTest, AReadOnlyOutputOrPrjIsRefusedBeforeAnythingIsWritten) {
    WriteFile(dem_, HeaderIn(1, 1) + "1501\r\n");
    const std::string prj = folder_.File("out.prj");
    const struct {
        std::string readOnly;
        std::string message;
    } cases[] = {
        {out_, out_ + ": is read-only; choose another file for the temperatures"},
        {prj, prj + ", written beside " + out_ +
                  ", is read-only; choose another file for the "
                  "temperatures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readOnly);
        WriteFile(c.readOnly, "kept as it was\n");
        fs::permissions(c.readOnly, fs::perms::owner_read | fs::perms::group_read);
        const std::vector<std::string> before = folder_.Names();
        for (const unsigned threads : kThreadCounts) {
            const PassOutcome outcome = Pass(July(dem_, out_), threads);
            EXPECT_EQ(outcome.status, PassStatus::SameFile);
            EXPECT_EQ(outcome.message, c.message);
            EXPECT_EQ(ReadFile(c.readOnly), "kept as it was\n");
            EXPECT_EQ(folder_.Names(), before);
        }
        fs::remove(c.readOnly);
    }
}

TEST_F(GridPassTest, CancelledPassLeavesTheOutputAsItWas) {
    const std::string old = "an earlier temperature grid\r\n";
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(ThreadsName(threads));
        // Asked before the pass starts, and during it, from the progress callback.
        WriteFile(dem_, HeaderIn(600, 600) + Repeat(Repeat("1501 ", 599) + "900\r\n", 600));
        WriteFile(out_, old);
        const std::atomic<bool> stopNow{true};
        PassOutcome outcome = Pass(July(dem_, out_), threads, &stopNow);
        EXPECT_EQ(outcome.status, PassStatus::Cancelled);
        EXPECT_EQ(outcome.message, "Cancelled: nothing was written.");
        EXPECT_EQ(ReadFile(out_), old);
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));

        std::atomic<bool> stopLater{false};
        PassOptions options;
        options.threads = threads;
        options.cancel = &stopLater;
        options.progress = [&](std::uint64_t, std::uint64_t) { stopLater = true; };
        outcome = threads == kReference ? ReferenceGridPass(July(dem_, out_), options)
                                        : GridPass(July(dem_, out_), options);
        EXPECT_EQ(outcome.status, PassStatus::Cancelled);
        EXPECT_EQ(ReadFile(out_), old);
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));
    }
}

// --- Grids of many blocks ---------------------------------------------------------------------

// One stretch of equal cells and the line each must give with July's rates, at 1200 and 15.
struct Stretch {
    const char* cell;
    std::size_t count;
    const char* line;
};

TEST_F(GridPassTest, CarriedRateCrossesBlocksWithoutBandCells) {
    // Long stretches outside both bands (hundreds of KiB each, so whole blocks hold no band
    // cell) between single band cells; the rate each stretch uses comes from far before it.
    const std::vector<Stretch> stretches = {
        {"900", 10, " 15 "},                                  // before any band cell: rate 0
        {"1500", 1, " 10.38 "},                               // lower band, 1.54
        {"900", 400000, " 19.62 "},                           // carried 1.54
        {"-9999", 70000, "-9999 "},                           // no-data keeps the rate
        {"900", 1, " 19.62 "},       {"1501", 1, " 12.41 "},  // upper band, 0.86
        {"4600", 100000, "-14.24 "},                          // carried 0.86
        {"1000", 7, " 16.72 "},
    };
    const char* const separators[] = {" ", "\t", ",", "\r\n", " \t ", "\n", "\r", ", "};
    std::string cells;
    std::string lines;
    std::size_t total = 0;
    for (const Stretch& s : stretches) {
        for (std::size_t i = 0; i < s.count; ++i, ++total) {
            cells += s.cell;
            cells += separators[total % std::size(separators)];
            lines += s.line;
            lines += "\r\n";
        }
    }
    ASSERT_EQ(total % 10, 0U);
    ExpectWritten(HeaderIn(10, total / 10) + cells, HeaderOut(10, total / 10) + lines);
}

// Cells of four characters, one per line, so that with the header padded by 0 to 5 blanks
// every block boundary falls once at every place within a line: before, inside and after
// the line end, and between the CR and the LF of a CR LF.
TEST_F(GridPassTest, BlockBoundariesAnywhereInALine) {
    const std::vector<std::pair<std::string, std::string>> cycle = {
        {"1501", " 12.41 "}, {"0900", " 17.58 "}, {"4600", "-14.24 "},
        {"1200", " 15 "},    {"1000", " 18.08 "}, {"1499", " 10.4 "},
    };
    constexpr std::uint64_t kColumns = 1000;
    constexpr std::uint64_t kRows = 300;    // about 1.8 MB: many blocks
    constexpr std::uint64_t kBad = 287654;  // a cell far into the grid
    std::string expected = HeaderOut(kColumns, kRows);
    for (std::uint64_t i = 0; i < kColumns * kRows; ++i) {
        expected += cycle[i % cycle.size()].second + "\r\n";
    }
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        for (int padding = 0; padding < 6; ++padding) {
            SCOPED_TRACE("line end " + std::to_string(lineEnd.size()) + " bytes, padding " +
                         std::to_string(padding));
            std::string header =
                "ncols " + std::to_string(kColumns) + lineEnd + "nrows " + std::to_string(kRows) +
                lineEnd + "xllcorner 0" + lineEnd + "yllcorner 0" + lineEnd + "cellsize" +
                std::string(1 + padding, ' ') + "1" + lineEnd + "NODATA_value -9999" + lineEnd;
            std::string cells;
            for (std::uint64_t i = 0; i < kColumns * kRows; ++i) {
                cells += cycle[i % cycle.size()].first + lineEnd;
            }
            ExpectWritten(header + cells, expected);

            cells.replace(kBad * (4 + lineEnd.size()), 4, "15x1");
            ExpectInputError(header + cells, dem_ + ": line " + std::to_string(6 + 1 + kBad) +
                                                 ", row " + std::to_string(kBad / kColumns + 1) +
                                                 ", column " + std::to_string(kBad % kColumns + 1) +
                                                 ": '15x1' is not a number");
        }
    }
}

TEST_F(GridPassTest, ErrorsInLaterBlocks) {
    // 600 rows of "1501 900 ... 900": 3.0 MB.
    const std::string row = "1501" + Repeat(" 900", 999) + "\r\n";
    const std::string header = HeaderIn(1000, 600);
    const std::string grid = header + Repeat(row, 600);
    const auto at = [&](std::size_t rowIndex, std::size_t column) {
        return header.size() + rowIndex * row.size() + 4 * column + 1;  // where a 900 cell begins
    };
    std::string badCell = grid;
    badCell.replace(at(543, 321), 3, "9OO");
    std::string outOfRange = grid;
    outOfRange.replace(at(401, 999), 3, "1e999");
    std::string longField = grid;
    longField.replace(at(500, 7), 3, std::string(1100000, '7'));
    const std::vector<ErrorCase> cases = {
        {"text in a cell", badCell, ": line 550, row 544, column 322: '9OO' is not a number"},
        {"out of range at the end of a row", outOfRange,
         ": line 408, row 402, column 1000: '1e999' is out of range"},
        {"a field longer than a block", longField,
         ": line 507, row 501, column 8: a value of more than a million characters, beginning '" +
             std::string(40, '7') + "...'"},
        {"the data ends early", grid.substr(0, grid.size() - 2 * row.size()),
         ": line 604, row 599, column 1: the data ends before the last cell (598000 of 600000 "
         "cells)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectInputError(c.text, dem_ + c.message);
    }
    // Whatever follows the last cell is read, even blocks of it, and refused.
    ExpectInputError(grid + Repeat("not a number, ", 100000),
                     dem_ + ": line 607, column 1: holds more values than ncols x nrows = 600000");
}

// A generated grid of 600 x 600 cells in varied notation: long stretches outside both bands,
// rare band cells of either band, both no-data values, every separator. Every thread count
// must write exactly what the reference pass writes.
TEST_F(GridPassTest, LargeGridIsTheSameForEveryThreadCount) {
    std::mt19937 random(20240611);  // the engine's sequence is fixed by the standard
    const auto below = [&](std::uint32_t n) { return random() % n; };
    const char* const separators[] = {" ", "  ", "\t", ",", "\r\n", "\n", "\r", " \r\n"};
    std::string text =
        "NCOLS 600\r\nnrows\t600\nxllcenter -120.5\r\nyllcorner 35\r\n"
        "dx 0.5\r\ncellsize 0.5\r\nNODATA_value -32768\r\n";
    bool outside = true;
    for (int cell = 0; cell < 600 * 600; ++cell) {
        if (below(20000) == 0) outside = !outside;  // stretches of some ten thousand cells
        std::string value;
        const std::uint32_t kind = below(1000);
        if (kind < 3) {
            value = "-9999";
        } else if (kind < 6) {
            value = "-32768";
        } else if (!outside || kind < 9) {
            value = std::to_string(1001 + below(3499));  // in a band
        } else if (kind < 500) {
            value = std::to_string(below(1000));  // at or below 1000
        } else if (kind < 800) {
            value = std::to_string(4501 + below(3000)) + "." + std::to_string(below(10));
        } else {
            value = std::to_string(below(900)) + "5E-1";  // below 1000 in exponent notation
        }
        text += value;
        text += separators[below(std::size(separators))];
    }
    WriteFile(dem_, text);
    ASSERT_GT(text.size(), 1500000U);
    const PassOutcome plain = Pass(July(dem_, out_), kReference);
    const std::string reference = ReadFile(out_).value_or("");
    ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 7 + 600 * 600);
    for (const unsigned threads : {0U, 1U, 2U, 3U, 8U}) {
        SCOPED_TRACE(ThreadsName(threads));
        fs::remove(out_);
        const PassOutcome fast = Pass(July(dem_, out_), threads);
        ASSERT_EQ(fast.status, PassStatus::Written) << fast.message;
        EXPECT_TRUE(SameBytes(ReadFile(out_).value_or(""), reference));
        EXPECT_EQ(fast.summaries.at(0).cells, plain.summaries.at(0).cells);
        EXPECT_EQ(fast.summaries.at(0).noDataCells, plain.summaries.at(0).noDataCells);
        EXPECT_EQ(fast.summaries.at(0).lowest, plain.summaries.at(0).lowest);
        EXPECT_EQ(fast.summaries.at(0).highest, plain.summaries.at(0).highest);
    }
}

TEST_F(GridPassTest, TemperaturesAcrossAHundredDegreesAreWrittenAlike) {
    // Temperatures on both sides of +-100.00, where the fast pass stops copying lines it made
    // in advance and writes them one by one: every line must still be the reference pass's.
    std::string text = HeaderIn(2001, 1);
    for (int i = 0; i <= 2000; ++i) {
        text += std::to_string(1100 + i / 10) + "." + std::to_string(i % 10) + " ";
    }
    WriteFile(dem_, text);
    for (const double anchor : {100.0, -100.0, 99.995, -101.5}) {
        SCOPED_TRACE("anchor temperature " + std::to_string(anchor));
        RunSettings settings = July(dem_, out_);
        settings.AnchorTemperature = anchor;
        fs::remove(out_);
        ASSERT_EQ(Pass(settings, kReference).status, PassStatus::Written);
        const std::string reference = ReadFile(out_).value_or("");
        const std::string sign = anchor < 0 ? "-" : " ";
        EXPECT_NE(reference.find("\n" + sign + "99."), std::string::npos);
        EXPECT_NE(reference.find("\n" + sign + "101."), std::string::npos);
        for (const unsigned threads : {1U, 2U, 3U}) {
            fs::remove(out_);
            ASSERT_EQ(Pass(settings, threads).status, PassStatus::Written);
            EXPECT_TRUE(SameBytes(ReadFile(out_).value_or(""), reference));
        }
    }
}

TEST_F(GridPassTest, ALowestTemperatureOfZeroKeepsTheSignOfTheFirstZero) {
    // Here 1199.9 m rounds to -0.00 degrees, 1198.9 m to +0.00 and 1100 m to 0.45. Both zeros
    // are written "0"; the summary shows the first of them, as the reference pass keeps it.
    struct Case {
        const char* cells;
        bool negative;
    };
    const Case cases[] = {
        {"1199.9 1100", true},
        {"1199.9 1198.9 1100", true},
        {"1198.9 1199.9 1100", false},
        {"1100 1198.9 1199.9", false},
    };
    RunSettings run = July(dem_, out_);
    run.AnchorTemperature = -0.004;
    run.Month = 12.0F;
    for (const Case& c : cases) {
        const std::string cells = c.cells;
        const auto count =
            static_cast<std::uint64_t>(std::count(cells.begin(), cells.end(), ' ') + 1);
        WriteFile(dem_, HeaderIn(count, 1) + cells + "\r\n");
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(cells + ", threads " + std::to_string(threads));
            fs::remove(out_);
            const PassOutcome outcome = Pass(run, threads);
            ASSERT_EQ(outcome.status, PassStatus::Written);
            const std::string text = ReadFile(out_).value_or("");
            EXPECT_NE(text.find("\n 0 \r\n"), std::string::npos);
            EXPECT_EQ(outcome.summaries.at(0).lowest, 0.0F);
            EXPECT_EQ(std::signbit(outcome.summaries.at(0).lowest), c.negative);
        }
    }
}

TEST_F(GridPassTest, EveryElevationInWholeTenthsIsWrittenAsTheReferenceWritesIt) {
    // The fast pass looks up elevations of whole tenths from 0 to 6553.5 ("1234.5", "1234") in a
    // table of its own instead of taking the model's steps. Every one of them, at each rate it
    // can meet (none yet, lower band, upper band), in both notations, next to the ones just
    // beyond the table, must come out as the reference pass writes it, for settings that move the
    // band limits, the rounding and the range of the temperatures.
    const auto tenthsText = [](int tenths, bool whole) {
        if (whole && tenths % 10 == 0) return std::to_string(tenths / 10);
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    };
    constexpr int kBeyond = 65536 + 20;
    std::string cells;
    std::uint64_t count = 0;
    const auto add = [&](const std::string& cell) {
        cells += cell;
        cells += count % 7 == 0 ? "\r\n" : " ";
        ++count;
    };
    for (int t = 0; t < kBeyond; ++t) {  // outside both bands, before any band cell
        if (t <= 10000 || t > 45000) add(tenthsText(t, t % 20 == 0));
    }
    for (const char* band : {"1200", "2000"}) {
        for (int t = 0; t < kBeyond; ++t) {
            add(band);
            add(tenthsText(t, t % 20 == 0));
        }
    }
    ASSERT_GE(count, TemperatureTable::kWorthForCells) << "a grid this small has no table";
    struct Setting {
        double anchorTemperature;
        float anchorElevation;
        float month;
        const char* noData;
    };
    const Setting settings[] = {
        {15.0, 1200.0F, 7.0F, "-9999"}, {-3.7, 2500.5F, 1.0F, "1234.5"},
        {0.004, 0.0F, 12.0F, "0"},      {99.99, 4500.0F, 5.0F, "6553.5"},
        {1e30, 1000.0F, 3.0F, "-9999"}, {21.5, 1500.0F, 13.0F, "-9999"},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE("anchor " + std::to_string(setting.anchorTemperature) + " at " +
                     std::to_string(setting.anchorElevation) + ", month " +
                     std::to_string(setting.month) + ", no-data " + setting.noData);
        WriteFile(dem_, HeaderIn(count, 1, setting.noData) + cells);
        RunSettings run = July(dem_, out_);
        run.AnchorTemperature = setting.anchorTemperature;
        run.AnchorElevation = setting.anchorElevation;
        run.Month = setting.month;
        fs::remove(out_);
        const PassOutcome plain = Pass(run, kReference);
        ASSERT_EQ(plain.status, PassStatus::Written);
        const std::string reference = ReadFile(out_).value_or("");
        for (const unsigned threads : {1U, 3U}) {
            SCOPED_TRACE(ThreadsName(threads));
            fs::remove(out_);
            const PassOutcome fast = Pass(run, threads);
            ASSERT_EQ(fast.status, PassStatus::Written);
            EXPECT_TRUE(SameBytes(ReadFile(out_).value_or(""), reference));
            // The summary too, down to the sign of a lowest temperature of -0.
            EXPECT_EQ(fast.summaries.at(0).cells, plain.summaries.at(0).cells);
            EXPECT_EQ(fast.summaries.at(0).noDataCells, plain.summaries.at(0).noDataCells);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.summaries.at(0).lowest),
                      std::bit_cast<std::uint32_t>(plain.summaries.at(0).lowest));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.summaries.at(0).highest),
                      std::bit_cast<std::uint32_t>(plain.summaries.at(0).highest));
        }
    }
}

}  // namespace
}  // namespace zorvale
