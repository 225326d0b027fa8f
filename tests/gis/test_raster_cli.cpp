// zorvale-cli with rasters, as a user runs it: the summary names what was read and written, and
// GDAL's complaints arrive as one line of ours, never as GDAL's own output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "child_process.h"
#include "file_bytes.h"
#include "percent_lines.h"
#include "raster_files.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Runs zorvale-cli as a child process. The list is taken by value because the program's path, from
// the build's ZORVALE_CLI, has to go in front of the arguments, and the caller's list must stay as
// it is.
RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

// The arguments most tests start from: 15 degrees at elevation 1200, in month 7. What is in more
// goes after the complete request, so a test can add options without disturbing the name and value
// pairs in front.
std::vector<std::string> July(const std::string& dem, const std::string& out,
                              std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "--dem", dem, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", "7",
        "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// GoogleTest builds a new fixture object for each test, so every test here starts with its own
// folder holding only dem.tif. Tests that check the folder's contents rely on this.
class RasterCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RasterRecipe recipe;
        recipe.columns = 7;
        recipe.rows = 1;
        // The fourth column is one unit above the third, 1501 against 1500, and the sixth is the
        // no-data cell that the summary counts. Changing a value here changes the exact
        // temperatures and the summary text expected in the next test.
        recipe.cells = {900, 1200, 1500, 1501, 4600, -9999, 1000};
        // More than one band, so that the summary has to say which of them was read.
        recipe.bands = 3;
        MakeRaster(folder_.File("dem.tif"), recipe);
    }
    ScratchFolder folder_;
};

// Runs one request into three formats and expects the same seven floats and the same summary each
// time, apart from the name of the output.
TEST_F(RasterCliTest, TheSummarySaysWhichBandWasRead) {
    const std::string dem = folder_.File("dem.tif");
    struct Variant {
        std::string out;
        std::vector<std::string> more;
    };
    for (const Variant& v : {Variant{"t.tif", {}}, Variant{"t.asc", {}},
                             Variant{"t.img", {"--format", "HFA", "--co", "COMPRESSED=YES"}}}) {
        SCOPED_TRACE(v.out);
        // Each variant has its own output name, so a grid read back cannot be one left by the
        // variant before it.
        const RunResult run = Cli(July(dem, folder_.File(v.out), v.more));
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_EQ(run.out, "");
        // The whole error stream is compared, so an extra line from GDAL would fail here. The time
        // differs from run to run and is first replaced by T. The 7 cells include the no-data one,
        // and -14.24 and 16.72 are the temperatures at 4600 and 1000.
        EXPECT_EQ(WithTimesAsT(run.err), "zorvale-cli: wrote " + folder_.File(v.out) +
                                             " from band 1 of 3 of " + dem +
                                             " in T: 7 cells, 1 no-data, temperatures "
                                             "-14.24 to 16.72\n" +
                                             UnratedLine());
        const RasterRead written = ReadRaster(folder_.File(v.out));
        ASSERT_TRUE(written.opened);
        // The comparison is exact: each cell must be the float nearest to a number of two
        // decimals. At the anchor's own 1200 the result is 15. 4600 is 3400 higher and comes to
        // -14.24, and 1000 is 200 lower and comes to 16.72, both 0.0086 a unit. 900 and 1500 do
        // not lie on that line, so one rate cannot reproduce the list.
        EXPECT_EQ(written.cells,
                  (std::vector<float>{15.0F, 15.0F, 10.38F, 12.41F, -14.24F, -9999.0F, 16.72F}));
    }
}

TEST_F(RasterCliTest, GdalsReasonComesAsOneLineOfOurs) {
    RasterRecipe recipe;
    recipe.columns = 400;
    recipe.rows = 400;
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    recipe.options = {"TILED=YES", "COMPRESS=DEFLATE"};
    const std::string dem = folder_.File("cut.tif");
    MakeRaster(dem, recipe);
    // Cuts off the last third of the file. The multiplication comes first because 2 / 3 in whole
    // numbers would be 0 and leave an empty file.
    fs::resize_file(dem, fs::file_size(dem) * 2 / 3);
    WriteFile(folder_.File("t.tif"), "old");
    // Taken after the cut and after the old output is written, so only what the run itself does
    // can make a difference.
    const auto before = folder_.Snapshot();

    const RunResult run = Cli(July(dem, folder_.File("t.tif")));
    EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the program's name and the input's.
    EXPECT_EQ(run.err.rfind("zorvale-cli: " + dem + ": ", 0), 0U) << run.err;
    // The first line break has to be the last character, which makes the message a single finished
    // line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // GDAL's default handler prints its messages with the word ERROR in front. Finding it here
    // would mean that GDAL's own output had reached the user.
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    // Compared inside EXPECT_TRUE, so a failure shows this sentence and not the contents of both
    // snapshots.
    EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
}

