// Several months into one GeoTIFF, as a user runs zorvale-cli: a band per month, named for it,
// each band the very grid a run of that month alone writes, and nothing written on a failure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "child_process.h"
#include "file_bytes.h"
#include "raster_files.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Indexed by month - 1. The tests expect these exact names both as band descriptions and in the
// summary lines.
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// The anchors are fixed, so a stack and a one-month run of the same grid differ only in their
// months, their output and what `more` adds.
RunResult Cli(const std::string& dem, const std::string& months, const std::string& out,
              std::vector<std::string> more = {}) {
    std::vector<std::string> args = {ZORVALE_CLI, "--dem",
                                     dem,         "--anchor-temperature",
                                     "15",        "--anchor-elevation",
                                     "1200",      "--month",
                                     months,      "--out",
                                     out};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args);
}

// The same floats, bit for bit (a NaN no-data included).
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& wanted) {
    // Must be fatal: the compare below takes its length from `got` and would read past a shorter
    // `wanted`.
    ASSERT_EQ(got.size(), wanted.size());
    EXPECT_EQ(std::memcmp(got.data(), wanted.data(), got.size() * sizeof(float)), 0);
}

// What follows "wrote OUT" in a summary line, the time made "T".
std::string Figures(const std::string& line) {
    // A line without " in T: " makes substr throw, which fails the test. All that follows is kept,
    // the line end included, so the results can be joined into a summary of several lines.
    const std::string figures = WithTimesAsT(line);
    return figures.substr(figures.find(" in T: "));
}

class MonthStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tall enough for many bands of rows and blocks of an ESRI ASCII grid, with no-data
        // cells throughout, so that every month's carried rate crosses them.
        recipe_.columns = 613;
        recipe_.rows = 1100;
        recipe_.noData = -32768;
        recipe_.cells = Terrain(recipe_.columns, recipe_.rows, recipe_.noData);
        recipe_.system = "EPSG:32633";
        recipe_.type = GDT_Int16;
        // Int16 cannot hold the quarters that Terrain makes. Rounding down before either file is
        // written keeps the GeoTIFF and the ESRI ASCII grid equal cell for cell; -9999 and -32768
        // are whole and stay as they are.
        for (double& cell : recipe_.cells) cell = std::floor(cell);
        recipe_.options = {"TILED=YES", "COMPRESS=DEFLATE"};
        MakeRaster(folder_.File("dem.tif"), recipe_);
        MakeAsciiGrid(folder_.File("dem.asc"), recipe_);
        // The ESRI ASCII grid's coordinate system beside it, as GDAL's tools leave one.
        WriteFile(folder_.File("dem.prj"), ReadRaster(folder_.File("dem.tif")).systemWkt);
    }

    // Runs `months` into stack.tif and checks each band against the one-month GeoTIFF.
    void ExpectBandsOfOneMonthRuns(const std::string& dem, const std::string& months,
                                   const std::vector<int>& expected) {
        // Each call writes the same stack.tif again, so a test can call this in a loop. `expected`
        // holds the months in band order, with ranges already spelled out.
        const std::string stack = folder_.File("stack.tif");
        const RunResult run = Cli(dem, months, stack);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const RasterRead written = ReadRaster(stack);
        ASSERT_TRUE(written.opened);
        // Fatal, because the loop indexes the descriptions and band cells by the expected months.
        ASSERT_EQ(written.bands, static_cast<int>(expected.size()));
        std::string summary;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int month = expected[i];
            SCOPED_TRACE(kMonthNames[month - 1]);
            const std::string one = folder_.File("one_" + std::to_string(month) + ".tif");
            const RunResult alone = Cli(dem, std::to_string(month), one);
            ASSERT_EQ(alone.ShellStatus(), 0) << alone.Describe();
            const RasterRead reference = ReadRaster(one);
            EXPECT_EQ(written.descriptions[i], kMonthNames[month - 1]);
            ExpectSameBits(written.bandCells[i], reference.cells);
            // Builds the line the stack run should print for this band, with the figures of the
            // one-month run. For "12,2-3" the second line names February and band 2.
            summary += std::string("zorvale-cli: ") + kMonthNames[month - 1] + ": wrote " + stack +
                       " band " + std::to_string(i + 1) + Figures(alone.err);
            // These belong to the dataset, or are read from band 1 alone, so one comparison is
            // enough.
            if (i == 0) {
                EXPECT_EQ(written.type, GDT_Float32);
                EXPECT_EQ(written.noData, reference.noData);
                EXPECT_EQ(written.geoTransform, reference.geoTransform);
                EXPECT_FALSE(written.systemWkt.empty());
                EXPECT_TRUE(SameSystem(written.systemWkt, reference.systemWkt));
                EXPECT_EQ(written.compression, reference.compression);
                EXPECT_EQ(written.predictor, reference.predictor);
                // The bands' tiles fill side by side, so a stack's are short.
                EXPECT_EQ(written.blockWidth, reference.blockWidth);
                EXPECT_EQ(reference.blockHeight, 256);
                EXPECT_EQ(written.blockHeight, 64);
            }
            // A later call for the same month then starts without an old file.
            fs::remove(one);
        }
        // Compares the whole error output, so an extra, missing or misplaced line fails too.
        EXPECT_EQ(WithTimesAsT(run.err), summary);
    }

    // Kept after SetUp because tests read its size or alter a copy of it.
    RasterRecipe recipe_;
    ScratchFolder folder_;
};

