// Sites on rasters: sites in longitude and latitude converted by GDAL onto a UTM grid, the
// coordinate system of a .prj beside the sites file, and zorvale-cli --points as a user runs
// it.

#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "child_process.h"
#include "file_bytes.h"
#include "gis/gdal_library.h"
#include "raster_files.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale;
using namespace zorvale::test_support;

// The UTM grid of the tests, zone 33 north: 6 columns, 4 rows of 30 m from (500000, 4600020).
constexpr int kCols = 6;
constexpr int kRows = 4;
// Row by row from the north, so the cell at row r, column c is at r * kCols + c. Row 0, column 5
// is the no-data cell, and 1700.3 at row 1, column 3 has no exact float.
const std::vector<double> kCells = {
    900,  1200, 1500, 1501,   4600, -9999,  //
    1000, 1100, 1300, 1700.3, 2100, 2400,   //
    3000, 3300, 3600, 3900,   4200, 4500,   //
    800,  700,  600,  500,    400,  300,
};

// Longitude and latitude of a point of the UTM grid, by GDAL.
std::array<double, 2> LonLat(double x, double y) {
    OGRSpatialReference utm;
    OGRSpatialReference geographic;
    utm.SetFromUserInput("EPSG:32633");
    geographic.SetFromUserInput("EPSG:4326");
    // By default GDAL 3 keeps EPSG:4326 in its official order, latitude first. The traditional
    // order makes Transform give longitude in x and latitude in y, which is how the sites file is
    // filled.
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&utm, &geographic));
    EXPECT_TRUE(transform && transform->Transform(1, &x, &y));
    return {x, y};
}

// Seventeen significant digits bring a double back unchanged when read, so writing a site to the
// file adds no error to its position.
std::string Text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The text of a .prj: the system in ESRI's WKT, or in OGC's.
std::string PrjOf(const char* system, bool esri) {
    OGRSpatialReference reference;
    reference.SetFromUserInput(system);
    const char* const options[] = {esri ? "FORMAT=WKT1_ESRI" : "FORMAT=WKT1", nullptr};
    char* wkt = nullptr;
    // GDAL allocates the text, which has to be copied before CPLFree releases it. The option list
    // must end with a null pointer.
    reference.exportToWkt(&wkt, options);
    std::string text = wkt;
    CPLFree(wkt);
    return text;
}

// Expects end to close the last line as well, and then adds no empty element after it: with a
// semicolon as end, "a;b;" gives a and b.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

// Strips spaces only, and needs at least one other character in the text. For two spaces followed
// by 7.5, first is 2, the last character is at 4, and the length is 4 - 2 + 1 = 3.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

// Every test starts from the same raster and six sites whose cells are known in advance: four on
// cells with values, one on the no-data cell and one outside.
class SitesRasterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RasterRecipe recipe;
        recipe.columns = kCols;
        recipe.rows = kRows;
        recipe.cells = kCells;
        recipe.noData = -9999;
        recipe.system = "EPSG:32633";
        MakeRaster(dem_, recipe);
        // Sites at cell centres and corners, given in longitude and latitude.
        std::string sites = "name,x,y\n";
        const auto add = [&](const std::string& name, double x, double y) {
            const auto [lon, lat] = LonLat(x, y);
            sites += name + "," + Text(lon) + "," + Text(lat) + "\n";
        };
        add("centre", 500000 + 15, 4600020 - 15);
        add("fraction", 500000 + 3 * 30 + 15, 4600020 - 30 - 15);
        add("no data", 500000 + 5 * 30 + 15, 4600020 - 15);
        // This is 170 m east and 115 m south of the grid's corner: 170 / 30 gives column 5 and 115
        // / 30 gives row 3, the last cell, with 300.
        add("last", 500000 + 5 * 30 + 20, 4600020 - 3 * 30 - 25);
        // One metre inside the north-west corner of row 2, column 2 (61 m each way), so a
        // conversion that is off by more than that towards the corner finds a neighbouring cell.
        add("near", 500000 + 2 * 30 + 1, 4600020 - 2 * 30 - 1);
        add("west", 499990, 4600000);
        WriteFile(sites_, sites);
    }

    PassRequest Request(const std::string& crs, const std::string& out) const {
        PassRequest request;
        request.elevations = dem_;
        request.anchorElevation = 1200.0F;
        request.months = {1, 7};
        request.anchorTemperatures = {-2.0, 15.0};
        request.outputs = {out};
        request.sitesFile = sites_;
        request.sitesCrs = crs;
        return request;
    }

    // Members are initialised in the order they are declared, so folder_ must stay ahead of the
    // paths made from it.
    ScratchFolder folder_;
    std::string dem_ = folder_.File("dem.tif");
    std::string sites_ = folder_.File("sites.csv");
    std::string out_ = folder_.File("t.csv");
};