// Two mistakes with --co: given for an output that is an ASCII grid by its name, and given without
// the equals sign. Both exit with 2 and point to the help.
TEST_F(RasterCliTest, CreationOptionsNeedARasterOutput) {
    const RunResult run =
        Cli(July(folder_.File("dem.tif"), folder_.File("t.asc"), {"--co", "COMPRESS=LZW"}));
    EXPECT_EQ(run.ShellStatus(), 2);
    EXPECT_EQ(run.err,
              "zorvale-cli: --co applies to a raster output (a .tif name, or --format) (see "
              "zorvale-cli --help)\n");
    const RunResult bad =
        Cli(July(folder_.File("dem.tif"), folder_.File("t.tif"), {"--co", "LZW"}));
    EXPECT_EQ(bad.ShellStatus(), 2);
    EXPECT_EQ(bad.err,
              "zorvale-cli: --co must be NAME=VALUE, found 'LZW' (see zorvale-cli --help)\n");
    // Checked once for both runs: neither t.asc nor t.tif may have been created.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"dem.tif"});
}

// A format that would clip the temperatures to bytes, or that writes no file, and a creation
// option the driver does not take: refused as command-line mistakes before the elevation grid
// is even opened (here it does not exist), with an earlier output left as it was.
TEST_F(RasterCliTest, DriversThatCannotHoldTheTemperaturesAreRefusedBeforeAnythingIsRead) {
    // Never created. If a run opened the input before it checked the format, the message would
    // name this file and the exact comparison below would fail.
    const std::string missing = folder_.File("missing.tif");
    const std::string out = folder_.File("t.out");
    struct Refusal {
        std::vector<std::string> format;
        std::string said;  // after "zorvale-cli: OUT: "
    };
    // The driver's name comes back as the user typed it, so jpeg stays in small letters. The
    // format always stands first in each list, because the trace below takes its name from the
    // second element.
    const std::vector<Refusal> refusals = {
        {{"--format", "PNG"},
         "GDAL's PNG format cannot hold the temperatures: its cells are Byte, UInt16, not "
         "Float32"},
        {{"--format", "jpeg"},
         "GDAL's jpeg format cannot hold the temperatures: its cells are Byte, UInt16, not "
         "Float32"},
        {{"--format", "GIF"},
         "GDAL's GIF format cannot hold the temperatures: its cells are Byte, not Float32"},
        {{"--format", "MEM"},
         "GDAL's MEM format writes no file (In Memory Raster); choose one that does, such as "
         "GTiff"},
        {{"--format", "NoSuchFormat"}, "GDAL has no raster format named 'NoSuchFormat'"},
        {{"--format", "CEOS"}, "GDAL's CEOS format can be read but not written"},
        {{"--format", "GTiff", "--co", "NOSUCH=1"},
         "cannot create the temperature grid: driver GTiff does not support creation option "
         "NOSUCH"},
        // A driver that only copies a finished grid takes its options at the end: they are
        // checked at the start all the same.
        {{"--format", "AAIGrid", "--co", "NOSUCH=1"},
         "cannot create the temperature grid: driver AAIGrid does not support creation option "
         "NOSUCH"},
    };
    WriteFile(out, "old");
    const auto before = folder_.Snapshot();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.format[1]);
        const RunResult run = Cli(July(missing, out, r.format));
        EXPECT_EQ(run.ShellStatus(), 2) << run.Describe();
        EXPECT_EQ(run.out, "");
        // The message names the output, not the input, since the mistake lies in how the output
        // was asked for.
        EXPECT_EQ(run.err, "zorvale-cli: " + out + ": " + r.said + "\n");
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
    // Several months into one GeoTIFF are checked the same way.
    const RunResult stack =
        Cli({"--dem", missing, "--anchor-temperature", "15", "--anchor-elevation", "1200",
             "--month", "all", "--out", folder_.File("t.tif"), "--co", "COMPRESS=NOSUCH"});
    EXPECT_EQ(stack.ShellStatus(), 2) << stack.Describe();
    // Only the start is compared, which leaves the rest of the message after the option's name
    // open.
    EXPECT_EQ(stack.err.rfind("zorvale-cli: " + folder_.File("t.tif") +
                                  ": cannot create the temperature grid: 'NOSUCH' is an "
                                  "unexpected value for COMPRESS",
                              0),
              0U)
        << stack.err;
    EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
}