// "12,2-3" shows that bands follow the order asked and are not sorted, and that a range expands in
// its place: 12, 2, 3.
TEST_F(MonthStackTest, ABandPerMonthInTheOrderAskedEachAsItsOwnRunWritesIt) {
    for (const std::string name : {"dem.tif", "dem.asc"}) {
        for (const auto& [months, expected] :
             {std::pair<std::string, std::vector<int>>{"1,4,7", {1, 4, 7}},
              std::pair<std::string, std::vector<int>>{"12,2-3", {12, 2, 3}}}) {
            SCOPED_TRACE(name + " --month " + months);
            ExpectBandsOfOneMonthRuns(folder_.File(name), months, expected);
        }
    }
}

TEST_F(MonthStackTest, AnAsciiGridOnStandardInputGivesTheSameStack) {
    ASSERT_EQ(Cli(folder_.File("dem.asc"), "1,4,7", folder_.File("stack.tif")).ShellStatus(), 0);
    // The shell is there for the `<` redirection. The command repeats the anchors that Cli passes,
    // and the two must stay equal or the bands compared below will differ.
    const RunResult piped = RunProgram(
        {"/bin/sh", "-c",
         std::string(ZORVALE_CLI) +
             " --dem - --anchor-temperature 15 --anchor-elevation 1200 --month 1,4,7 --out '" +
             folder_.File("piped.tif") + "' < '" + folder_.File("dem.asc") + "'"});
    ASSERT_EQ(piped.ShellStatus(), 0) << piped.Describe();
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. It
    // stops before the time, which varies from run to run.
    EXPECT_EQ(piped.err.rfind(
                  "zorvale-cli: January: wrote " + folder_.File("piped.tif") + " band 1 in ", 0),
              0U)
        << piped.err;
    const RasterRead fromFile = ReadRaster(folder_.File("stack.tif"));
    const RasterRead fromPipe = ReadRaster(folder_.File("piped.tif"));
    ASSERT_EQ(fromPipe.bands, 3);
    for (int band = 0; band < 3; ++band) {
        ExpectSameBits(fromPipe.bandCells[band], fromFile.bandCells[band]);
    }
}

TEST_F(MonthStackTest, AllMonthsGiveTwelveBands) {
    std::vector<int> all;
    for (int month = 1; month <= 12; ++month) all.push_back(month);
    ExpectBandsOfOneMonthRuns(folder_.File("dem.tif"), "all", all);
}

