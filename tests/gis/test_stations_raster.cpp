// Several stations on the roads of rasters: a GeoTIFF of elevations into a GeoTIFF of a band per
// month holds the values the ESRI ASCII road writes, with the stations and the method in its
// metadata; stations in longitude and latitude converted into the grid's projected system; the
// cross-validation alone from a raster.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "raster_files.h"
#include "scratch_folder.h"

namespace {

using namespace zorvale::test_support;

zorvale::test_support::RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

// 30 x 20 cells of 30 m in UTM zone 33 north, rising from 400 m in the west to 2600 m in the east.
RasterRecipe Dem() {
    RasterRecipe recipe;
    recipe.columns = 30;
    recipe.rows = 20;
    for (int r = 0; r < recipe.rows; ++r) {
        for (int c = 0; c < recipe.columns; ++c) {
            recipe.cells.push_back(r == 3 && c == 7 ? -9999.0 : 400.0 + 75.0 * c + 3.5 * r);
        }
    }
    recipe.noData = -9999.0;
    recipe.system = "EPSG:32633";
    return recipe;
}

// The metadata of a raster's own (not its bands'), a line KEY=VALUE each.
std::string RasterMetadata(const std::string& path) {
    GDALAllRegister();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    std::string text;
    if (!dataset) return text;
    for (char** item = dataset->GetMetadata(); item != nullptr && *item != nullptr; ++item) {
        text += std::string(*item) + "\n";
    }
    return text;
}

// The cells of an ESRI ASCII grid written, as floats.
std::vector<float> AsciiCells(const std::string& text) {
    std::vector<float> cells;
    std::size_t at = 0;
    for (int line = 0; line < 6; ++line) at = text.find('\n', at) + 1;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        cells.push_back(std::stof(text.substr(at, end - at)));
        at = end + 1;
    }
    return cells;
}

TEST(StationsRaster, StandardErrorsGoIntoAStackBesideTheTemperatures) {
    ScratchFolder folder;
    const std::string dem = folder.File("dem.tif");
    MakeRaster(dem, Dem());
    const std::string stations = folder.File("stations.csv");
    WriteFile(stations,
              "name,x,y,elevation,jan,jul\nWest,500100,4599900,420,2.5,21.5\n"
              "East,500850,4599500,2550,-9.5,9.0\nMiddle,500450,4599700,1500,-3,15.2\n"
              "North,500300,4599950,900,0.5,18.8\nSouth,500700,4599450,1900,-5.5,12.9\n");
    RunResult run =
        Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "1,7", "--method",
             "kriging", "--out", folder.File("t.tif"), "--error-out", folder.File("e.tif")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    run = Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "1,7", "--method",
               "kriging", "--out", folder.File("t_{month}.asc"), "--error-out",
               folder.File("e_{month}.asc")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const RasterRead errors = ReadRaster(folder.File("e.tif"));
    ASSERT_TRUE(errors.opened);
    ASSERT_EQ(errors.bands, 2);
    for (int band = 0; band < 2; ++band) {
        const std::string month = band == 0 ? "01" : "07";
        const std::vector<float> ascii =
            AsciiCells(ReadFile(folder.File("e_" + month + ".asc")).value_or(""));
        EXPECT_EQ(ascii, errors.bandCells[band]) << month;
    }
}

