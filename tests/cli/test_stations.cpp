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

const std::string kOldOutput = "an earlier temperature grid\r\n";

// A DEM of `ncols` x `nrows` cells of 100 m with its south-west corner at (500000, 4000000):
// a ridge across low ground, so that cells lie in both bands, in none and above the highest,
// with a no-data cell now and then.
ReferenceGrid Dem(std::uint64_t ncols, std::uint64_t nrows) {
    ReferenceGrid grid;
    grid.ncols = ncols;
    grid.xllcorner = 500000;
    grid.yllcorner = 4000000;
    grid.cellsize = 100;
    for (std::uint64_t r = 0; r < nrows; ++r) {
        for (std::uint64_t c = 0; c < ncols; ++c) {
            const double ridge =
                4800.0 *
                std::exp(-std::pow((static_cast<double>(c) - 0.6 * static_cast<double>(ncols)) /
                                       (0.12 * static_cast<double>(ncols)),
                                   2.0));
            double e =
                std::round((300.0 + ridge + 7.0 * static_cast<double>(r % 13)) * 10.0) / 10.0;
            if ((r * ncols + c) % 97 == 5) e = -9999;
            grid.elevations.push_back(e);
        }
    }
    return grid;
}

std::string AsciiText(const ReferenceGrid& grid) {
    const std::uint64_t nrows = grid.elevations.size() / grid.ncols;
    std::string text = "ncols " + std::to_string(grid.ncols) + "\nnrows " + std::to_string(nrows) +
                       "\nxllcorner 500000\nyllcorner 4000000\ncellsize 100\nNODATA_value -9999\n";
    for (std::size_t i = 0; i < grid.elevations.size(); ++i) {
        char field[32];
        std::snprintf(field, sizeof field, "%.1f", grid.elevations[i]);
        text += field;
        text += (i + 1) % grid.ncols == 0 ? '\n' : ' ';
    }
    return text;
}

// The cells of a temperature grid written: its text after the six header lines.
std::string CellsOf(const std::optional<std::string>& grid) {
    if (!grid) return "(no grid)";
    std::size_t at = 0;
    for (int line = 0; line < 6 && at != std::string::npos; ++line) {
        at = grid->find("\r\n", at);
        if (at != std::string::npos) at += 2;
    }
    return at == std::string::npos ? "(no cells)" : grid->substr(at);
}

// Where two grids' cells first differ, for a failure's message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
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

std::vector<ReferenceStation> StationsOfJuly() {
    return {{500850, 4000950, 320, 24.1},
            {503650, 4002050, 3650.5F, 6.2},
            {504150, 4003250, 1820, 15.9},
            {501250, 4003550, 1140, 19.8}};
}

ReferenceNetwork Nearest(ReferenceNetwork network, std::size_t neighbours) {
    network.neighbours = neighbours;
    return network;
}

class StationsTest : public ::testing::Test {
  protected:
    StationsTest() {
        grid_ = Dem(60, 40);
        WriteFile(dem_, AsciiText(grid_));
        WriteFile(stations_, kStations);
    }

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
            return std::any_of(more.begin(), more.end(), [&](const std::string& given) {
                return given.rfind(option, 0) == 0;
            });
        };
        if (!has("--method")) args.insert(args.end(), {"--method", "idw"});
        if (!has("--model") && !has("--lapse-table") && !has("--fit-lapse-rates")) {
            args.insert(args.end(), {"--model", "banded"});
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    ScratchFolder folder_;
    ReferenceGrid grid_;
    std::string dem_ = folder_.File("dem.asc");
    std::string stations_ = folder_.File("stations.csv");
    std::string out_ = folder_.File("t.asc");
};

TEST_F(StationsTest, EveryModelAndThreadCountWritesWhatTheReferenceComputes) {
    const std::string table = folder_.File("rates.csv");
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
        const std::string expected = ReferenceNetworkCells(grid_, c.network, 7.0F);
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.name) + ", --threads " + threads);
            std::vector<std::string> more = c.more;
            more.insert(more.end(), {"--threads", threads, "--quiet"});
            const RunResult run = Cli(Args("7", out_, more));
            ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
            EXPECT_EQ(run.err, "");
            const std::string cells = CellsOf(ReadFile(out_));
            EXPECT_TRUE(cells == expected) << FirstDifference(cells, expected);
        }
    }
}