TEST_F(MonthStackTest, TheUsersTileHeightOrStripsReplaceTheStacksShortTiles) {
    const std::string one = folder_.File("one.tif");
    ASSERT_EQ(Cli(folder_.File("dem.tif"), "1", one).ShellStatus(), 0);
    // Binding to a member of the temporary keeps the whole RasterRead alive as long as the
    // reference.
    const std::vector<float>& january = ReadRaster(one).cells;
    struct Case {
        std::vector<std::string> options;
        int blockWidth;
        int blockHeight;
    };
    // Without TILED a GeoTIFF is written in strips, which GDAL sizes itself.
    const int stripRows = [&] {
        const std::string striped = folder_.File("striped.tif");
        // EXPECT, since the lambda returns a value. The strip height is measured on a one-month
        // run, so the test does not depend on the size GDAL picks.
        EXPECT_EQ(Cli(folder_.File("dem.tif"), "1", striped, {"--co", "TILED=NO"}).ShellStatus(),
                  0);
        return ReadRaster(striped).blockHeight;
    }();
    // A height given alone leaves the width at 256. A strip spans the full row, so its block width
    // is the number of columns.
    for (const Case& c : {Case{{}, 256, 64}, Case{{"--co", "BLOCKYSIZE=128"}, 256, 128},
                          Case{{"--co", "BLOCKXSIZE=128", "--co", "BLOCKYSIZE=256"}, 128, 256},
                          Case{{"--co", "TILED=NO"}, recipe_.columns, stripRows}}) {
        SCOPED_TRACE(c.options.empty() ? std::string("defaults") : c.options.back());
        const std::string stack = folder_.File("stack.tif");
        const RunResult run = Cli(folder_.File("dem.tif"), "1,7", stack, c.options);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const RasterRead written = ReadRaster(stack);
        ASSERT_EQ(written.bands, 2);
        EXPECT_EQ(written.blockWidth, c.blockWidth);
        EXPECT_EQ(written.blockHeight, c.blockHeight);
        ExpectSameBits(written.bandCells[0], january);
    }
}

TEST_F(MonthStackTest, AFailureLateInTheGridLeavesTheOldStackAndNothingElse) {
    // A word in the last row of an ESRI ASCII grid, a NaN in the last row of a GeoTIFF whose
    // no-data value is not NaN.
    std::string text = ReadFile(folder_ / "dem.asc").value();
    // Inserts the letter before the last cell, the text after the last blank: "250 312" becomes
    // "250 x312". All the rows before it stay readable, so the failure comes late.
    text.replace(text.rfind(' ') + 1, 0, "x");
    WriteFile(folder_.File("bad.asc"), text);
    RasterRecipe nan = recipe_;
    // Int16 has no NaN, so this copy must be a float raster.
    nan.type = GDT_Float32;
    // Five cells from the end is still in the last row: index 608 of its 613 columns.
    nan.cells[nan.cells.size() - 5] = std::nan("");
    MakeRaster(folder_.File("bad.tif"), nan);
    fs::remove(folder_ / "dem.asc");
    fs::remove(folder_ / "dem.tif");

    for (const std::string name : {"bad.asc", "bad.tif"}) {
        SCOPED_TRACE(name);
        const std::string dem = folder_.File(name);
        WriteFile(folder_.File("stack.tif"), "the stack of yesterday");
        // Taken after the old stack is written and before both runs, so the comparison at the end
        // covers the stack run and the one-month run alike.
        const auto before = folder_.Snapshot();
        const RunResult run = Cli(dem, "1,4,7", folder_.File("stack.tif"));
        EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
        // The message of a one-month run, which names the cell.
        const RunResult alone = Cli(dem, "4", folder_.File("stack.tif"));
        EXPECT_EQ(run.err, alone.err);
        EXPECT_EQ(run.err.rfind("zorvale-cli: " + dem + ": ", 0), 0U) << run.err;
        // The first line end must be the last character, so the message is exactly one line. An
        // empty message would pass here, as both sides wrap to the same value, but the prefix
        // check before it fails.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
}

}  // namespace
