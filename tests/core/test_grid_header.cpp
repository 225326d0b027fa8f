// The header of an elevation grid: which lines are header lines, which entries it must have,
// and that every grid GDAL or this program writes still reads as it always did.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "child_process.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace zorvale {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// The entries every header needs, CR LF ended, and how the pass writes them.
const std::string kCornerAndCellsize = "xllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n";
// Entries the pass knows are written again with a space before the CR LF, so this text differs
// from the input by that space on each line.
const std::string kCornerAndCellsizeOut = "xllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\n";
const std::string kCells = "1501 4600\r\n";
// Both values fall 0.86 degrees per 100 m above the station: 1501 is 301 m higher, 15 - 2.5886 =
// 12.4114, written 12.41; 4600 is 3400 m higher, 15 - 29.24 = -14.24. The row's two cells come out
// on a line each, with a space where a minus sign would stand.
const std::string kCellsOut = " 12.41 \r\n-14.24 \r\n";  // July, a station at 1200 with 15

// GoogleTest builds a new fixture for each test, so each one starts with its own ScratchFolder and
// no grid left by another.
class GridHeaderTest : public ::testing::Test {
  protected:
    RunSettings July(const std::string& in, const std::string& out) const {
        RunSettings settings;
        settings.InputPath = in;
        settings.OutputPath = out;
        settings.AnchorTemperature = 15.0;
        settings.AnchorElevation = 1200.0F;
        settings.Month = 7.0F;
        return settings;
    }

    // The pass over `text`: its outcome, with the output's bytes when it was written.
    PassOutcome Pass(std::string_view text, std::string* written = nullptr) {
        WriteFile(dem_, text);
        // Without this an output left by an earlier call would be read back as this one's; with
        // it, a pass that writes nothing gives the text '<no output file>'.
        fs::remove(out_);
        const PassOutcome outcome = GridPass(July(dem_, out_));
        if (written != nullptr) *written = ReadFile(out_).value_or("<no output file>");
        return outcome;
    }

    // Must stay declared before the two paths: members are initialised in the order of
    // declaration, and both call folder_.File.
    ScratchFolder folder_;
    const std::string dem_ = folder_.File("dem.asc");
    const std::string out_ = folder_.File("out.asc");
};

// The message leaves out the path because the scratch folder decides it; the test puts dem_ in
// front.
struct BrokenHeader {
    const char* name;
    std::string text;     // the whole elevation grid
    std::string message;  // what follows the file's path
};

// Damaged copies of a good grid, as bit flips, cuts and stray bytes leave them: each was once
// taken, its broken lines copied into a temperature grid that GIS programs then refused or
// placed at a made-up origin.
TEST_F(GridHeaderTest, BrokenHeadersAreRefusedNamingTheLine) {
    const std::string ncolsNrows = "ncols 2\r\nnrows 1\r\n";
    const std::vector<BrokenHeader> cases = {
        {"ycorner in place of yllcorner",
         ncolsNrows + "xllcorner 0\r\nycorner 0\r\ncellsize 1\r\n" + kCells,
         ": the header has no yllcorner or yllcenter line"},
        {"a keyword alone",
         ncolsNrows + kCornerAndCellsize + "v\r\nNODATA_value -9999\r\n" + kCells,
         ": line 6: 'v' is not a header line: a keyword and one number are expected"},
        {"a cut keyword with no value", ncolsNrows + kCornerAndCellsize + "NODA\r\n" + kCells,
         ": line 6: 'NODA' is not a header line: a keyword and one number are expected"},
        {"a value that is not a number",
         ncolsNrows + "lcorner -45.1,,25\r\nyllcorner 0\r\ncellsize 1\r\n" + kCells,
         ": line 3: 'lcorner -45.1,,25' is not a header line: a keyword and one number are "
         "expected"},
        {"a NUL inside the keyword",
         ncolsNrows + "xllcorner 0\r\n" + std::string("yllcorner\0 0\r\n", 14) + "cellsize 1\r\n" +
             kCells,
         ": line 4: 'yllcorner\\x00 0' is not a header line: a keyword and one number are "
         "expected"},
        {"two numbers after another keyword",
         ncolsNrows + kCornerAndCellsize + "dx 1 2\r\n" + kCells,
         ": line 6: 'dx 1 2' is not a header line: a keyword and one number are expected"},
        {"a keyword that does not begin with a letter",
         ncolsNrows + kCornerAndCellsize + "_band 1\r\n" + kCells,
         ": line 6: '_band 1' is not a header line: a keyword and one number are expected"},
        {"a stray byte in the keyword", ncolsNrows + "xll#corner 0\r\n" + kCells,
         ": line 3: 'xll#corner 0' is not a header line: a keyword and one number are expected"},
        {"a comment line", "# from the survey\r\n" + ncolsNrows + kCornerAndCellsize + kCells,
         ": line 1: '# from the survey' is not a header line: a keyword and one number are "
         "expected"},
        {"no corner at all", ncolsNrows + kCells,
         ": the header has no xllcorner or xllcenter line"},
        {"no cellsize", ncolsNrows + "xllcorner 0\r\nyllcorner 0\r\n" + kCells,
         ": the header has no cellsize line"},
        {"dx without dy", ncolsNrows + "xllcorner 0\r\nyllcorner 0\r\ndx 1\r\n" + kCells,
         ": the header has no dy line"},
        {"dy without dx", ncolsNrows + "xllcorner 0\r\nyllcorner 0\r\ndy 1\r\n" + kCells,
         ": the header has no dx line"},
        {"a header cut short", ncolsNrows + "xllcorner 0\r\nyllcorner 0\r\ncellsi",
         ": line 5: 'cellsi' is not a header line: a keyword and one number are expected"},
    };
    for (const BrokenHeader& c : cases) {
        SCOPED_TRACE(c.name);
        // An output that already exists must survive a refused pass unchanged. Pass() would delete
        // it first, so this test calls GridPass itself.
        WriteFile(out_, "an earlier temperature grid\r\n");
        WriteFile(dem_, c.text);
        const PassOutcome outcome = GridPass(July(dem_, out_));
        EXPECT_EQ(outcome.status, PassStatus::InputError);
        EXPECT_EQ(outcome.message, dem_ + c.message);
        EXPECT_EQ(ReadFile(out_), "an earlier temperature grid\r\n");
        // A third name here would be a partial or temporary file left behind by the refused pass.
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "out.asc"}));
    }
}

