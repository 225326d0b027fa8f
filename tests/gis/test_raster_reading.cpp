// Rasters read as GDAL means their cells: in the unit the band declares, in every spelling GDAL
// gives for feet; through the band's scale and offset; with the cells its mask marks invalid as
// no-data. Each raster is made with GDAL as the test runs and read by zorvale-cli as a user runs
// it; the temperatures are July's of the built-in table with the station at 15 degrees, 1200 m:
// 1501 m is 12.41, 900 m after it 17.58 (the upper band's 0.86 carried), 1200 m 15.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "raster_files.h"
#include "scratch_folder.h"

namespace {

using namespace zorvale::test_support;

RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// A raster of one row of four cells.
RasterRecipe Row(std::vector<double> cells, GDALDataType type, std::optional<double> noData) {
    RasterRecipe recipe;
    recipe.columns = static_cast<int>(cells.size());
    recipe.cells = std::move(cells);
    recipe.type = type;
    recipe.noData = noData;
    return recipe;
}

RasterRecipe WithUnit(RasterRecipe recipe, std::string unit) {
    recipe.unitType = std::move(unit);
    return recipe;
}

RasterRecipe Scaled(RasterRecipe recipe, std::optional<double> scale,
                    std::optional<double> offset) {
    recipe.scale = scale;
    recipe.offset = offset;
    return recipe;
}

RasterRecipe Masked(RasterRecipe recipe, std::vector<double> mask, bool asAlpha = false) {
    recipe.mask = std::move(mask);
    recipe.maskAsAlpha = asAlpha;
    if (asAlpha) recipe.bands = 2;
    return recipe;
}

struct ReadCase {
    const char* name;
    RasterRecipe recipe;
    std::string anchorElevation;     // in the raster's unit
    std::vector<std::string> lines;  // the temperature grid's cell lines, CR LF ended
    std::string noDataLine;          // its header's last line
    std::string warning;             // what the run says on standard error, if anything
};

const std::vector<std::string> kJuly = {" 12.41 \r\n", " 17.58 \r\n", "-9999 \r\n", " 15 \r\n"};

std::string UnitWarning(const std::string& dem, const std::string& unit) {
    return "zorvale-cli: warning: " + dem + ": its elevations are in " + unit +
           ", as the raster says; they and the station's elevation are converted to metres\n";
}

class RasterReadingTest : public ::testing::Test {
  protected:
    // Runs July on the case's raster into an ESRI ASCII grid, and checks what the user sees.
    void ExpectRead(const ReadCase& c) {
        SCOPED_TRACE(c.name);
        const std::string dem = folder_.File("dem.tif");
        const std::string out = folder_.File("t.asc");
        MakeRaster(dem, c.recipe);
        const RunResult run = Cli({"--dem", dem, "--anchor-temperature", "15", "--anchor-elevation",
                                   c.anchorElevation, "--month", "7", "--out", out, "--quiet"});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_EQ(run.err, c.warning.empty() ? "" : UnitWarning(dem, c.warning));
        const std::vector<std::string> lines = Lines(ReadFile(out).value_or(""));
        ASSERT_EQ(lines.size(), 6 + c.lines.size());
        EXPECT_EQ(lines[5], c.noDataLine + "\r\n");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), c.lines);
    }
    ScratchFolder folder_;
};

// Elevations whose metres are exact in their unit: 5000 ft is 1524 m, 2500 ft 762 m, 3750 ft
// 1143 m; 3937 US survey feet are 1200 m, 1968.5 are 600 m. 5854 US survey feet are 9.97 in July
// from a station at 3937: taken as the foot, cell and station alike, they would be 9.98.
TEST_F(RasterReadingTest, EverySpellingOfTheFootIsTakenInItsOwnFoot) {
    const std::vector<std::string> feet = {" 11.72 \r\n", " 18.28 \r\n", "-9999 \r\n", " 15 \r\n"};
    const std::vector<std::string> usFeet = {" 9.97 \r\n", " 20.16 \r\n", "-9999 \r\n", " 15 \r\n"};
    const RasterRecipe inFeet = Row({5000, 2500, -9999, 3750}, GDT_Float32, -9999.0);
    const RasterRecipe inUsFeet = Row({5854, 1968.5, -9999, 3937}, GDT_Float32, -9999.0);
    std::vector<ReadCase> cases;
    for (const char* unit : {"ft", "Foot", "feet", "international foot"}) {
        cases.push_back(
            {unit, WithUnit(inFeet, unit), "3750", feet, "NODATA_value -9999 ", "feet"});
    }
    for (const char* unit : {"US survey foot", "US Survey Foot", "foot_us", "Foot_US", "ft-us"}) {
        cases.push_back({unit, WithUnit(inUsFeet, unit), "3937", usFeet, "NODATA_value -9999 ",
                         "US survey feet"});
    }
    // Scaled to US survey feet by the band's scale.
    cases.push_back(
        {"UInt16 tenths of US survey feet",
         Scaled(WithUnit(Row({58540, 19685, 65535, 39370}, GDT_UInt16, 65535.0), "US survey foot"),
                0.1, std::nullopt),
         "3937", usFeet, "NODATA_value -9999 ", "US survey feet"});
    for (const ReadCase& c : cases) ExpectRead(c);
}