// A mistake in the request exits 2; a file that cannot be read or written exits 1.
TEST_F(RasterCliTest, ExitStatusesOfMistakesAndFailures) {
    const std::string dem = folder_.File("dem.tif");
    // It exists and can be read, but it is plain text under a raster's name, so the failure comes
    // from the contents.
    WriteFile(folder_.File("words.tif"), "no raster here");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    // These are only strings, so the list may be built before dem.asc and the two folders exist.
    // They have to be there when the first run starts.
    const std::vector<Case> cases = {
        {"an unknown driver", July(dem, folder_.File("t.x"), {"--format", "Nope"}), 2},
        {"a bad creation option", July(dem, folder_.File("t.tif"), {"--co", "NOSUCH=1"}), 2},
        {"a byte-only driver", July(dem, folder_.File("t.png"), {"--format", "PNG"}), 2},
        {"the output is the elevation grid", July(dem, dem), 2},
        {"two months into one file",
         {"--dem", folder_.File("dem.asc"), "--anchor-temperature", "15", "--anchor-elevation",
          "1200", "--month", "1,2", "--out", folder_.File("{month}/../t.asc")},
         2},
        {"an elevation grid that is no raster",
         July(folder_.File("words.tif"), folder_.File("t.tif")), 1},
        {"an output folder that does not exist", July(dem, folder_.File("no/t.tif")), 1},
    };
    // A valid grid of one cell, so that the case with two months can fail only because of its
    // output name.
    WriteFile(folder_.File("dem.asc"),
              "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\n"
              "cellsize 1\n1200\n");
    // With the month filled in, the output name of the case with two months becomes 01/../t.asc
    // and 02/../t.asc. Both lead to the same t.asc, and a system that resolves such a path step by
    // step needs the folders to exist.
    fs::create_directory(folder_ / "01");
    fs::create_directory(folder_ / "02");
    const auto before = folder_.Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Cli(c.args);
        EXPECT_EQ(run.ShellStatus(), c.status) << run.Describe();
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
}

// Progress lines from a GeoTIFF into a GeoTIFF, for one month and for a band per month.
TEST_F(RasterCliTest, ProgressLinesCountUpToAHundredAndTheGridIsTheSame) {
    RasterRecipe recipe;
    // Reported about every million cells.
    recipe.columns = 1000;
    // 1000 by 2500 is 2.5 million cells, so a run passes the first and the second million before
    // it ends. A much smaller grid would not give the two lines expected below.
    recipe.rows = 2500;
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    const std::string dem = folder_.File("large.tif");
    MakeRaster(dem, recipe);
    const std::string out = folder_.File("t.tif");
    for (const std::string months : {"7", "1,4,7"}) {
        SCOPED_TRACE(months);
        // The first run is quiet and gives the reference grid. July always puts a value after
        // --month, so the element after the one found exists and can be replaced.
        std::vector<std::string> args = July(dem, out, {"--quiet"});
        *(std::find(args.begin(), args.end(), "--month") + 1) = months;
        ASSERT_EQ(Cli(args).ShellStatus(), 0);
        // GDAL compresses tiles on several threads and may store them in another order: the
        // cells are compared, not the bytes.
        const std::vector<std::vector<float>> expected = ReadRaster(out).bandCells;
        // Without this the second run could write nothing and still pass on the first run's file.
        fs::remove(out);

        // --quiet is still in the list, so the progress lines are all that may appear on the error
        // stream. That is why rest has to be empty.
        args.push_back("--progress=lines");
        const RunResult run = Cli(args);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        std::string rest;
        // Splits the error stream: the percentages are returned, and text that is no progress line
        // ends up in rest.
        const std::vector<int> percents = PercentLines(run.err, rest);
        EXPECT_GE(percents.size(), 2U) << run.err;
        EXPECT_TRUE(ClimbToAHundred(percents)) << run.err;
        EXPECT_EQ(rest, "");
        // Compares every band, so with months 1,4,7 a mix-up between the bands would show as well.
        EXPECT_TRUE(ReadRaster(out).bandCells == expected);
    }
}

