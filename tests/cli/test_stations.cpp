// zorvale-cli with a network of stations (--stations): the grid held to the slow reference on
// every model and thread count, one station giving today's grid byte for byte, geographic grids
// measured along great circles, fitted lapse rates and their table, the cross-validation table,
// and every mistake in a stations file, as a user meets them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/model/lapse_table_file.h"
#include "cli_runs.h"
#include "file_bytes.h"
#include "network_reference.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Written to the output path before runs that must fail, so that a test can tell a file left alone
// from one removed, emptied or rewritten.
const std::string kOldOutput = "an earlier temperature grid\r\n";

// A DEM of `ncols` x `nrows` cells of 100 m with its south-west corner at (500000, 4000000):
// a ridge across low ground, so that cells lie in both bands, in none and above the highest,
// with a no-data cell now and then.
ReferenceGrid Dem(std::uint64_t ncols, std::uint64_t nrows) {
    // ReferenceGrid is given no row count here: AsciiText divides the number of elevations by
    // ncols to get it, so every row must be pushed whole. The first value pushed is the north-west
    // cell, as an ESRI ASCII grid lists its rows from the north.
    ReferenceGrid grid;
    grid.ncols = ncols;
    grid.xllcorner = 500000;
    grid.yllcorner = 4000000;
    grid.cellsize = 100;
    for (std::uint64_t r = 0; r < nrows; ++r) {
        for (std::uint64_t c = 0; c < ncols; ++c) {
            // The ridge scales with the width of the grid. With 60 columns its crest is at column
            // 36 and it falls to 1/e of its height 7.2 columns away; at column 0 the exponent is
            // -25, so the first cell of the grid is the plain 300 m. The crest reaches 5100 to
            // 5184 m, depending on the row.
            const double ridge =
                4800.0 *
                std::exp(-std::pow((static_cast<double>(c) - 0.6 * static_cast<double>(ncols)) /
                                       (0.12 * static_cast<double>(ncols)),
                                   2.0));
            // Rounded to one decimal because AsciiText prints one decimal: the program then reads
            // from the text the very elevation that the reference is given. An unrounded 312.3456
            // would reach the program as 312.3 and the two would compute from different cells.
            double e =
                std::round((300.0 + ridge + 7.0 * static_cast<double>(r % 13)) * 10.0) / 10.0;
            // Row-major index, so the gaps drift across the columns: in a grid 60 wide the first
            // are cell 5 (row 0, column 5) and cell 102 (row 1, column 42). It comes after the
            // rounding, so the no-data code stays exactly -9999.
            if ((r * ncols + c) % 97 == 5) e = -9999;
            grid.elevations.push_back(e);
        }
    }
    return grid;
}

// The corner and the cell size are fixed text here and not taken from `grid`. A test that moves
// the grid or changes its cell size has to replace that part of the text itself, as the geographic
// one does, or the program and the reference would work on different places.
std::string AsciiText(const ReferenceGrid& grid) {
    const std::uint64_t nrows = grid.elevations.size() / grid.ncols;
    std::string text = "ncols " + std::to_string(grid.ncols) + "\nnrows " + std::to_string(nrows) +
                       "\nxllcorner 500000\nyllcorner 4000000\ncellsize 100\nNODATA_value -9999\n";
    for (std::size_t i = 0; i < grid.elevations.size(); ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "%.1f", grid.elevations[i]);
        text += field;
        // The last cell of a row is followed by a newline and the others by a space: with 60
        // columns, i = 59 gives 60 % 60 == 0 and ends the row.
        text += (i + 1) % grid.ncols == 0 ? '\n' : ' ';
    }
    return text;
}

// The cells of a temperature grid written: its text after the six header lines.
std::string CellsOf(const std::optional<std::string>& grid) {
    // The two bracketed texts can't be the cells of a grid, so a file that is absent or cut off
    // within its header fails the comparison and shows up by name in the message.
    if (!grid) return "(no grid)";
    std::size_t at = 0;
    for (int line = 0; line < 6 && at != std::string::npos; ++line) {
        // Each turn steps past one CRLF, so after six turns `at` is the first character of the
        // first cell. A header with bare newlines would end as "(no cells)": the line ends are
        // part of what is checked.
        at = grid->find("\r\n", at);
        if (at != std::string::npos) at += 2;
    }
    return at == std::string::npos ? "(no cells)" : grid->substr(at);
}

// Where two grids' cells first differ, for a failure's message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    // The tests pass this to EXPECT_TRUE(cells == expected), which evaluates it on failure alone.
    // EXPECT_EQ would print both grids whole, megabytes of them for the large one. The number
    // reported is the line's index from 0, no-data cells included, since the writer puts one cell
    // on a line.
    std::size_t line = 0;
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < got.size() && b < expected.size()) {
        const std::size_t endA = got.find('\n', a);
        const std::size_t endB = expected.find('\n', b);
        if (got.compare(a, endA - a, expected, b, endB - b) != 0) {
            return "cell " + std::to_string(line) + ": got '" + got.substr(a, endA - a) +
                   "', expected '" + expected.substr(b, endB - b) + "'";
        }
        a = endA + 1;
        b = endB + 1;
        ++line;
    }
    // Reached when one text runs out with all lines before that equal, which leaves the lengths as
    // the thing to tell.
    return "lengths " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
}

// Five stations in and around the 60 x 40 grid, one outside it, one without a January value.
const std::string kStations =
    "name,x,y,elevation,jan,jul\n"
    "Low Farm,500850,4000950,320,4.5,24.1\n"
    "Ridge Hut,503650,4002050,3650.5,-12.5,6.2\n"
    "Pass,504150,4003250,1820,-6.1,15.9\n"
    "Far Valley,499000,4004800,410,3.9,\n"
    "Hill Town,501250,4003550,1140,-0.8,19.8\n";

// The July column of kStations by hand: x, y, elevation, temperature, in the file's order and
// without Far Valley, whose July is empty. A change to kStations must be made here too. Hill Town
// has to stay last, because the cross-validation test drops it with pop_back.
std::vector<ReferenceStation> StationsOfJuly() {
    return {{500850, 4000950, 320, 24.1},
            {503650, 4002050, 3650.5F, 6.2},
            {504150, 4003250, 1820, 15.9},
            {501250, 4003550, 1140, 19.8}};
}