TEST_F(StationsTest, AGridOfManyBlocksOnManyThreadsIsTheReferencesToo) {
    // Some 8 MB of text: blocks swept side by side, with the cells' places across them.
    const ReferenceGrid big = Dem(1500, 800);
    WriteFile(dem_, AsciiText(big));
    const RunResult run = Cli(Args("7", out_, {"--quiet", "--threads", "6"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string cells = CellsOf(ReadFile(out_));
    const std::string expected = ReferenceNetworkCells(big, {StationsOfJuly()}, 7.0F);
    EXPECT_TRUE(cells == expected) << FirstDifference(cells, expected);
}

TEST_F(StationsTest, OneStationGivesTheOneStationGridByteForByte) {
    WriteFile(stations_, "Name,X,Y,Elevation,January,JUL,12\nOnly,0,0,1200,-4.1,15,-2.8\n");
    for (const char* months : {"7", "1,7,12"}) {
        SCOPED_TRACE(months);
        const std::string alone = folder_.File("alone_{month}.asc");
        const std::string network = folder_.File("network_{month}.asc");
        const std::string temperatures = std::string(months) == "7" ? "15" : "-4.1,15,-2.8";
        RunResult run = Cli({"--dem", kSevenCells, "--anchor-temperature", temperatures,
                             "--anchor-elevation", "1200", "--month", months, "--out", alone});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        run = Cli(
            {"--dem", kSevenCells, "--stations", stations_, "--month", months, "--out", network});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        for (const char* month : {"01", "07", "12"}) {
            const auto a = ReadFile(folder_.File(std::string("alone_") + month + ".asc"));
            const auto b = ReadFile(folder_.File(std::string("network_") + month + ".asc"));
            EXPECT_EQ(a, b) << month;
        }
    }
    EXPECT_EQ(ReadFile(folder_.File("network_07.asc")), kSevenCellsJuly);
}

TEST_F(StationsTest, ACellAtAStationsPlaceTakesThatStationsValue) {
    // Cells of 100 m whose centres are at x = 50, 150, 250; the first station stands on the
    // centre of the middle one, at its elevation.
    WriteFile(dem_,
              "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 100\n"
              "NODATA_value -9999\n1300 1250 1400\n");
    WriteFile(stations_, "name,x,y,elevation,jul\nOn it,150,50,1250,12.34\nAway,2000,50,500,25\n");
    const RunResult run = Cli(Args("7", out_, {"--quiet"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string grid = ReadFile(out_).value_or("");
    const std::size_t second = grid.find("\r\n", grid.find("\r\n", grid.find("-9999")) + 2) + 2;
    EXPECT_EQ(grid.substr(second, 8), " 12.34 \r") << grid;
}

TEST_F(StationsTest, AGeographicGridMeasuresAlongGreatCircles) {
    // A grid in degrees (its .prj says so) near 60 degrees north, where a degree of longitude
    // is half a degree of latitude on the ground.
    ReferenceGrid grid = Dem(40, 30);
    grid.xllcorner = 10.0;
    grid.yllcorner = 60.0;
    grid.cellsize = 0.01;
    std::string text = AsciiText(grid);
    text.replace(text.find("xllcorner 500000\nyllcorner 4000000\ncellsize 100"),
                 std::string("xllcorner 500000\nyllcorner 4000000\ncellsize 100").size(),
                 "xllcorner 10\nyllcorner 60\ncellsize 0.01");
    WriteFile(dem_, text);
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
    const std::string expectedTwo =
        ReferenceNetworkCells(grid, Nearest({stations, 2.0, true}, 2), 7.0F);
    EXPECT_TRUE(two == expectedTwo) << FirstDifference(two, expectedTwo);
}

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
        EXPECT_EQ(ReadFile(folder_.File(std::string("f_") + month + ".asc")),
                  ReadFile(folder_.File(std::string("t_") + month + ".asc")))
            << month;
    }
}

TEST_F(StationsTest, TheCrossValidationPredictsEachStationFromTheOthers) {
    // Alone, without --out: each station's July predicted as a cell at its place and elevation
    // would be from the other stations, by the rate its band gives or the pass carries there.
    const RunResult run = Cli(Args("jul", "", {"--cross-validate", folder_.File("cv.csv")}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string table = ReadFile(folder_.File("cv.csv")).value_or("");
    EXPECT_EQ(table.substr(0, table.find('\n') + 1),
              "name,month,observed,predicted,error,error_estimate\n");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5) << table;
    // Hill Town (1140 m, the lower band) from the other three, as a one-cell grid there.
    std::vector<ReferenceStation> others = StationsOfJuly();
    others.pop_back();
    ReferenceGrid cell;
    cell.ncols = 1;
    cell.xllcorner = 501200;
    cell.yllcorner = 4003500;
    cell.cellsize = 100;
    cell.elevations = {1140};
    std::string predicted = ReferenceNetworkCells(cell, {others}, 7.0F);
    predicted = predicted.substr(predicted.find_first_not_of(' '));
    predicted = predicted.substr(0, predicted.find(' '));
    EXPECT_NE(table.find("Hill Town,jul,19.8," + predicted + ","), std::string::npos)
        << table << " predicted " << predicted;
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
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "zorvale-cli: July: lapse rate 0.600 per 100 fitted (R squared 1.000)\n");
}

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
    EXPECT_NE(table.find("Low Farm,jan,4.5,"), std::string::npos);
}

TEST_F(StationsTest, ACrossValidationThatCannotBeWrittenLeavesTheGridAsItWas) {
    WriteFile(out_, kOldOutput);
    const RunResult run =
        Cli(Args("jul", out_, {"--cross-validate", folder_.File("missing/cv.csv")}));
    EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
    EXPECT_EQ(ReadFile(out_), kOldOutput);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "stations.csv", "t.asc"}));
}