TEST_F(RasterReadingTest, ScaleAndOffsetAreAppliedAndNoDataIsTheRawValue) {
    const std::vector<ReadCase> cases = {
        {"Int16 with an offset of 1000",
         Scaled(Row({501, -100, -32768, 200}, GDT_Int16, -32768.0), std::nullopt, 1000.0), "1200",
         kJuly, "NODATA_value -9999 ", ""},
        // Taken as metres, 15010 would be warned of as perhaps feet.
        {"Int16 in decimetres",
         Scaled(Row({15010, 9000, -32768, 12000}, GDT_Int16, -32768.0), 0.1, std::nullopt), "1200",
         kJuly, "NODATA_value -9999 ", ""},
        // The raw no-data value 0 is no-data; the raw 2000 is 0 m, an elevation.
        {"UInt16 whose raw no-data value is an elevation when scaled",
         Scaled(Row({5002, 3800, 0, 2000}, GDT_UInt16, 0.0), 0.5, -1000.0),
         "1200",
         {" 12.41 \r\n", " 17.58 \r\n", "-9999 \r\n", " 25.32 \r\n"},
         "NODATA_value -9999 ",
         ""},
        // The raw -9999 is an elevation, -9998 m; the raw -10000 is -9999 m, which is no-data.
        {"Float32 with a raw -9999",
         Scaled(Row({1500, -9999, -10000, 1199}, GDT_Float32, std::nullopt), std::nullopt, 1.0),
         "1200",
         {" 12.41 \r\n", " 111.3 \r\n", "-9999 \r\n", " 15 \r\n"},
         "NODATA_value -9999 ",
         ""},
    };
    for (const ReadCase& c : cases) ExpectRead(c);
}

TEST_F(RasterReadingTest, CellsTheMaskMarksInvalidAreNoData) {
    const std::vector<double> third = {255, 255, 0, 255};
    const std::vector<ReadCase> cases = {
        // 1400, in the lower band, would be 15.00 or less if it were read.
        {"an internal mask", Masked(Row({1501, 900, 1400, 1200}, GDT_Float32, std::nullopt), third),
         "1200", kJuly, "NODATA_value -9999 ", ""},
        // GDAL takes an alpha band for a mask in a raster of bytes or UInt16.
        {"an alpha band",
         Masked(Row({1501, 900, 1400, 1200}, GDT_UInt16, std::nullopt), {65535, 65535, 0, 65535},
                true),
         "1200", kJuly, "NODATA_value -9999 ", ""},
        {"a mask and a no-data value",
         Masked(Row({1501, -32768, 1400, 1200}, GDT_Float32, -32768.0), third),
         "1200",
         {" 12.41 \r\n", "-32768 \r\n", "-32768 \r\n", " 15 \r\n"},
         "NODATA_value -32768 ",
         ""},
        // Under a mask a cell may hold anything, NaN included.
        {"NaN under the mask",
         Masked(Row({1501, 900, std::nan(""), 1200}, GDT_Float32, std::nullopt), third), "1200",
         kJuly, "NODATA_value -9999 ", ""},
        {"a mask and a scale",
         Scaled(Masked(Row({15010, 9000, 14000, 12000}, GDT_Int16, std::nullopt), third), 0.1,
                std::nullopt),
         "1200", kJuly, "NODATA_value -9999 ", ""},
    };
    for (const ReadCase& c : cases) ExpectRead(c);
}

// The GeoTIFF written from a scaled band holds the temperatures and -9999 as its no-data value.
TEST_F(RasterReadingTest, AScaledBandGivesTheSameGeoTiff) {
    const std::string dem = folder_.File("dem.tif");
    const std::string out = folder_.File("t.tif");
    MakeRaster(dem, Scaled(Row({15010, 9000, -32768, 12000}, GDT_Int16, -32768.0), 0.1, 0.0));
    const RunResult run = Cli({"--dem", dem, "--anchor-temperature", "15", "--anchor-elevation",
                               "1200", "--month", "7", "--out", out, "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(run.err, "");
    const RasterRead read = ReadRaster(out);
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.noData, -9999.0);
    EXPECT_EQ(read.cells, (std::vector<float>{12.41F, 17.58F, -9999.0F, 15.0F}));
}

}  // namespace
