// zorvale-cli computing with what a station's year brings: a lapse table of the user's own, the
// layered model, elevations in feet. Each grid is held to the model's own cell functions, or to a
// run that must give the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/model/lapse_table_file.h"
#include "calc/model/layered_model.h"
#include "calc/numbers/number_form.h"
#include "cli_runs.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// An ESRI ASCII grid of one row of `cells`, 100 units a cell.
std::string RowGrid(const std::vector<double>& cells) {
    std::ostringstream text;
    text.precision(17);
    text << "ncols " << cells.size() << "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 100\n"
         << "NODATA_value -9999\n";
    for (const double cell : cells) text << cell << ' ';
    text << '\n';
    return text.str();
}

// Elevations across every limit of the built-in table and beyond it, with fractions, no-data
// cells and stretches outside every band, where the rate is carried.
std::vector<double> Terrain() {
    std::vector<double> cells;
    for (double e = -20.0; e <= 5200.0; e += 37.25) cells.push_back(e);
    for (const double e : {999.99, 1000.0, 1000.01, 1499.99, 1500.0, 1500.01, 4499.99, 4500.0,
                           4500.01, -9999.0, 812.5, -9999.0, 4600.0, 120.0}) {
        cells.push_back(e);
    }
    return cells;
}

// The cell lines of an ESRI ASCII grid the program wrote: everything after its six header
// lines.
std::vector<std::string> CellLines(const std::string& grid) {
    std::vector<std::string> lines;
    std::istringstream in(grid);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    EXPECT_GT(lines.size(), 6U) << grid;
    if (lines.size() > 6) lines.erase(lines.begin(), lines.begin() + 6);
    return lines;
}

// A cell line as the writer gives a temperature.
std::string CellLine(float temperature) {
    return zorvale::NumberDisplayForm(temperature) + "\r\n";
}

class StationYearTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dem_, RowGrid(Terrain())); }

    // The grid of one month at a station of `t` degrees at `elevation`.
    std::string Grid(int month, const std::string& t, const std::string& elevation,
                     std::vector<std::string> more = {}) {
        const std::string out = folder_.File("grid.asc");
        std::vector<std::string> args = {
            "--dem",   dem_,      "--anchor-temperature", t,       "--anchor-elevation",
            elevation, "--month", std::to_string(month),  "--out", out,
            "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult run = Cli(args);
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        std::string grid = ReadFile(out).value_or("");
        fs::remove(out);
        return grid;
    }

    ScratchFolder folder_;
    std::string dem_ = folder_.File("dem.asc");
};

TEST_F(StationYearTest, ThePrintedTableFedBackGivesTheSameGridsOnEveryMonth) {
    const RunResult printed = Cli({"--print-lapse-table"});
    ASSERT_EQ(printed.ShellStatus(), 0) << printed.Describe();
    const std::string table = folder_.File("printed.csv");
    WriteFile(table, printed.out);
    const std::vector<std::string> months = {"--month", "all", "--quiet"};
    const auto run = [&](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200",
            "--out", out};
        args.insert(args.end(), months.begin(), months.end());
        args.insert(args.end(), more.begin(), more.end());
        const RunResult done = Cli(args);
        EXPECT_EQ(done.ShellStatus(), 0) << done.Describe();
    };
    run(folder_.File("built_{month}.asc"), {});
    run(folder_.File("fed_{month}.asc"), {"--lapse-table", table});
    for (int month = 1; month <= 12; ++month) {
        const std::string two = TwoDigits(month);
        EXPECT_EQ(ReadFile(folder_ / ("fed_" + two + ".asc")),
                  ReadFile(folder_ / ("built_" + two + ".asc")))
            << "month " << month;
    }
}

// A table with a band for the lowlands and one above 4500: those cells take their own rates,
// where the built-in table leaves them the carried rate.
TEST_F(StationYearTest, AUsersTableWithALowlandBandGivesTheModelsCellsByThatTable) {
    const std::string text =
        "month,lower,upper,rate\n"
        "jul,-500,1000,0.65\n"
        "jul,1000,1500,1.54\n"
        "jul,1500,4500,0.86\n"
        "jul,4500,9000,0.72\n"
        "jan,0,2000,0.4\n";
    const std::string file = folder_.File("rates.csv");
    WriteFile(file, text);
    std::string error;
    const auto table = zorvale::ParseLapseTable(text, file, error);
    ASSERT_TRUE(table) << error;
    for (const int month : {7, 1, 3}) {
        SCOPED_TRACE("month " + std::to_string(month));
        zorvale::RunSettings settings;
        settings.AnchorTemperature = 26.0;
        settings.AnchorElevation = 120.0F;
        settings.Month = static_cast<float>(month);
        std::vector<std::string> expected;
        float lapse = 0.0F;
        for (const double cell : Terrain()) {
            expected.push_back(CellLine(zorvale::CellTemperature(cell, settings, *table, lapse)));
        }
        const std::string grid = Grid(month, "26", "120", {"--lapse-table", file});
        EXPECT_EQ(CellLines(grid), expected);
        // March has no band in the table: every cell takes the station's temperature.
        if (month == 3) {
            EXPECT_EQ(std::count(expected.begin(), expected.end(), CellLine(26.0F)),
                      static_cast<long>(expected.size()) - 2);
        }
    }
}