TEST_F(StationsTest, SitesTakeTheirCellsTemperatureFromTheNetwork) {
    const std::string sites = folder_.File("sites.csv");
    WriteFile(sites, "id,x,y\nfirst,500050,4003950\n");
    RunResult run = Cli(Args("7", out_, {"--quiet"}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string cells = CellsOf(ReadFile(out_));
    std::string first = cells.substr(0, cells.find("\r\n"));
    first = first.substr(first.find_first_not_of(' '));
    first = first.substr(0, first.find(' '));
    run = Cli(Args("7", folder_.File("at_sites.csv"), {"--quiet", "--points", sites}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string table = ReadFile(folder_.File("at_sites.csv")).value_or("");
    EXPECT_NE(table.find("first,500050,4003950,1,1,"), std::string::npos) << table;
    EXPECT_NE(table.find("," + first + ","), std::string::npos) << table << " cell " << first;
}

struct Mistake {
    const char* name;
    std::string stations;  // the file's text; empty: kStations
    std::vector<std::string> more;
    std::string message;  // FILE for the stations file's name
};

TEST_F(StationsTest, AMistakeIsExitStatusTwoWithItsPlaceAndNothingIsWritten) {
    const std::vector<Mistake> mistakes = {
        {"no x",
         "name,y,elevation,jul\nA,1,2,15\n",
         {},
         "FILE: line 1: the header row names no x column"},
        {"no elevation",
         "name,x,y,jul\nA,1,2,15\n",
         {},
         "FILE: line 1: the header row names no elevation column"},
        {"no month",
         "name,x,y,elevation\nA,1,2,3\n",
         {},
         "FILE: line 1: the header row names no month column (jan ... dec, or 1 to 12)"},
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
    };
    for (const std::vector<Mistake>* list : {&mistakes, &ofTheOptions}) {
        for (const Mistake& m : *list) {
            SCOPED_TRACE(m.name);
            WriteFile(stations_, m.stations.empty() ? kStations : m.stations);
            WriteFile(out_, kOldOutput);
            std::vector<std::string> args = {"--dem", dem_, "--stations", stations_, "--out", out_};
            if (std::find(m.more.begin(), m.more.end(), "--month") == m.more.end()) {
                args.insert(args.end(), {"--month", "7"});
            }
            args.insert(args.end(), m.more.begin(), m.more.end());
            const RunResult run = Cli(args);
            EXPECT_EQ(run.ShellStatus(), 2) << run.Describe();
            std::string message = m.message;
            if (message.rfind("FILE", 0) == 0) message.replace(0, 4, stations_);
            EXPECT_EQ(run.err, "zorvale-cli: " + message + "\n");
            EXPECT_EQ(ReadFile(out_), kOldOutput);
            EXPECT_EQ(folder_.Names(),
                      (std::vector<std::string>{"dem.asc", "stations.csv", "t.asc"}));
        }
    }
}

}  // namespace