struct GoodHeader {
    const char* name;
    std::string in;   // the header
    std::string out;  // the header written
};

TEST_F(GridHeaderTest, EveryKindOfHeaderLineThatIsOneIsRead) {
    // Three rules meet in the expected headers. Known entries are written anew, with single spaces
    // and without needless zeros, so 100.000000000000 becomes 100. Other lines, dx and dy among
    // them, keep their text and spacing and change only their line end to CR LF. A header without
    // a NODATA_value line gains one with -9999 at its end.
    const std::vector<GoodHeader> cases = {
        // GDAL's layout for cells that are not square: dx and dy copied as they stand.
        {"dx and dy in place of cellsize",
         "ncols        2\nnrows        1\nxllcorner    100.000000000000\n"
         "yllcorner    200.000000000000\ndx           20.000000000000\n"
         "dy           30.000000000000\nNODATA_value  -9999\n",
         "ncols 2 \r\nnrows 1 \r\nxllcorner 100 \r\nyllcorner 200 \r\n"
         "dx           20.000000000000\r\ndy           30.000000000000\r\nNODATA_value -9999 \r\n"},
        {"centres and keywords a program added, with digits",
         "ncols 2\r\nnrows 1\r\nxllcenter .5\r\nyllcenter -.5\r\ncellsize 1\r\nband_2 7\r\n"
         "ZMAX 4.6E3\r\n",
         "ncols 2 \r\nnrows 1 \r\nxllcenter .5 \r\nyllcenter -.5 \r\ncellsize 1 \r\nband_2 7\r\n"
         "ZMAX 4.6E3\r\nNODATA_value -9999 \r\n"},
        {"cellsize and dx and dy", "ncols 2\nnrows 1\n" + kCornerAndCellsize + "dx 1\ndy 1\n",
         "ncols 2 \r\nnrows 1 \r\n" + kCornerAndCellsizeOut +
             "dx 1\r\ndy 1\r\nNODATA_value -9999 \r\n"},
        // A first field that reads as a number starts the cells, whatever follows it.
        {"blank lines before the cells", "ncols 2\nnrows 1\n" + kCornerAndCellsize + "\n \n\t\n",
         "ncols 2 \r\nnrows 1 \r\n" + kCornerAndCellsizeOut + "NODATA_value -9999 \r\n"},
    };
    for (const GoodHeader& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written;
        const PassOutcome outcome = Pass(c.in + kCells, &written);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        // The whole file is compared, so a blank line copied from the input or an entry out of
        // order fails as surely as a wrong number.
        EXPECT_EQ(written, c.out + kCellsOut);
    }
}