// Sets the one member that the brace-initialised cases leave at its default, without their having
// to spell out the members between. The argument is a copy, so the caller's network is unchanged.
ReferenceNetwork Nearest(ReferenceNetwork network, std::size_t neighbours) {
    network.neighbours = neighbours;
    return network;
}

// Each test gets a folder of its own with the 60 x 40 DEM and the five stations already in it. A
// test may overwrite either file before it runs the program, but grid_ keeps describing the DEM
// written here, so a test with another DEM must hand the reference its own grid.
class StationsTest : public ::testing::Test {
  protected:
    StationsTest() {
        grid_ = Dem(60, 40);
        WriteFile(dem_, AsciiText(grid_));
        WriteFile(stations_, kStations);
    }

    // Builds the command line shared by most tests. An empty `out` leaves --out away altogether,
    // for runs that write a cross-validation table and no grid. The options in `more` go last,
    // after any defaults added here.
    std::vector<std::string> Args(const std::string& month, const std::string& out,
                                  std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"--dem", dem_, "--stations", stations_, "--month", month};
        if (!out.empty()) {
            args.push_back("--out");
            args.push_back(out);
        }
        // These runs are of inverse distance and the lapse tables, which a run of several
        // stations takes when it asks for them.
        const auto has = [&](const char* option) {
            // Matched by prefix, so that an option joined to its value, such as "--method=idw",
            // counts as given just as "--method" does.
            return std::any_of(more.begin(), more.end(), [&](const std::string& given) {
                return given.rfind(option, 0) == 0;
            });
        };
        if (!has("--method")) args.insert(args.end(), {"--method", "idw"});
        // A lapse table or fitted rates also keep --model out of the command line. The "user
        // table" case relies on that: it names no model and is held to the banded reference.
        if (!has("--model") && !has("--lapse-table") && !has("--fit-lapse-rates")) {
            args.insert(args.end(), {"--model", "banded"});
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Declared first because the initialisers of the three paths below call it, and members are
    // initialised in the order of their declaration.
    ScratchFolder folder_;
    ReferenceGrid grid_;
    std::string dem_ = folder_.File("dem.asc");
    std::string stations_ = folder_.File("stations.csv");
    std::string out_ = folder_.File("t.asc");
};

// Each case pairs options of the program with the network that the reference is to compute, and
// the two texts must be equal to the last byte on one thread and on four.
TEST_F(StationsTest, EveryModelAndThreadCountWritesWhatTheReferenceComputes) {
    const std::string table = folder_.File("rates.csv");
    // These bands join without a gap from 0 to 6000, which takes in every cell of the grid (300 to
    // 5184 m) and every station. In this case each cell has a rate of its own, whereas the
    // built-in table leaves the low ground to a carried rate.
    WriteFile(table,
              "month,lower,upper,rate\njul,0,800,0.4\njul,800,2500,0.65\njul,2500,6000,0.5\n");
    std::string error;
    const auto userTable = zorvale::ReadLapseTableFile(table, error);
    ASSERT_TRUE(userTable) << error;
    struct Case {
        const char* name;
        std::vector<std::string> more;
        ReferenceNetwork network;
    };
    // The network's members are, in order, the stations, the power, whether distances run along
    // great circles, the model and the lapse table. Those left out keep their defaults, and the
    // first case shows that the default power matches that of a run without --idw-power. The last
    // one points into `userTable`, which has to outlive the list. July has four stations, so 4 and
    // 50 neighbours are both held to the network that sets no limit.
    const std::vector<Case> cases = {
        {"built-in table", {}, {StationsOfJuly()}},
        {"power 1", {"--idw-power", "1"}, {StationsOfJuly(), 1.0}},
        {"power 3.5", {"--idw-power=3.5"}, {StationsOfJuly(), 3.5}},
        {"layered",
         {"--model", "layered"},
         {StationsOfJuly(), 2.0, false, zorvale::ModelKind::Layered}},
        {"user table",
         {"--lapse-table", table},
         {StationsOfJuly(), 2.0, false, zorvale::ModelKind::Banded, &*userTable}},
        // Only the K nearest stations of each cell; K of every station or more is today's.
        {"the 2 nearest", {"--neighbours", "2"}, Nearest({StationsOfJuly()}, 2)},
        {"the nearest", {"--method", "idw", "--neighbours=1"}, Nearest({StationsOfJuly()}, 1)},
        {"the 3 nearest, power 3, layered",
         {"--neighbours", "3", "--idw-power", "3", "--model", "layered"},
         Nearest({StationsOfJuly(), 3.0, false, zorvale::ModelKind::Layered}, 3)},
        {"as many as there are", {"--method", "idw", "--neighbours", "4"}, {StationsOfJuly()}},
        {"more than there are", {"--neighbours", "50"}, {StationsOfJuly()}},
    };
    for (const Case& c : cases) {
        // Computed once for each case, outside the loop over threads: the expected cells must not
        // depend on how many threads the program uses.
        const std::string expected = ReferenceNetworkCells(grid_, c.network, 7.0F);
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.name) + ", --threads " + threads);
            std::vector<std::string> more = c.more;
            // With --quiet a successful run must have nothing to say, which the check for an empty
            // err holds it to; a warning would fail the case.
            more.insert(more.end(), {"--threads", threads, "--quiet"});
            const RunResult run = Cli(Args("7", out_, more));
            ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
            EXPECT_EQ(run.err, "");
            const std::string cells = CellsOf(ReadFile(out_));
            EXPECT_TRUE(cells == expected) << FirstDifference(cells, expected);
        }
    }
}