TEST_F(SitesRasterTest, SitesInLongitudeAndLatitudeFindTheirCellsOnAUtmGrid) {
    const PassOutcome outcome = GridPass(Request("EPSG:4326", out_), &Rasters());
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    EXPECT_EQ(outcome.sites.sites, 6U);
    EXPECT_EQ(outcome.sites.outside, 1U);
    EXPECT_EQ(outcome.sites.noData, 1U);

    // The grids of the same two months from the same raster.
    for (const float month : {1.0F, 7.0F}) {
        // The shared request turns into a grid pass once its sites file is cleared. Each month
        // gets its own ASCII grid with the same anchor as in the table, so the values can be
        // compared as text.
        PassRequest grid = Request("", folder_.File("t" + std::to_string(int(month)) + ".asc"));
        grid.sitesFile.clear();
        grid.months = {month};
        grid.anchorTemperatures = {month == 1.0F ? -2.0 : 15.0};
        ASSERT_EQ(GridPass(grid, &Rasters()).status, PassStatus::Written);
    }
    const auto jan = Lines(ReadFile(folder_ / "t1.asc").value(), "\r\n");
    const auto jul = Lines(ReadFile(folder_ / "t7.asc").value(), "\r\n");
    const auto cell = [&](const std::vector<std::string>& grid, int row, int column) {
        // Six header lines come first, then one cell to a line: row 1, column 3 is at index 6 + 1
        // * 6 + 3 = 15.
        return Trimmed(grid[6 + row * kCols + column]);
    };
    const std::vector<std::string> table = Lines(ReadFile(out_).value(), "\n");
    const std::vector<std::string> sites = Lines(ReadFile(sites_).value(), "\n");
    ASSERT_EQ(table.size(), 7U);
    EXPECT_EQ(table[0], "name,x,y,row,column,elevation,jan,jul,note");
    // The site's own columns are the file's, not the converted coordinates.
    const auto expect = [&](int site, int row, int column, const std::string& elevation) {
        // Rows and columns count from 0 in the arguments and from 1 in the table. The closing
        // comma stands before the empty note of a site that has values.
        EXPECT_EQ(table[site], sites[site] + "," + std::to_string(row + 1) + "," +
                                   std::to_string(column + 1) + "," + elevation + "," +
                                   cell(jan, row, column) + "," + cell(jul, row, column) + ",");
    };
    expect(1, 0, 0, "900");
    expect(2, 1, 3, "1700.3");  // a Float32 band's value, as the float it is
    // A site on a no-data cell still has its row, column and raw elevation; only the two
    // temperatures stay empty. A site outside has all five of these fields empty, and the note
    // tells the cases apart.
    EXPECT_EQ(table[3], sites[3] + ",1,6,-9999,,,no-data cell");
    expect(4, 3, 5, "300");
    expect(5, 2, 2, "3600");
    EXPECT_EQ(table[6], sites[6] + ",,,,,,outside the grid");
}

// A site GDAL cannot convert is no site outside the grid: the table and the summary say which.
TEST_F(SitesRasterTest, ASiteThatCannotBeConvertedIsCountedApartFromThoseOutside) {
    std::string sites = ReadFile(sites_).value();
    // A latitude of 95 lies beyond the pole, so it names no place on the globe. Appended as site
    // 7, it leaves the lines and counts of the others as they were.
    sites += "pole,15,95\n";
    WriteFile(sites_, sites);
    const PassOutcome outcome = GridPass(Request("EPSG:4326", out_), &Rasters());
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    EXPECT_EQ(outcome.sites.sites, 7U);
    EXPECT_EQ(outcome.sites.outside, 1U);
    EXPECT_EQ(outcome.sites.unconverted, 1U);
    const std::vector<std::string> table = Lines(ReadFile(out_).value(), "\n");
    ASSERT_EQ(table.size(), 8U);
    EXPECT_EQ(table[7], "pole,15,95,,,,,,cannot be converted into the grid's coordinate system");

    const RunResult run =
        Cli({"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
             "7", "--points", sites_, "--points-crs", "EPSG:4326", "--out", out_});
    EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(WithTimesAsT(run.err),
              "zorvale-cli: wrote " + out_ +
                  " in T: 7 sites, 1 outside the grid, 1 on a no-data cell, 1 that cannot be "
                  "converted into the grid's coordinate system\n");
}