// The first pass's output becomes the second pass's input. Only the headers are compared, since
// the second pass takes the temperatures for elevations and so gives other cells.
TEST_F(GridHeaderTest, ATemperatureGridReadsAsAnElevationGridWithTheSameHeader) {
    std::string first;
    ASSERT_EQ(Pass("ncols 2\r\nnrows 1\r\nxllcorner -120.5\r\nyllcenter 35.25\r\n"
                   "cellsize .000833333333\r\nNODATA_value -32768\r\n" +
                       kCells,
                   &first)
                  .status,
              PassStatus::Written);
    std::string second;
    const PassOutcome outcome = Pass(first, &second);
    EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    // 22 is the length of the NODATA_value line searched for, its CR LF included, so the header is
    // cut just after its last line.
    const std::string header = first.substr(0, first.find("NODATA_value -32768 \r\n") + 22);
    EXPECT_EQ(second.substr(0, header.size()), header);
}

// --- Grids written by GDAL --------------------------------------------------------------------

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // A string_view must not be made from a null pointer, so an unset PATH is answered before the
    // view is built.
    if (path == nullptr) return false;
    std::string_view folders(path);
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        // With no colon left, colon is npos and substr takes all that remains, which is how the
        // last folder gets its turn.
        const fs::path folder(std::string(folders.substr(0, colon)));
        if (!folder.empty() && fs::exists(folder / program)) return true;
        // The last folder has to end the loop here: npos + 1 wraps to 0, so remove_prefix would
        // take nothing away and the same folder would be tried for ever.
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return false;
}

// The header differs from grid to grid, but the cells do not: each of GDAL's copies must give the
// cells the pass gives for the source itself.
struct GdalGrid {
    const char* name;
    std::vector<std::string> options;  // for gdal_translate -of AAIGrid
    std::string header;                // the header the pass writes for GDAL's grid
};

TEST_F(GridHeaderTest, GridsThatGdalWritesAreRead) {
    if (!OnPath("gdal_translate")) GTEST_SKIP() << "gdal_translate is not installed";
    const std::string source = folder_.File("source.asc");
    WriteFile(source,
              "ncols 4\r\nnrows 2\r\nxllcorner 100.5\r\nyllcorner 200.25\r\ncellsize 30\r\n"
              "NODATA_value -9999\r\n1200 1600 900 -9999\r\n2000 1400.5 4600 1000\r\n");
    std::string expectedCells;
    {
        const PassOutcome outcome = GridPass(July(source, out_));
        // The loop below compares with what is read here, so a failure ends the test at once.
        ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        const std::string written = ReadFile(out_).value_or("");
        std::size_t cells = 0;
        // The header written for this source has six lines, ncols to NODATA_value; each turn moves
        // past one line end, leaving the offset of the first cell.
        for (int line = 0; line < 6; ++line) cells = written.find('\n', cells) + 1;
        expectedCells = written.substr(cells);
    }
    const std::string squareHeader =
        "ncols 4 \r\nnrows 2 \r\nxllcorner 100.5 \r\nyllcorner 200.25 \r\ncellsize 30 \r\n";
    // The corners given to -a_ullr make the cells oblong: 80 across 4 columns is 20, and 60 down 2
    // rows is 30, so the header carries dx and dy in place of cellsize. With '-a_nodata none' the
    // header must still end in -9999, and the cells must still match those of the source, which
    // declares that value.
    const std::vector<GdalGrid> grids = {
        {"square cells", {}, squareHeader + "NODATA_value -9999 \r\n"},
        {"cells that are not square",
         {"-a_ullr", "100", "260", "180", "200"},
         "ncols 4 \r\nnrows 2 \r\nxllcorner 100 \r\nyllcorner 200 \r\n"
         "dx           20.000000000000\r\ndy           30.000000000000\r\n"
         "NODATA_value -9999 \r\n"},
        {"three decimals",
         {"-ot", "Float64", "-co", "DECIMAL_PRECISION=3"},
         squareHeader + "NODATA_value -9999 \r\n"},
        {"no no-data value", {"-a_nodata", "none"}, squareHeader + "NODATA_value -9999 \r\n"},
    };
    for (const GdalGrid& grid : grids) {
        SCOPED_TRACE(grid.name);
        std::vector<std::string> argv = {"gdal_translate", "-q", "-of", "AAIGrid"};
        argv.insert(argv.end(), grid.options.begin(), grid.options.end());
        // The source and the target come last, after the options, as gdal_translate expects them.
        argv.insert(argv.end(), {source, dem_});
        // Both files are deleted on each turn, so neither a grid from the previous options nor its
        // temperatures can stand in for one that was not written.
        fs::remove(dem_);
        const RunResult gdal = RunProgram(argv);
        ASSERT_EQ(gdal.exitCode, 0) << gdal.Describe();
        fs::remove(out_);
        const PassOutcome outcome = GridPass(July(dem_, out_));
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        EXPECT_EQ(ReadFile(out_), grid.header + expectedCells);
    }
}

}  // namespace
}  // namespace zorvale