TEST(StationsRaster, AGeoTiffStackHoldsTheAsciiRoadsValuesAndNamesTheStations) {
    ScratchFolder folder;
    const std::string dem = folder.File("dem.tif");
    MakeRaster(dem, Dem());
    const std::string stations = folder.File("stations.csv");
    // Easting and northing in the grid's system: the grid runs from 500000 to 500900 east and
    // from 4599420 to 4600020 north.
    WriteFile(stations,
              "name,x,y,elevation,jan,jul\nWest,500100,4599900,420,2.5,21.5\n"
              "East,500850,4599500,2550,-9.5,9.0\nMiddle,500450,4599700,1500,-3,15.2\n");
    RunResult run = Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "1,7", "--out",
                         folder.File("t.tif")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    run = Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "1,7", "--out",
               folder.File("t_{month}.asc")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const RasterRead stack = ReadRaster(folder.File("t.tif"));
    ASSERT_TRUE(stack.opened);
    ASSERT_EQ(stack.bands, 2);
    for (int band = 0; band < 2; ++band) {
        const std::string month = band == 0 ? "01" : "07";
        std::vector<float> ascii =
            AsciiCells(ReadFile(folder.File("t_" + month + ".asc")).value_or(""));
        ASSERT_EQ(ascii.size(), stack.bandCells[band].size()) << month;
        EXPECT_EQ(ascii, stack.bandCells[band]) << month;
    }
    const std::string metadata = RasterMetadata(folder.File("t.tif"));
    EXPECT_NE(metadata.find("STATIONS=" + stations), std::string::npos) << metadata;
    // Three stations are too few for the default local regression: inverse distance, and the
    // file says so.
    EXPECT_NE(metadata.find("METHOD=local regression of temperature on elevation and position "
                            "where a month's stations allow, else each "
                            "station's temperature carried to the cell by the lapse rates, "
                            "weighted by inverse distance to the power 2"),
              std::string::npos)
        << metadata;
    EXPECT_EQ(metadata.find("STATION_ELEVATION"), std::string::npos) << metadata;
    // Three stations at three elevations: each month's rate fitted from them, by default.
    EXPECT_NE(metadata.find("LAPSE_TABLE=fitted from " + stations), std::string::npos) << metadata;
    // Two are too few to fit: the built-in table served, and the file says so.
    const std::string two = folder.File("two.csv");
    WriteFile(two,
              "name,x,y,elevation,jul\nWest,500100,4599900,420,21.5\n"
              "East,500850,4599500,2550,9.0\n");
    run = Cli({"--quiet", "--dem", dem, "--stations", two, "--month", "7", "--out",
               folder.File("two.tif")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_NE(RasterMetadata(folder.File("two.tif")).find("LAPSE_TABLE=built-in"),
              std::string::npos);

    // The same stations in longitude and latitude, converted by GDAL, give the same grid to
    // within the conversion's round trip: no cell a tenth of a degree away.
    const std::string lonLat = folder.File("lonlat.csv");
    WriteFile(lonLat,
              "name,x,y,elevation,jan,jul\nWest,15.001199075843,41.5507637787787,420,2.5,21.5\n"
              "East,15.010191578729,41.5471603824804,2550,-9.5,9.0\n"
              "Middle,15.0053956914893,41.5489621832623,1500,-3,15.2\n");
    run = Cli({"--quiet", "--dem", dem, "--stations", lonLat, "--stations-crs", "EPSG:4326",
               "--month", "7", "--out", folder.File("ll.asc")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::vector<float> converted = AsciiCells(ReadFile(folder.File("ll.asc")).value_or(""));
    ASSERT_EQ(converted.size(), stack.bandCells[1].size());
    int differing = 0;
    for (std::size_t i = 0; i < converted.size(); ++i) {
        if (std::fabs(converted[i] - stack.bandCells[1][i]) > 0.1F) ++differing;
    }
    EXPECT_EQ(differing, 0);
}

TEST(StationsRaster, StationsInDegreesOnAProjectedGridAreToldOf) {
    ScratchFolder folder;
    const std::string dem = folder.File("dem.tif");
    MakeRaster(dem, Dem());
    const std::string stations = folder.File("lonlat.csv");
    WriteFile(stations,
              "name,x,y,elevation,jul\nWest,15.0012,41.5508,420,21.5\n"
              "East,15.0102,41.5472,2550,9.0\n");
    const RunResult run = Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "7",
                               "--out", folder.File("t.asc")});
    EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(run.err, "zorvale-cli: warning: " + stations + ": none of its 2 stations lies on " +
                           dem +
                           ", and their coordinates look like longitude and latitude, which the "
                           "grid's are not; if they are, name their coordinate system: "
                           "--stations-crs EPSG:4326\n");
}

TEST(StationsRaster, TheCrossValidationAloneReadsARaster) {
    ScratchFolder folder;
    const std::string dem = folder.File("dem.tif");
    MakeRaster(dem, Dem());
    const std::string stations = folder.File("stations.csv");
    WriteFile(stations,
              "name,x,y,elevation,jul\nWest,500100,4599900,420,21.5\n"
              "East,500850,4599500,2550,9.0\nMiddle,500450,4599700,1500,15.2\n");
    const RunResult run = Cli({"--quiet", "--dem", dem, "--stations", stations, "--month", "7",
                               "--fit-lapse-rates", "--cross-validate", folder.File("cv.csv")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::string table = ReadFile(folder.File("cv.csv")).value_or("");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "name,month,observed,predicted,error,error_estimate");
    EXPECT_NE(table.find("\nMiddle,jul,15.2,"), std::string::npos) << table;
}

}  // namespace