TEST_F(SitesRasterTest, APrjBesideTheSitesNamesTheirSystemAndAnotherThanTheGridsIsRefused) {
    WriteFile(folder_ / "sites.prj", PrjOf("EPSG:4326", true));
    const PassOutcome refused = GridPass(Request("", out_), &Rasters());
    EXPECT_EQ(refused.status, PassStatus::Refused);
    EXPECT_EQ(refused.message, sites_ + ": the sites are in another coordinate system (" +
                                   folder_.File("sites.prj") + ") than " + dem_ +
                                   "; name theirs (--points-crs) to have them converted");
    EXPECT_FALSE(fs::exists(out_));
    // Named, they are converted; the .prj is then not asked.
    EXPECT_EQ(GridPass(Request("EPSG:4326", out_), &Rasters()).status, PassStatus::Written);

    // The grid's own system in other words is the grid's system.
    WriteFile(folder_ / "sites.prj", PrjOf("EPSG:32633", false));
    WriteFile(sites_, "x,y\n500015,4600005\n");
    const PassOutcome same = GridPass(Request("", out_), &Rasters());
    ASSERT_EQ(same.status, PassStatus::Written) << same.message;
    // Cut after 25 characters, the line covers the site, its cell, the elevation and the first two
    // characters of January's value; the remaining digits are not compared.
    EXPECT_EQ(Lines(ReadFile(out_).value(), "\n")[1].substr(0, 25), "500015,4600005,1,1,900,-2");
}

TEST_F(SitesRasterTest, ASystemGdalDoesNotKnowIsRefusedBeforeAnythingIsWritten) {
    const PassOutcome outcome = GridPass(Request("EPSG:99999999", out_), &Rasters());
    EXPECT_EQ(outcome.status, PassStatus::Refused);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves open the reason that follows the colon.
    EXPECT_EQ(outcome.message.rfind("'EPSG:99999999' is not a coordinate system GDAL knows: ", 0),
              0U)
        << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(SitesRasterTest, TheCommandLineWritesTheTableAndSaysHowTheSitesFared) {
    const RunResult run =
        Cli({"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
             "jun-aug", "--points", sites_, "--points-crs", "EPSG:4326", "--out", out_});
    EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(WithTimesAsT(run.err), "zorvale-cli: wrote " + out_ +
                                         " in T: 6 sites, 1 outside the grid, 1 on a no-data "
                                         "cell\n");
    EXPECT_EQ(Lines(ReadFile(out_).value(), "\n")[0],
              "name,x,y,row,column,elevation,jun,jul,aug,note");

    // Given as they stand, longitude and latitude miss the UTM grid: the run says what to give.
    const RunResult unnamed =
        Cli({"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
             "7", "--points", sites_, "--out", out_});
    // Read as metres, values near 15 and 41.5 lie far from a grid that starts at 500000 east, so
    // all six miss it. The run still ends with 0: the table is written and the hint is only a
    // warning.
    EXPECT_EQ(unnamed.ShellStatus(), 0) << unnamed.Describe();
    EXPECT_EQ(WithTimesAsT(unnamed.err),
              "zorvale-cli: warning: " + sites_ + ": 6 of 6 sites lie outside " + dem_ +
                  ", and their coordinates look like longitude and latitude, which the grid's "
                  "are not; if they are, name their coordinate system: --points-crs EPSG:4326\n"
                  "zorvale-cli: wrote " +
                  out_ +
                  " in T: 6 sites, 6 outside the grid, 0 on "
                  "no-data cells\n");
    // Sites in the grid's own metres that miss it are merely outside.
    WriteFile(folder_ / "metres.csv", "x,y\n499000,4600000\n499500,4600010\n");
    // The nearer site is 500 m west of the grid, and such numbers are too large for degrees, so
    // the expected output has no warning about longitude and latitude.
    const RunResult metres =
        Cli({"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
             "7", "--points", folder_ / "metres.csv", "--out", out_});
    EXPECT_EQ(metres.ShellStatus(), 0) << metres.Describe();
    EXPECT_EQ(WithTimesAsT(metres.err), "zorvale-cli: wrote " + out_ +
                                            " in T: 2 sites, 2 outside the grid, 0 on no-data "
                                            "cells\n");

    // A grid without a coordinate system cannot take converted sites: a mistake, exit 2.
    const std::string plain = folder_.File("plain.asc");
    // A single cell with no .prj beside it, so nothing names the grid's system.
    WriteFile(plain, "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n5\n");
    const RunResult refused =
        Cli({"--dem", plain, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
             "7", "--points", sites_, "--points-crs", "EPSG:4326", "--out", out_});
    EXPECT_EQ(refused.ShellStatus(), 2) << refused.Describe();
    EXPECT_EQ(refused.err, "zorvale-cli: " + plain +
                               ": has no coordinate system to convert the sites of " + sites_ +
                               " into from EPSG:4326\n");
}

}  // namespace