// Where the low ground lies in no band, its cells take the rate carried from earlier cells, so the
// start of a block can depend on what came before it. The small grid gives little chance to get
// this wrong.
TEST_F(StationsTest, AGridOfManyBlocksOnManyThreadsIsTheReferencesToo) {
    // Some 8 MB of text: blocks swept side by side, with the cells' places across them.
    const ReferenceGrid big = Dem(1500, 800);
    // Replaces the DEM of the fixture, so the reference below takes `big` and not grid_. Its 1500
    // x 800 cells are 1.2 million, at five to seven characters each with the separator.
    WriteFile(dem_, AsciiText(big));
    const RunResult run = Cli(Args("7", out_, {"--quiet", "--threads", "6"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string cells = CellsOf(ReadFile(out_));
    const std::string expected = ReferenceNetworkCells(big, {StationsOfJuly()}, 7.0F);
    EXPECT_TRUE(cells == expected) << FirstDifference(cells, expected);
}

// The command lines are written out here and not built by Args, so neither run names a method or a
// model: it is the defaults for one station that must agree. The header also mixes a full month
// name, capitals and a month number. With a single station its weight cancels out, so its place at
// (0, 0) has no effect on the cells.
TEST_F(StationsTest, OneStationGivesTheOneStationGridByteForByte) {
    WriteFile(stations_, "Name,X,Y,Elevation,January,JUL,12\nOnly,0,0,1200,-4.1,15,-2.8\n");
    for (const char* months : {"7", "1,7,12"}) {
        SCOPED_TRACE(months);
        const std::string alone = folder_.File("alone_{month}.asc");
        const std::string network = folder_.File("network_{month}.asc");
        // The temperatures pair with the months by position, -4.1 with 1, 15 with 7 and -2.8 with
        // 12, the same values as in the stations file.
        const std::string temperatures = std::string(months) == "7" ? "15" : "-4.1,15,-2.8";
        RunResult run = Cli({"--dem", kSevenCells, "--anchor-temperature", temperatures,
                             "--anchor-elevation", "1200", "--month", months, "--out", alone});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        run = Cli(
            {"--dem", kSevenCells, "--stations", stations_, "--month", months, "--out", network});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        // All three months are compared on both passes. On the first, neither run was asked for
        // January or December, so the two reads agree on there being no such grid.
        for (const char* month : {"01", "07", "12"}) {
            const auto a = ReadFile(folder_.File(std::string("alone_") + month + ".asc"));
            const auto b = ReadFile(folder_.File(std::string("network_") + month + ".asc"));
            EXPECT_EQ(a, b) << month;
        }
    }
    // Two runs could agree and both be wrong, so July is also held to a grid known beforehand.
    EXPECT_EQ(ReadFile(folder_.File("network_07.asc")), kSevenCellsJuly);
}

TEST_F(StationsTest, ACellAtAStationsPlaceTakesThatStationsValue) {
    // Cells of 100 m whose centres are at x = 50, 150, 250; the first station stands on the
    // centre of the middle one, at its elevation.
    WriteFile(dem_,
              "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 100\n"
              "NODATA_value -9999\n1300 1250 1400\n");
    // The second station is far away and much warmer for its elevation. If it had even a small
    // weight in the middle cell, the result would move off 12.34; the distance of zero must also
    // not end in a division by zero.
    WriteFile(stations_, "name,x,y,elevation,jul\nOn it,150,50,1250,12.34\nAway,2000,50,500,25\n");
    const RunResult run = Cli(Args("7", out_, {"--quiet"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string grid = ReadFile(out_).value_or("");
    // Read from the inside out: the no-data value stands on the last header line, the next CRLF
    // ends that line, two characters on is the first cell, the CRLF after it ends that cell, and
    // two more characters reach the second cell.
    const std::size_t second = grid.find("\r\n", grid.find("\r\n", grid.find("-9999")) + 2) + 2;
    // Eight characters: a space, the five of 12.34, a space and the carriage return. Taking the
    // line's end into the comparison rules out further digits.
    EXPECT_EQ(grid.substr(second, 8), " 12.34 \r") << grid;
}

TEST_F(StationsTest, AGeographicGridMeasuresAlongGreatCircles) {
    // A grid in degrees (its .prj says so) near 60 degrees north, where a degree of longitude
    // is half a degree of latitude on the ground.
    ReferenceGrid grid = Dem(40, 30);
    // Only the elevations and the number of columns of Dem are kept. The grid now runs from 10 to
    // 10.4 degrees east and from 60 to 60.3 north, and the three stations lie within it.
    grid.xllcorner = 10.0;
    grid.yllcorner = 60.0;
    grid.cellsize = 0.01;
    std::string text = AsciiText(grid);
    // AsciiText has written the fixed metric corner, so the header is changed to agree with the
    // fields set above.
    text.replace(text.find("xllcorner 500000\nyllcorner 4000000\ncellsize 100"),
                 std::string("xllcorner 500000\nyllcorner 4000000\ncellsize 100").size(),
                 "xllcorner 10\nyllcorner 60\ncellsize 0.01");
    WriteFile(dem_, text);
    // The program finds the projection by the DEM's own name with .prj for its ending. Without
    // this file the same numbers would be taken for plane coordinates.
    WriteFile(folder_.File("dem.prj"),
              "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
              "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    WriteFile(stations_,
              "name,x,y,elevation,jul\nWest,10.05,60.1,400,21\nNorth,10.2,60.28,2900,4.5\n"
              "East,10.38,60.12,1300,15\n");
    const std::vector<ReferenceStation> stations = {
        {10.05, 60.1, 400, 21}, {10.2, 60.28, 2900, 4.5}, {10.38, 60.12, 1300, 15}};
    const RunResult run = Cli(Args("jul", out_, {"--quiet"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string cells = CellsOf(ReadFile(out_));
    const std::string expected = ReferenceNetworkCells(grid, {stations, 2.0, true}, 7.0F);
    EXPECT_TRUE(cells == expected) << FirstDifference(cells, expected);
    // Taken in the plane of the degrees, the weights would differ.
    EXPECT_FALSE(cells == ReferenceNetworkCells(grid, {stations, 2.0, false}, 7.0F));
    // The two nearest are the nearest along great circles too.
    const RunResult nearest = Cli(Args("jul", out_, {"--quiet", "--neighbours", "2"}));
    ASSERT_EQ(nearest.ShellStatus(), 0) << nearest.Describe();
    const std::string two = CellsOf(ReadFile(out_));
    // The choice of stations depends on the measure as well as the weights. For the cell near
    // (10.2, 60.2), North is nearest either way. In plain degrees West is next, at about 0.19
    // against 0.195 for East; with longitude halved on the ground, East is next, at about 0.12
    // against 0.13 degrees of latitude.
    const std::string expectedTwo =
        ReferenceNetworkCells(grid, Nearest({stations, 2.0, true}, 2), 7.0F);
    EXPECT_TRUE(two == expectedTwo) << FirstDifference(two, expectedTwo);
}

// The three stations lie exactly on a line in each month, so the fit is known beforehand: July
// falls from 20 to 8 over 2000 m, which is 0.6 per 100, and January from 2 to -8, which is 0.5. R
// squared is then 1.
TEST_F(StationsTest, FittedRatesPrintAsATableThatGivesTheSameGrid) {
    WriteFile(stations_,
              "name,x,y,elevation,jan,jul\nA,500850,4000950,0,2,20\n"
              "B,503650,4002050,1000,-3,14\nC,504150,4003250,2000,-8,8\n");
    const RunResult printed =
        Cli({"--print-lapse-table", "--stations", stations_, "--fit-lapse-rates"});
    ASSERT_EQ(printed.ShellStatus(), 0) << printed.Describe();
    EXPECT_EQ(printed.err, "");
    EXPECT_NE(
        printed.out.find("month,lower,upper,rate\n1,-100000,100000,0.5\n7,-100000,100000,0.6\n"),
        std::string::npos)
        << printed.out;
    const std::string table = folder_.File("fitted.csv");
    // The output is fed back whole, so whatever is printed with the rows must also be readable as
    // a lapse table.
    WriteFile(table, printed.out);

    const RunResult fitted =
        Cli(Args("jan,jul", folder_.File("f_{month}.asc"), {"--fit-lapse-rates"}));
    ASSERT_EQ(fitted.ShellStatus(), 0) << fitted.Describe();
    const std::string err = WithTimesAsT(fitted.err);
    EXPECT_NE(err.find("temperatures "), std::string::npos);
    EXPECT_NE(err.find(", lapse rate 0.600 per 100 fitted (R squared 1.000)\n"), std::string::npos)
        << err;
    // One band over every elevation: no cell waits for a rate.
    EXPECT_EQ(err.find("come before the first cell"), std::string::npos) << err;
    const RunResult tabled =
        Cli(Args("jan,jul", folder_.File("t_{month}.asc"), {"--lapse-table", table}));
    ASSERT_EQ(tabled.ShellStatus(), 0) << tabled.Describe();
    for (const char* month : {"01", "07"}) {
        // Equal bytes mean that printing the rates and reading them back loses nothing that shows
        // in a cell, and that a fitted run treats its rates as a table with one band would.
        EXPECT_EQ(ReadFile(folder_.File(std::string("f_") + month + ".asc")),
                  ReadFile(folder_.File(std::string("t_") + month + ".asc")))
            << month;
    }
}

TEST_F(StationsTest, TheCellsWithoutARateAreSaidOnceOfferingFittedRatesOnlyWhereTheyAreTaken) {
    // The built-in table leaves the lowland cells at the grid's start without a rate in both
    // months; a table of the run's own, there too, is not taken with --fit-lapse-rates.
    const std::string table = folder_.File("rates.csv");
    // Both bands begin at 1000 m, while the grid's first row begins at 300 m. So this table also
    // leaves the first cells with no rate, neither of their own nor carried, and the hint appears
    // for it too.
    WriteFile(table, "month,lower,upper,rate\njan,1000,6000,0.5\njul,1000,6000,0.6\n");
    // Each pair holds the options of a run and the end of the hint expected from it. With three
    // ways out the list has a comma; with two it has a plain "or".
    for (const auto& [more, offer] :
         {std::pair{std::vector<std::string>{}, ", --model layered or --fit-lapse-rates"},
          std::pair{std::vector<std::string>{"--lapse-table", table}, " or --model layered"}}) {
        SCOPED_TRACE(offer);
        const RunResult run = Cli(Args("jan,jul", folder_.File("t_{month}.asc"), more));
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const std::string err = run.err;
        const auto hint = err.find("come before the first cell");
        // An assertion that stops the test, because the searches below start from `hint` and would
        // mean nothing if it were npos.
        ASSERT_NE(hint, std::string::npos) << err;
        EXPECT_EQ(err.find("come before the first cell", hint + 1), std::string::npos) << err;
        // After both months' summaries, on the last line.
        EXPECT_EQ(err.rfind("zorvale-cli: January and July: ", hint), err.rfind('\n', hint) + 1)
            << err;
        // The hint has to end the whole of err, so neither a second hint nor a summary can follow
        // it.
        EXPECT_TRUE(err.ends_with("(--lapse-table)" + std::string(offer) + " avoids it\n")) << err;
    }
}

// The expected value comes from the reference and not from a constant: leaving a station out and
// predicting it must equal computing a grid of one cell at its place from the other stations.
TEST_F(StationsTest, TheCrossValidationPredictsEachStationFromTheOthers) {
    // Alone, without --out: each station's July predicted as a cell at its place and elevation
    // would be from the other stations, by the rate its band gives or the pass carries there.
    const RunResult run = Cli(Args("jul", "", {"--cross-validate", folder_.File("cv.csv")}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string table = ReadFile(folder_.File("cv.csv")).value_or("");
    EXPECT_EQ(table.substr(0, table.find('\n') + 1),
              "name,month,observed,predicted,error,error_estimate\n");
    // Five newlines are the header and four stations. Far Valley has no July value, so there is
    // nothing to predict or compare for it.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5) << table;
    // Hill Town (1140 m, the lower band) from the other three, as a one-cell grid there.
    std::vector<ReferenceStation> others = StationsOfJuly();
    others.pop_back();
    ReferenceGrid cell;
    cell.ncols = 1;
    // The corner is half a cell south-west of Hill Town: 501200 + 50 and 4003500 + 50 put the
    // cell's centre on (501250, 4003550), the station's own place, and so at the same distances
    // from the other three. At 1140 m the cell has a rate of its own, so it needs none carried
    // from earlier cells.
    cell.xllcorner = 501200;
    cell.yllcorner = 4003500;
    cell.cellsize = 100;
    cell.elevations = {1140};
    std::string predicted = ReferenceNetworkCells(cell, {others}, 7.0F);
    // Cuts the number out of its padded cell line, so that it can be looked for between commas in
    // the table.
    predicted = predicted.substr(predicted.find_first_not_of(' '));
    predicted = predicted.substr(0, predicted.find(' '));
    EXPECT_NE(table.find("Hill Town,jul,19.8," + predicted + ","), std::string::npos)
        << table << " predicted " << predicted;
    // No grid may appear under any name, since the run was given no --out.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"cv.csv", "dem.asc", "stations.csv"}));
    EXPECT_NE(run.err.find("zorvale-cli: July: 4 stations, mean absolute error "),
              std::string::npos)
        << run.err;
}

TEST_F(StationsTest, ATableWithoutGridsStillSaysEachMonthsFittedRate) {
    WriteFile(stations_,
              "name,x,y,elevation,jul\nA,500850,4000950,0,20\n"
              "B,503650,4002050,1000,14\nC,504150,4003250,2000,8\n");
    const RunResult run =
        Cli(Args("jul", "", {"--fit-lapse-rates", "--cross-validate", folder_.File("cv.csv")}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // The rate must be the first line of err: with no grid there is no monthly summary to carry
    // it, and the cross-validation's own figures come after.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "zorvale-cli: July: lapse rate 0.600 per 100 fitted (R squared 1.000)\n");
}

// January is asked because Far Valley has a value there and none in July. It stands at x 499000
// and y 4004800, west and north of a grid that covers 500000 to 506000 and 4000000 to 4004000, and
// its 410 m are below the lowest band.
TEST_F(StationsTest, AStationOutsideTheGridInNoBandIsLeftOutAndNamed) {
    const RunResult run = Cli(Args("jan", out_, {"--cross-validate", folder_.File("cv.csv")}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_NE(run.err.find("zorvale-cli: left out: Far Valley in January: its elevation lies in "
                           "no band and its cell is outside the grid, so no rate is carried to "
                           "it\n"),
              std::string::npos)
        << run.err;
    const std::string table = ReadFile(folder_.File("cv.csv")).value_or("");
    EXPECT_EQ(table.find("Far Valley"), std::string::npos);
    // Low Farm, at 320 m, is in no band either, but it stands inside the grid, in column 8 of row
    // 30 counted from 0. The pass has crossed the ridge many times by then, so a rate is carried
    // to it and it stays in the table.
    EXPECT_NE(table.find("Low Farm,jan,4.5,"), std::string::npos);
}

// The folder "missing" does not exist, so the table can't be created. The grid must not take the
// place of the old file before the table's fate is known.
TEST_F(StationsTest, ACrossValidationThatCannotBeWrittenLeavesTheGridAsItWas) {
    WriteFile(out_, kOldOutput);
    const RunResult run =
        Cli(Args("jul", out_, {"--cross-validate", folder_.File("missing/cv.csv")}));
    // Status 1 and not 2: the options and the stations file are in order, and it is the writing
    // that failed.
    EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
    EXPECT_EQ(ReadFile(out_), kOldOutput);
    // The list of names also shows that no partly written or temporary file stays behind in the
    // folder.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "stations.csv", "t.asc"}));
}

TEST_F(StationsTest, SitesTakeTheirCellsTemperatureFromTheNetwork) {
    const std::string sites = folder_.File("sites.csv");
    // The site is the centre of the grid's first cell: 500000 + 50, and 50 below the top edge at
    // 4004000. Its temperature can thus be taken from the first line of the cells, and the table
    // must give row and column as 1,1.
    WriteFile(sites, "id,x,y\nfirst,500050,4003950\n");
    RunResult run = Cli(Args("7", out_, {"--quiet"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string cells = CellsOf(ReadFile(out_));
    std::string first = cells.substr(0, cells.find("\r\n"));
    first = first.substr(first.find_first_not_of(' '));
    first = first.substr(0, first.find(' '));
    // With --points, --out names a table of the sites and no longer a grid, hence the second file
    // name.
    run = Cli(Args("7", folder_.File("at_sites.csv"), {"--quiet", "--points", sites}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string table = ReadFile(folder_.File("at_sites.csv")).value_or("");
    EXPECT_NE(table.find("first,500050,4003950,1,1,"), std::string::npos) << table;
    // The commas on both sides make it a whole field: a cell of 4.1 would otherwise be found
    // within 14.1.
    EXPECT_NE(table.find("," + first + ","), std::string::npos) << table << " cell " << first;
}

// One run that must be refused. The message is given without the program's name before it and the
// newline after it, which the loop adds.
struct Mistake {
    const char* name;
    std::string stations;  // the file's text; empty: kStations
    std::vector<std::string> more;
    std::string message;  // FILE for the stations file's name
};

TEST_F(StationsTest, AMistakeIsExitStatusTwoWithItsPlaceAndNothingIsWritten) {
    // Mistakes found in the stations file or in what the options ask of it. The limits come with
    // numbers. Three years of normals want three values, so two are too few. 20, 10 and 2 degrees
    // at 1000, 1100 and 1200 m fit a fall of 18 over 200 m, 9 per 100 m. In Fahrenheit the limit
    // of 3 becomes 3 x 1.8 = 5.4, so a rise of 12 over 200 m, a rate of -6, is beyond it. A span
    // of 49.5 m is just under the 50 m needed.
    const std::vector<Mistake> mistakes = {
        {"no x",
         "name,y,elevation,jul\nA,1,2,15\n",
         {},
         "FILE: line 1: the header row names no x column (x, easting, longitude or lon; its "
         "columns: name, y, elevation, jul)"},
        {"no elevation",
         "name,x,y,jul\nA,1,2,15\n",
         {},
         "FILE: line 1: the header row names no elevation column (elevation, altitude, height "
         "or elev; its columns: name, x, y, jul)"},
        {"no month",
         "name,x,y,elevation\nA,1,2,3\n",
         {},
         "FILE: line 1: the header row names no month column (jan ... dec, or 1 to 12), nor a "
         "month and a temperature column for a row per month"},
        {"a longitude without a latitude, beside a y",
         "name,lon,y,elevation,jul\nA,1,2,3,15\n",
         {},
         "FILE: line 1: the header row names no x column (x, easting, longitude or lon; its "
         "columns: name, lon, y, elevation, jul)"},
        {"a month column and month columns",
         "name,x,y,elevation,jul,month\nA,1,2,3,15,7\n",
         {},
         "FILE: line 1: the header row names both month columns (July, column 5) and a month "
         "column (month, column 6); a table has a column per month or a row per month, not "
         "both"},
        {"a long table without temperatures",
         "name,x,y,elevation,month\nA,1,2,3,7\n",
         {},
         "FILE: line 1: the header row names no temperature column (temperature, temp, tmean or "
         "tavg; its columns: name, x, y, elevation, month)"},
        {"whitespace between the columns",
         "name x y elevation jul\nA 1 2 3 15\n",
         {},
         "FILE: line 1: the header row has one column; is the delimiter ' '? (the columns are "
         "separated by commas, semicolons or tabs)"},
        {"a long table's station at two places",
         "name,x,y,elevation,month,temperature\nA,1,2,3,7,15\nA,1,2.5,3,8,14\n",
         {},
         "FILE: line 3, column 3: the station 'A' has another y coordinate here than on line 2 "
         "('2.5'); a station has one place and one elevation"},
        {"a long table's month twice",
         "name;x;y;elevation;month;temperature\nA;1;2;3;7;15,5\nB;1;2;3;7;15\nA;1;2;3;jul;14\n",
         {},
         "FILE: line 4, column 5: July of the station 'A' is given twice, also on line 2"},
        {"a missing code without --missing",
         "name\tx\ty\televation\tjul\nA\t1\t2\t3\t-9999\n",
         {},
         "FILE: line 2, column 5: the temperature of July, -9999, lies below absolute zero "
         "(-273.15 C); if it marks a missing value, give --missing -9999"},
        {"a series without --normals",
         "name,x,y,elevation,year,jul\nA,1,2,3,1991,15\n",
         {},
         "FILE: line 1, column 5: the table is a series of years (a column 'year'); give "
         "--normals FIRST-LAST (--normals 1991-2020, say) to average each station's months over "
         "those years"},
        {"normals of a table of normals",
         "",
         {"--normals", "1991-2020"},
         "FILE: line 1: --normals averages a series of years, and the header row names no year "
         "column (its months are normals already; leave out --normals)"},
        {"a year that is none",
         "name,x,y,elevation,year,jul\nA,1,2,3,91/92,15\n",
         {"--normals", "1991-2020"},
         "FILE: line 2, column 5: the year must be a whole number from 1 to 9999, found '91/92'"},
        {"a wide series' year twice",
         "name,x,y,elevation,year,jul\nA,1,2,3,1991,15\nA,1,2,3,1991,16\n",
         {"--normals", "1991-2020"},
         "FILE: line 3, column 5: the station 'A' has a second row for 1991, also on line 2"},
        {"a long series' month of a year twice",
         "name,x,y,elevation,year,month,temperature\nA,1,2,3,1991,7,15\nA,1,2,3,1991,jul,16\n",
         {"--normals", "1991-2020"},
         "FILE: line 3, column 6: July 1991 of the station 'A' is given twice, also on line 2"},
        {"too few years for a month asked",
         "name,x,y,elevation,year,jan,jul\nA,1,2,3,1991,1,15\nA,1,2,3,1992,2,16\nA,1,2,3,"
         "1993,3,\n",
         {"--normals", "1991-1993"},
         "FILE: no station has a temperature for July, a month asked"},
        {"too few years for any month",
         "name,x,y,elevation,year,jul\nA,1,2,3,1991,15\nA,1,2,3,1992,16\n",
         {"--normals", "1991-1993"},
         "FILE: no station's month has a value in at least 3 of the 3 years of --normals "
         "1991-1993 (--min-years takes fewer)"},
        {"a long table without any value",
         "name,x,y,elevation,month,temperature\nA,1,2,3,7,NA\nB,1,2,3,7,\n",
         {},
         "FILE: no station has a temperature in any month"},
        {"a temperature that is no number",
         "name,x,y,elevation,jul\nA,1,2,3,warm\n",
         {},
         "FILE: line 2, column 5: the temperature of July must be a number within single "
         "precision, found 'warm'"},
        {"a temperature that is not finite",
         "name,x,y,elevation,jul\nA,1,2,3,inf\n",
         {},
         "FILE: line 2, column 5: the temperature of July must be a number within single "
         "precision, found 'inf'"},
        {"a coordinate that is no number",
         "name,x,y,elevation,jul\nA,1,nan,3,15\n",
         {},
         "FILE: line 2, column 3: the y coordinate must be a number, found 'nan'"},
        {"an elevation that is missing",
         "name,x,y,elevation,jul\nA,1,2,,15\n",
         {},
         "FILE: line 2, column 4: the elevation is missing"},
        {"a name twice",
         "name,x,y,elevation,jul\nA,1,2,3,15\nB,1,3,3,15\nA,5,2,3,15\n",
         {},
         "FILE: line 4, column 1: the station 'A' is named twice, also on line 2"},
        {"an empty file",
         "\n",
         {},
         "FILE: holds no header row (a row naming the name, x, y, elevation and month columns)"},
        {"no station",
         "name,x,y,elevation,jul\n",
         {},
         "FILE: holds no station below its header row"},
        {"a month no station has",
         "name,x,y,elevation,jan,jul\nA,1,2,3,,15\n",
         {"--month", "1"},
         "FILE: no station has a temperature for January, a month asked"},
        {"a month without a column",
         "",
         {"--month", "3"},
         "FILE: no station has a temperature for March, a month asked"},
        {"fitting from two stations",
         "name,x,y,elevation,jul\nA,1,2,3,15\nB,1,3,300,13\n",
         {"--fit-lapse-rates"},
         "FILE: July has a temperature at 2 stations; fitting a lapse rate needs at least three"},
        {"fitting at one elevation",
         "name,x,y,elevation,jul\nA,1,2,300,15\nB,1,3,300,13\nC,4,4,300,14\n",
         {"--fit-lapse-rates"},
         "FILE: every station with a temperature for July stands at one elevation; no lapse "
         "rate can be fitted from them"},
        {"fitting from stations 0.002 m apart",
         "name,x,y,elevation,jul\nA,1,2,1000,20\nB,1,3,1000.002,14\nC,4,4,1000.001,17\n",
         {"--fit-lapse-rates"},
         "FILE: July: the stations' elevations span only 0.00201 m, too little to fit a lapse "
         "rate (at least 50 m; --accept-any-rate takes it all the same)"},
        {"fitting from stations less than 50 m apart",
         "name,x,y,elevation,jan\nA,1,2,100,5\nB,1,3,149.5,4\nC,4,4,120,4.5\n",
         {"--fit-lapse-rates", "--month", "1"},
         "FILE: January: the stations' elevations span only 49.5 m, too little to fit a lapse "
         "rate (at least 50 m; --accept-any-rate takes it all the same)"},
        {"a fitted rate steeper than 3 degrees per 100 m",
         "name,x,y,elevation,jul\nA,1,2,1000,20\nB,1,3,1100,10\nC,4,4,1200,2\n",
         {"--fit-lapse-rates"},
         "FILE: July: the fitted lapse rate 9 per 100 m lies outside the plausible -3 to 3 "
         "degrees C per 100 m; a station's elevation or temperature may be wrong "
         "(--accept-any-rate takes it all the same)"},
        {"an inversion steeper than 3 degrees per 100 m, in Fahrenheit",
         "name,x,y,elevation,jan\nA,1,2,1000,10\nB,1,3,1100,17\nC,4,4,1200,22\n",
         {"--fit-lapse-rates", "--temperature-unit", "F", "--month", "1"},
         "FILE: January: the fitted lapse rate -6 per 100 m lies outside the plausible -5.4 to "
         "5.4 degrees F per 100 m; a station's elevation or temperature may be wrong "
         "(--accept-any-rate takes it all the same)"},
        {"kriging from two stations",
         "name,x,y,elevation,jul\nA,1,2,3,15\nB,1,3,300,13\n",
         {"--method", "kriging"},
         "FILE: July has 2 stations; --method kriging needs at least 3 stations"},
        {"a spline from four stations",
         "",
         {"--method", "spline"},
         "FILE: July has 4 stations; --method spline needs at least 7 stations (6 at one "
         "elevation), not all at one place"},
        {"standard errors from one station",
         "name,x,y,elevation,jul\nA,1,2,3,15\n",
         {"--error-out", "e.asc"},
         "FILE: July has one station, which gives no standard error of prediction"},
    };
    // Mistakes of the command line itself. The stations file is a good one here, so no message
    // names it, and each ends by pointing to --help. The period 1991-2020 counts both its ends, 30
    // years, which makes 31 the first number refused for --min-years.
    const std::vector<Mistake> ofTheOptions = {
        {"power 0",
         "",
         {"--idw-power", "0"},
         "--idw-power must be a number greater than 0, found '0' (see zorvale-cli --help)"},
        {"a negative power",
         "",
         {"--idw-power", "-2"},
         "--idw-power must be a number greater than 0, found '-2' (see zorvale-cli --help)"},
        {"a power that is no number",
         "",
         {"--idw-power", "two"},
         "--idw-power must be a number greater than 0, found 'two' (see zorvale-cli --help)"},
        {"an anchor too",
         "",
         {"--anchor-temperature", "15"},
         "--stations gives every station's temperatures and elevation; --anchor-temperature is "
         "not taken with it (see zorvale-cli --help)"},
        {"a station file too",
         "",
         {"--station", "s.csv"},
         "--stations gives every station's temperatures and elevation; --station is not taken "
         "with it (see zorvale-cli --help)"},
        {"a method that is none",
         "",
         {"--method", "nearest"},
         "--method must be idw, local, spline, kriging or auto, found 'nearest' (see zorvale-cli "
         "--help)"},
        {"no neighbours",
         "",
         {"--neighbours", "0"},
         "--neighbours must be a whole number of stations from 1 to 1000000, found '0' (see "
         "zorvale-cli --help)"},
        {"standard errors to standard output",
         "",
         {"--error-out", "-"},
         "--error-out must be a file's name, as --out is, found '-' (see zorvale-cli --help)"},
        {"a table with fitted rates",
         "",
         {"--fit-lapse-rates", "--lapse-table", "r.csv"},
         "--fit-lapse-rates and --lapse-table both give the lapse rates; give one of them (see "
         "zorvale-cli --help)"},
        {"any rate accepted, none fitted",
         "",
         {"--accept-any-rate"},
         "--accept-any-rate takes the rates fitted with --fit-lapse-rates; give both (see "
         "zorvale-cli --help)"},
        {"a missing code that is no number",
         "",
         {"--missing", "NA"},
         "--missing must be a number, the code of a missing value (-9999, say), found 'NA' (see "
         "zorvale-cli --help)"},
        {"normals that are no period",
         "",
         {"--normals", "2020-1991"},
         "--normals must be the first and the last year of the normals, FIRST-LAST (1991-2020), "
         "found '2020-1991' (see zorvale-cli --help)"},
        {"more years than the period has",
         "",
         {"--normals", "1991-2020", "--min-years", "31"},
         "--min-years must be a whole number from 1 to 30, the years of --normals 1991-2020, "
         "found '31' (see zorvale-cli --help)"},
        {"fewest years without normals",
         "",
         {"--min-years", "20"},
         "--min-years applies to the normals of a series (--normals FIRST-LAST) (see "
         "zorvale-cli --help)"},
    };
    // Goes through the lists by pointer, since an initializer list of the vectors themselves would
    // copy them.
    for (const std::vector<Mistake>* list : {&mistakes, &ofTheOptions}) {
        for (const Mistake& m : *list) {
            SCOPED_TRACE(m.name);
            // Both files are written afresh for every case, so that none depends on what an
            // earlier one left.
            WriteFile(stations_, m.stations.empty() ? kStations : m.stations);
            WriteFile(out_, kOldOutput);
            // Put together without Args, whose --method idw and --model banded would join every
            // case, also those that are about --method.
            std::vector<std::string> args = {"--dem", dem_, "--stations", stations_, "--out", out_};
            // July is added unless the case brings a month of its own, so that no run is given
            // --month twice.
            if (std::find(m.more.begin(), m.more.end(), "--month") == m.more.end()) {
                args.insert(args.end(), {"--month", "7"});
            }
            args.insert(args.end(), m.more.begin(), m.more.end());
            const RunResult run = Cli(args);
            EXPECT_EQ(run.ShellStatus(), 2) << run.Describe();
            std::string message = m.message;
            // Only a FILE that begins the message is replaced; messages about options keep their
            // text as it stands.
            if (message.rfind("FILE", 0) == 0) message.replace(0, 4, stations_);
            // Compared whole: the mistake must be the one line on err, with no warning before it
            // and no further complaint after.
            EXPECT_EQ(run.err, "zorvale-cli: " + message + "\n");
            EXPECT_EQ(ReadFile(out_), kOldOutput);
            EXPECT_EQ(folder_.Names(),
                      (std::vector<std::string>{"dem.asc", "stations.csv", "t.asc"}));
        }
    }
}

TEST_F(StationsTest, AFitThatCannotBeTrustedIsTakenWhenAskedAndAPlausibleOneAlways) {
    // In the first case single precision decides the rate. Floats near 1000 are 1/16384 apart, so
    // 1000.001 and 1000.002 are stored 16 and 33 such steps above 1000. The least squares slope
    // over 0, 16 and 33 steps is 99 / 544.67 degrees a step, which makes about 297800 per 100 m
    // and not the 300000 of the decimal figures. The third case sits on both limits at once, a
    // span of 50 m and 1.5 degrees over it, so the limits themselves are allowed. The last is
    // beyond 3 but within the 5.4 of Fahrenheit.
    const struct {
        const char* name;
        std::string stations;
        std::vector<std::string> more;
        std::string rate;  // as the summary gives it
    } cases[] = {
        {"0.002 m apart, with --accept-any-rate",
         "name,x,y,elevation,jul\nA,500850,4000950,1000,20\nB,503650,4002050,1000.002,14\n"
         "C,504150,4003250,1000.001,17\n",
         {"--accept-any-rate"},
         "lapse rate 297799.750 per 100 fitted"},
        {"9 degrees per 100 m, with --accept-any-rate",
         "name,x,y,elevation,jul\nA,500850,4000950,1000,20\nB,503650,4002050,1100,10\n"
         "C,504150,4003250,1200,2\n",
         {"--accept-any-rate"},
         "lapse rate 9.000 per 100 fitted"},
        {"just 50 m apart and 3 degrees per 100 m",
         "name,x,y,elevation,jul\nA,500850,4000950,1000,20\nB,503650,4002050,1050,18.5\n"
         "C,504150,4003250,1025,19.25\n",
         {},
         "lapse rate 3.000 per 100 fitted"},
        {"5 degrees F per 100 m",
         "name,x,y,elevation,jul\nA,500850,4000950,1000,70\nB,503650,4002050,1100,65\n"
         "C,504150,4003250,1200,60\n",
         {"--temperature-unit", "F"},
         "lapse rate 5.000 per 100 fitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(stations_, c.stations);
        std::vector<std::string> more = {"--fit-lapse-rates"};
        more.insert(more.end(), c.more.begin(), c.more.end());
        // Args sees --fit-lapse-rates and adds no model, so the fitted rates are taken as a user
        // would first ask for them.
        const RunResult run = Cli(Args("jul", out_, more));
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_NE(run.err.find(c.rate), std::string::npos) << run.err;
    }
}

// Latitudes may run from -90 to 90 and longitudes from -180 to 360, which admits both ways of
// counting them, west as negative or on to 360 eastwards. The last two cases show that -180 and
// both poles themselves are allowed.
TEST_F(StationsTest, AStationOffTheGlobeOnAGeographicGridIsAMistakeNamingItsLine) {
    WriteFile(dem_,
              "ncols 4\nnrows 3\nxllcorner 10\nyllcorner 60\ncellsize 0.01\n"
              "NODATA_value -9999\n400 500 600 700\n400 500 600 700\n400 500 600 700\n");
    const std::string prj = folder_.File("dem.prj");
    WriteFile(prj,
              "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
              "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    const std::string header = "name,x,y,elevation,jul\nBase,10.01,60.01,400,21\n";
    // The station "Metres" is out of range in both coordinates, as projected metres on a grid in
    // degrees would be, and the message names the latitude: that is the one reported first.
    const struct {
        std::string station;  // the third line
        std::string mistake;  // empty: none
    } cases[] = {
        {"North,10.02,135,500,20",
         "line 3: the station North's latitude 135 lies outside -90 to 90"},
        {"South,10.02,-90.5,500,20",
         "line 3: the station South's latitude -90.5 lies outside -90 to 90"},
        {"Metres,500000,4000000,500,20",
         "line 3: the station Metres's latitude 4000000 lies outside -90 to 90"},
        {"East,360.5,60,500,20",
         "line 3: the station East's longitude 360.5 lies outside -180 to 360"},
        {"West,-180.01,60,500,20",
         "line 3: the station West's longitude -180.01 lies outside -180 to 360"},
        {"Pole,359.9,90,500,20", ""},
        {"Dateline,-180,-90,500,20", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        WriteFile(stations_, header + c.station + "\n");
        WriteFile(out_, kOldOutput);
        const RunResult run = Cli(Args("jul", out_, {"--quiet"}));
        if (c.mistake.empty()) {
            EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
            // A good station's run replaces the old output, so the checks below do not apply to
            // it.
            continue;
        }
        EXPECT_EQ(run.ShellStatus(), 2) << run.Describe();
        EXPECT_EQ(run.err, "zorvale-cli: " + stations_ + ": " + c.mistake +
                               ", and the grid is in longitude and latitude\n");
        EXPECT_EQ(ReadFile(out_), kOldOutput);
    }
    // On a projected grid the same numbers are places like any other.
    fs::remove(prj);
    // The very station refused in the first case. With the .prj gone, 135 is just a y coordinate
    // and the run must succeed.
    WriteFile(stations_, header + "North,10.02,135,500,20\n");
    EXPECT_EQ(Cli(Args("jul", out_, {"--quiet"})).ShellStatus(), 0);
}

}  // namespace