TEST_F(StationYearTest, TheLayeredModelGivesTheModelsCellsWithoutSteps) {
    // Every metre from 0 to 5000: no step between neighbours is more than the steepest rate
    // over one metre and the rounding of two cells.
    std::vector<double> metres;
    for (int e = 0; e <= 5000; ++e) metres.push_back(e);
    WriteFile(dem_, RowGrid(metres));
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        zorvale::RunSettings settings;
        settings.AnchorTemperature = 26.0;
        settings.AnchorElevation = 120.0F;
        settings.Month = static_cast<float>(month);
        const zorvale::LayeredModel model(settings, zorvale::BuiltInLapseTable());
        std::vector<std::string> expected;
        for (const double cell : metres) expected.push_back(CellLine(model.CellTemperature(cell)));
        const std::vector<std::string> cells =
            CellLines(Grid(month, "26", "120", {"--model", "layered"}));
        ASSERT_EQ(cells, expected);
        double steepest = 0.0;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            steepest = std::max(steepest, std::fabs(std::stod(cells[i]) - std::stod(cells[i - 1])));
        }
        EXPECT_LE(steepest, 0.0208 + 0.01 + 1e-9);
    }
    // The banded model steps at 1500, as the user met it: nine degrees warmer uphill in July.
    const std::vector<std::string> banded = CellLines(Grid(7, "26", "120"));
    EXPECT_GT(std::stod(banded[1501]) - std::stod(banded[1499]), 9.0);
    // --model banded is the model of a run without it.
    EXPECT_EQ(Grid(7, "26", "120", {"--model", "banded"}), Grid(7, "26", "120"));
}

// Elevations whose feet are exact in metres (1250 ft is 381 m).
const std::vector<double> kMetres = {381, 762, 1143, 1524, 1905, 3810, 4572, -9999, 190.5};
const std::vector<double> kFeet = {1250, 2500, 3750, 5000, 6250, 12500, 15000, -9999, 625};

TEST_F(StationYearTest, FeetGiveWhatTheSameElevationsInMetresGive) {
    const std::string feet = folder_.File("feet.asc");
    WriteFile(feet, RowGrid(kFeet));
    WriteFile(dem_, RowGrid(kMetres));
    const std::string station = folder_.File("station.csv");
    WriteFile(station, "month,temperature,elevation\n7,15,3750\n");
    const std::string out = folder_.File("t.asc");
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const std::string metres = Grid(month, "15", "1143");
        // The station's elevation in feet as well.
        std::vector<std::string> args = {"--dem",
                                         feet,
                                         "--anchor-temperature",
                                         "15",
                                         "--anchor-elevation",
                                         "3750",
                                         "--elevation-unit",
                                         "ft",
                                         "--month",
                                         std::to_string(month),
                                         "--out",
                                         out,
                                         "--quiet"};
        ASSERT_EQ(Cli(args).ShellStatus(), 0);
        EXPECT_EQ(ReadFile(out), metres);
    }
    // A station file's elevation is in the same unit.
    const RunResult run =
        Cli({"--dem", feet, "--station", station, "--elevation-unit", "ft", "--out", out});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(ReadFile(out), Grid(7, "15", "1143"));
}

TEST_F(StationYearTest, ADemInFeetTakenForMetresIsWarnedOf) {
    const std::string feet = folder_.File("feet.asc");
    WriteFile(feet, RowGrid(kFeet));
    const std::string out = folder_.File("t.asc");
    RunResult run = Cli({"--dem", feet, "--anchor-temperature", "15", "--anchor-elevation", "3750",
                         "--month", "7", "--out", out, "--quiet"});
    EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(run.err, "zorvale-cli: warning: " + feet +
                           ": the highest cell is 15000 m, higher than any land on earth; are "
                           "its elevations in feet? (--elevation-unit ft)\n");
    run = Cli({"--dem", feet, "--anchor-temperature", "15", "--anchor-elevation", "3750",
               "--elevation-unit", "ft", "--month", "7", "--out", out, "--quiet"});
    EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(run.err, "");
}

TEST_F(StationYearTest, ARasterThatDeclaresFeetIsTakenInFeetUnlessTheOptionSaysOtherwise) {
    WriteFile(folder_ / "feet.asc", RowGrid(kFeet));
    WriteFile(dem_, RowGrid(kMetres));
    const std::string vrt = folder_.File("feet.vrt");
    WriteFile(vrt,
              "<VRTDataset rasterXSize=\"9\" rasterYSize=\"1\">\n"
              "  <GeoTransform>0, 100, 0, 100, 0, -100</GeoTransform>\n"
              "  <VRTRasterBand dataType=\"Float64\" band=\"1\">\n"
              "    <NoDataValue>-9999</NoDataValue>\n"
              "    <UnitType>ft</UnitType>\n"
              "    <SimpleSource>\n"
              "      <SourceFilename relativeToVRT=\"1\">feet.asc</SourceFilename>\n"
              "      <SourceBand>1</SourceBand>\n"
              "    </SimpleSource>\n"
              "  </VRTRasterBand>\n"
              "</VRTDataset>\n");
    const std::string out = folder_.File("t.asc");
    // The station's elevation is in the grid's unit, feet, as the usage says.
    RunResult run = Cli({"--dem", vrt, "--anchor-temperature", "15", "--anchor-elevation", "3750",
                         "--month", "7", "--out", out, "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(CellLines(ReadFile(out).value_or("")), CellLines(Grid(7, "15", "1143")));
    EXPECT_EQ(run.err, "zorvale-cli: warning: " + vrt +
                           ": its elevations are in feet, as the raster says; they and the "
                           "station's elevation are converted to metres\n");
    // Said to be metres, the cells are taken as metres (and 15000 m is warned of).
    run = Cli({"--dem", vrt, "--anchor-temperature", "15", "--anchor-elevation", "3750",
               "--elevation-unit", "m", "--month", "7", "--out", out, "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    WriteFile(dem_, RowGrid(kFeet));
    EXPECT_EQ(CellLines(ReadFile(out).value_or("")), CellLines(Grid(7, "15", "3750")));
}

}  // namespace