// GDAL's notes on a replaced GeoTIFF (NAME.aux.xml, as QGIS leaves them) would give the new
// grid the old one's statistics and band names: they go with the old grid, and stay with it
// when the run fails.
TEST_F(RasterCliTest, AReplacedGeoTiffTakesGdalsNotesOnTheOldOneWithIt) {
    const std::string notes =
        "<PAMDataset><PAMRasterBand band=\"1\"><Description>January</Description>"
        "<Metadata><MDI key=\"STATISTICS_MAXIMUM\">99</MDI></Metadata></PAMRasterBand>"
        "</PAMDataset>\n";
    const std::string out = folder_.File("t.tif");
    const std::string bad = folder_.File("bad.tif");
    RasterRecipe nan;
    nan.columns = 2;
    // The second cell cannot be used, so a run on this grid fails with status 1. That gives the
    // failing half of each round.
    nan.cells = {1200, std::nan("")};
    MakeRaster(bad, nan);
    for (const std::string months : {"10", "1,10"}) {
        SCOPED_TRACE(months);
        // Written again in each round, because the successful run at the end of the round before
        // has replaced the grid and removed the notes.
        WriteFile(out, "old");
        WriteFile(out + ".aux.xml", notes);
        std::vector<std::string> args = July(bad, out, {"--quiet"});
        *(std::find(args.begin(), args.end(), "--month") + 1) = months;
        const RunResult failed = Cli(args);
        ASSERT_EQ(failed.ShellStatus(), 1) << failed.Describe();
        // After a failure both files must be as they were: the old grid without its notes, or the
        // notes beside another grid, would no longer belong together.
        EXPECT_EQ(ReadFile(out), "old");
        EXPECT_EQ(ReadFile(out + ".aux.xml"), notes);

        *(std::find(args.begin(), args.end(), "--dem") + 1) = folder_.File("dem.tif");
        // The same request with nothing changed but the elevation grid, so the output's old notes
        // are met by a run that succeeds.
        const RunResult run = Cli(args);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_FALSE(fs::exists(out + ".aux.xml"));
        const RasterRead written = ReadRaster(out);
        ASSERT_TRUE(written.opened);
        // The old notes call band 1 January. For month 10 alone an empty name shows that they no
        // longer apply. For months 1,10 the first band is January's own, so here the name comes
        // from the new grid.
        EXPECT_EQ(written.descriptions.front(), months == "10" ? "" : "January");
    }
}

}  // namespace

// This test stands outside the unnamed namespace but can still use the fixture and helpers in it,
// as they belong to the same translation unit. Each case puts one kind of output into a folder
// that does not exist, and the message must name that output, say what it is, and name the folder.
TEST_F(RasterCliTest, AnOutputInAFolderThatDoesNotExistIsNamedWithTheFolder) {
    const std::string dem = folder_.File("dem.tif");
    const std::string stations = folder_.File("stations.csv");
    WriteFile(stations,
              "name,x,y,elevation,jul\nLow,500015,4600005,900,18\nHigh,500195,4600005,1500,12\n");
    const std::string sites = folder_.File("sites.csv");
    WriteFile(sites, "id,x,y\nfirst,500015,4600005\n");
    const std::string missing = folder_.File("none");
    const std::string in = missing + "/";
    // A request that takes its temperatures from two stations in place of an anchor. Its own
    // output goes into a folder that exists, so only the file added by a case can be refused.
    const std::vector<std::string> network = {"--dem",   dem, "--stations", stations,
                                              "--month", "7", "--out",      folder_.File("t.asc")};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string refused;  // the output refused
    };
    // Works on a copy, so that one case's options do not reach the next.
    auto withNetwork = [&](std::vector<std::string> more) {
        std::vector<std::string> args = network;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The grid is tried both as ASCII and as GeoTIFF. For the picture and the cross-validation
    // table, t.asc itself could be written, and the comparison of snapshots shows that it is not
    // left behind when the other file is refused.
    const Case cases[] = {
        {"the temperature grid", July(dem, in + "t.asc"), in + "t.asc"},
        {"the temperature grid", July(dem, in + "t.tif"), in + "t.tif"},
        {"the picture", July(dem, folder_.File("t.asc"), {"--picture", in + "map.png"}),
         in + "map.png"},
        {"the cross-validation table", withNetwork({"--cross-validate", in + "cv.csv"}),
         in + "cv.csv"},
        {"the table of the sites' temperatures", July(dem, in + "s.csv", {"--points", sites}),
         in + "s.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const auto before = folder_.Snapshot();
        const RunResult run = Cli(c.args);
        EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
        // The folder is expected without the slash at its end, which is why missing and in are
        // kept apart.
        EXPECT_EQ(run.err, "zorvale-cli: " + c.refused + ": cannot create " + c.what +
                               ": the folder " + missing + " does not exist\n");
        EXPECT_EQ(folder_.Snapshot(), before);
    }
}
