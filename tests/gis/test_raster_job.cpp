// Rasters in and out through the job that picks the road: the same numbers whatever the
// formats, the coordinate system kept, and nothing written when anything fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "calc/engine/grid_pass.h"
#include "file_bytes.h"
#include "gis/gdal_library.h"
#include "raster_files.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale;
using namespace zorvale::test_support;

const std::string kFixtures = ZORVALE_FIXTURES;

// The settings behind every job in these tests: 15 degrees at elevation 1200, in month 7. Because
// they are the same throughout, two runs on the same elevations can be compared cell by cell.
RunSettings July(const std::string& dem, const std::string& out) {
    RunSettings settings;
    settings.InputPath = dem;
    settings.OutputPath = out;
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;
    return settings;
}

// Runs one job with GDAL's formats available. It hands GridPass the raster support as its second
// argument; a test that calls GridPass without it gets the plain ASCII road. An empty format
// leaves the choice to the output's name.
PassOutcome RunJob(const std::string& dem, const std::string& out, const OutputFormat& format = {},
                   const PassOptions& options = {}) {
    PassRequest request = RequestOf(July(dem, out), options);
    request.format = format;
    return GridPass(request, &Rasters());
}

// Stricter than == in one way, since 0 and -0 differ in their bits, and looser in another: two
// NaNs match whatever their bits are, though == would never call them equal. It is also used below
// to find no-data cells, which may be NaN.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Every cell the same float, NaN matching NaN; the first difference is shown.
void ExpectSameCells(const std::vector<float>& actual, const std::vector<float>& expected) {
    // The sizes have to match before the loop, which uses one index for both lists. A failed
    // ASSERT leaves only this function; the test that called it goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(SameBits(actual[i], expected[i]))
            << "cell " << i << ": " << actual[i] << " instead of " << expected[i];
    }
}

// A recipe with the name shown when its case fails. The same recipe makes both the raster and its
// ASCII twin.
struct DemCase {
    const char* name;
    RasterRecipe recipe;
};

// Builds the elevation grids for the comparison of formats. They differ in cell type, in layout
// (tiles, strips of one or seven rows) and in no-data value: none, one that a float holds exactly,
// NaN, and one beyond a float's range.
std::vector<DemCase> DemCases() {
    const auto terrain = [](int columns, int rows, GDALDataType type, std::optional<double> noData,
                            std::vector<std::string> options) {
        RasterRecipe recipe;
        recipe.columns = columns;
        recipe.rows = rows;
        recipe.type = type;
        recipe.noData = noData;
        recipe.options = std::move(options);
        // Terrain is given the no-data value too, so the cells and the value declared for them
        // agree.
        recipe.cells = Terrain(columns, rows, noData);
        if (type == GDT_Int16) {
            // An Int16 raster can hold only whole numbers. Rounding down here gives the ASCII twin
            // the same elevations; otherwise the two inputs would differ before any temperature
            // was worked out. A no-data value of -32768 is whole already and stays as it is.
            for (double& cell : recipe.cells) cell = std::floor(cell);
        }
        return recipe;
    };
    std::vector<DemCase> cases = {
        {"Float32, tiled", terrain(300, 200, GDT_Float32, std::nullopt,
                                   {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=32"})},
        {"Float32, striped, one row a strip",
         terrain(300, 200, GDT_Float32, -9999.0, {"BLOCKYSIZE=1", "COMPRESS=DEFLATE"})},
        {"Int16 with -32768 no-data", terrain(300, 200, GDT_Int16, -32768.0, {"TILED=YES"})},
        {"Float32 with NaN no-data", terrain(300, 200, GDT_Float32, std::nan(""), {})},
        {"Float64 whose no-data is not a float", terrain(40, 30, GDT_Float64, 1e300, {})},
        {"more rows than one band of them",
         terrain(2100, 1100, GDT_Float32, -32768.0, {"BLOCKYSIZE=7"})},
    };
    // The order matters: the coordinate system is set first and the case copied afterwards, so the
    // copy with three bands has it as well. These two cases are the ones that must produce a .prj;
    // the others must not.
    cases[0].recipe.system = "EPSG:32633";
    cases.push_back(cases[0]);
    cases.back().name = "three bands";
    // The cells stay those of the first case, so the job has to give the same temperatures however
    // many bands the input has.
    cases.back().recipe.bands = 3;
    return cases;
}

// Gives each test an empty folder of its own. Unlike a fixture with prepared input, it leaves
// every test to make its own grids.
class RasterJobTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
};

// One DEM as a raster and as an ESRI ASCII grid of the same values: the ASCII road gives the
// reference bytes, and every other pairing of formats must give the same temperatures.
TEST_F(RasterJobTest, TheSameDemGivesTheSameNumbersInEveryFormat) {
    // For each case four conversions are run: ASCII to ASCII for the reference, raster to ASCII,
    // raster to GeoTIFF, and ASCII to GeoTIFF. Then the summaries are compared and the folder is
    // emptied for the next case.
    for (const DemCase& c : DemCases()) {
        SCOPED_TRACE(c.name);
        const std::string tif = folder_.File("dem.tif");
        const std::string asc = folder_.File("dem.asc");
        MakeRaster(tif, c.recipe);
        MakeAsciiGrid(asc, c.recipe);

        // The reference has to be made first. ASSERT ends the test if it fails, since every later
        // comparison rests on it.
        ASSERT_EQ(RunJob(asc, folder_.File("ref.asc")).status, PassStatus::Written);
        const std::string reference = ReadFileOrThrow(folder_.File("ref.asc"));
        const std::vector<float> expected = AsciiCells(reference);
        // A raster holds no-data as the elevations' own value where a float holds it exactly.
        const double noData =
            !c.recipe.noData || *c.recipe.noData == 1e300 ? -9999.0 : *c.recipe.noData;
        std::vector<float> expectedRaster = expected;
        // The ASCII output spells no-data with the elevations' own value, or -9999 if they have
        // none. This is that value as it looks after being read back as a float.
        const float textNoData = static_cast<float>(c.recipe.noData.value_or(-9999.0));
        for (float& cell : expectedRaster) {
            // This changes something only in the case with 1e300, which a Float32 raster cannot
            // hold: its no-data cells become -9999. In the other cases a no-data cell is replaced
            // by the same value, such as -32768 by -32768.
            if (SameBits(cell, textNoData)) cell = static_cast<float>(noData);
        }

        const PassOutcome toAscii = RunJob(tif, folder_.File("t.asc"));
        ASSERT_EQ(toAscii.status, PassStatus::Written) << toAscii.message;
        // The bytes are compared, not just the numbers, so the header and the way each number is
        // written must match the reference too.
        EXPECT_EQ(ReadFileOrThrow(folder_.File("t.asc")), reference);
        EXPECT_EQ(toAscii.inputFormat, "GeoTIFF");
        EXPECT_EQ(toAscii.outputFormat, "ESRI ASCII grid");
        // The number of bands in the input, 3 in the last case, though only one of them is used.
        EXPECT_EQ(toAscii.bandCount, c.recipe.bands);
        // A .prj may appear only when the elevations have a coordinate system; an empty one beside
        // the other grids would fail here.
        EXPECT_EQ(fs::exists(folder_ / "t.prj"), !c.recipe.system.empty());

        const PassOutcome toTif = RunJob(tif, folder_.File("t.tif"));
        ASSERT_EQ(toTif.status, PassStatus::Written) << toTif.message;
        const RasterRead written = ReadRaster(folder_.File("t.tif"));
        EXPECT_EQ(written.type, GDT_Float32);
        // The output has a single band for the single month, also when the input has three.
        EXPECT_EQ(written.bands, 1);
        ExpectSameCells(written.cells, expectedRaster);
        // Has to hold before the optional is read in the lines below.
        ASSERT_TRUE(written.noData);
        // NaN is not equal to itself, so the comparison in the other branch would fail even when
        // the value is right.
        if (std::isnan(noData)) {
            EXPECT_TRUE(std::isnan(*written.noData));
        } else {
            EXPECT_EQ(*written.noData, noData);
        }
        EXPECT_EQ(written.geoTransform, c.recipe.geoTransform);

        const PassOutcome fromAscii = RunJob(asc, folder_.File("a.tif"));
        ASSERT_EQ(fromAscii.status, PassStatus::Written) << fromAscii.message;
        EXPECT_EQ(fromAscii.inputFormat, "ESRI ASCII grid");
        const RasterRead fromText = ReadRaster(folder_.File("a.tif"));
        // An ASCII input must lead to the same cells as the raster, with no-data again in the form
        // a float can hold.
        ExpectSameCells(fromText.cells, expectedRaster);
        EXPECT_EQ(fromText.geoTransform, c.recipe.geoTransform);

        // The summary is the one GridPass gives.
        const PassOutcome ascii = RunJob(asc, folder_.File("ref.asc"));
        // The job was given one month, so there is one summary to compare. The numbers come from a
        // repeated ASCII run and must agree exactly, the lowest and highest temperature included.
        for (const PassOutcome* other : {&toAscii, &toTif, &fromAscii}) {
            EXPECT_EQ(other->summaries.at(0).cells, ascii.summaries.at(0).cells);
            EXPECT_EQ(other->summaries.at(0).noDataCells, ascii.summaries.at(0).noDataCells);
            EXPECT_EQ(other->summaries.at(0).lowest, ascii.summaries.at(0).lowest);
            EXPECT_EQ(other->summaries.at(0).highest, ascii.summaries.at(0).highest);
        }
        // The next case uses the same names, so everything goes. Some cases make no t.prj;
        // fs::remove just returns false for a file that is not there.
        for (const char* name :
             {"dem.tif", "dem.asc", "ref.asc", "t.asc", "t.prj", "t.tif", "a.tif"}) {
            fs::remove(folder_ / name);
        }
        // Whatever remains was not on the list, such as a temporary file or notes that GDAL wrote
        // beside a grid.
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{}) << "a file was left behind";
    }
}

// Checks the layout a GeoTIFF gets when the user says nothing, then that the user's own options
// win. At 600 by 300 the grid is larger than one 256 by 256 tile in both directions.
TEST_F(RasterJobTest, AGeoTiffIsTiledDeflatedFloat32UnlessToldOtherwise) {
    RasterRecipe recipe;
    recipe.columns = 600;
    recipe.rows = 300;
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    MakeRaster(folder_.File("dem.tif"), recipe);

    // The longer ending .tiff leads to the GTiff driver without a format being named, just as .tif
    // does.
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("t.tiff")).status, PassStatus::Written);
    const RasterRead plain = ReadRaster(folder_.File("t.tiff"));
    EXPECT_EQ(plain.driver, "GTiff");
    EXPECT_EQ(plain.compression, "DEFLATE");
    EXPECT_EQ(plain.predictor, "3");
    EXPECT_EQ(plain.blockWidth, 256);
    EXPECT_EQ(plain.blockHeight, 256);

    // The driver's name is left empty, so the output's name still picks the format and only the
    // creation options are the user's.
    const OutputFormat lzw{"", {"COMPRESS=LZW", "TILED=NO"}};
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("lzw.tif"), lzw).status,
              PassStatus::Written);
    const RasterRead options = ReadRaster(folder_.File("lzw.tif"));
    EXPECT_EQ(options.compression, "LZW");
    // Without tiles a block is a strip across the whole grid, so its width is the 600 columns.
    EXPECT_EQ(options.blockWidth, 600);
    // Both compressions are lossless, so the layout must not change a single cell.
    ExpectSameCells(options.cells, plain.cells);
}

// Names the driver for outputs whose endings are not .tif or .asc, and compares each with a
// GeoTIFF made from the same elevations.
TEST_F(RasterJobTest, OtherFormatsByDriverName) {
    RasterRecipe recipe;
    recipe.columns = 50;
    recipe.rows = 40;
    recipe.system = "EPSG:4326";
    // Degrees this time, with cells of a quarter: 50 columns reach from 10 to 22.5 east, and 40
    // rows from 50 down to 40 north.
    recipe.geoTransform = std::array<double, 6>{10.0, 0.25, 0.0, 50.0, 0.0, -0.25};
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    MakeRaster(folder_.File("dem.tif"), recipe);
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("ref.tif")).status, PassStatus::Written);
    const RasterRead reference = ReadRaster(folder_.File("ref.tif"));

    struct Format {
        const char* driver;
        const char* name;
        std::vector<std::string> files;  // what the folder holds beside the elevations
    };
    // HFA writes through Create; GDAL's own ASCII grid only copies a finished raster.
    for (const Format& f :
         {Format{"HFA", "t.img", {"t.img"}}, Format{"AAIGrid", "t.grd", {"t.grd", "t.prj"}}}) {
        SCOPED_TRACE(f.driver);
        // The driver is named without creation options, so each one works with its own defaults.
        const PassOutcome outcome =
            RunJob(folder_.File("dem.tif"), folder_.File(f.name), {f.driver, {}});
        ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        const RasterRead written = ReadRaster(folder_.File(f.name));
        EXPECT_EQ(written.driver, f.driver);
        ExpectSameCells(written.cells, reference.cells);
        // Compared by meaning and not as text, because drivers may write the same coordinate
        // system in different words.
        EXPECT_TRUE(SameSystem(written.systemWkt, reference.systemWkt)) << written.systemWkt;
        EXPECT_EQ(written.geoTransform, recipe.geoTransform);
        // The whole folder is listed, not just the expected files, so a temporary file left by a
        // driver that copies a finished raster would be found. The list is sorted to match the
        // order of Names.
        std::vector<std::string> names = {"dem.tif", "ref.tif"};
        names.insert(names.end(), f.files.begin(), f.files.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_.Names(), names);
        // The list built in the next round holds only that round's files, so this round's have to
        // go.
        for (const std::string& file : f.files) fs::remove(folder_ / file);
    }
}

// Follows one coordinate system along a chain: from a GeoTIFF to a .prj, from there to a copied
// .prj and into another GeoTIFF. A grid without a system is tried at the end.
TEST_F(RasterJobTest, TheCoordinateSystemTravelsWithTheGrid) {
    RasterRecipe recipe;
    recipe.columns = 30;
    recipe.rows = 20;
    recipe.system = "EPSG:32633";
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    MakeRaster(folder_.File("dem.tif"), recipe);
    const std::string systemWkt = ReadRaster(folder_.File("dem.tif")).systemWkt;

    // GeoTIFF in, ASCII out: a .prj in ESRI's WKT, as GDAL's own ASCII grid writer gives it.
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("t.asc")).status, PassStatus::Written);
    const std::string prj = ReadFileOrThrow(folder_.File("t.prj"));
    // Only the opening is compared. The names with underscores and the GCS_ in front are ESRI's
    // spelling, which shows that GDAL's usual WKT was not written as it is.
    EXPECT_EQ(prj.rfind("PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\"", 0), 0U) << prj;
    EXPECT_TRUE(SameSystem(ReadRaster(folder_.File("t.asc")).systemWkt, systemWkt));

    // ASCII with a .prj in: the .prj copied byte for byte beside an ASCII output, and the system
    // inside a GeoTIFF output.
    fs::rename(folder_ / "t.asc", folder_ / "dem2.asc");
    // The .prj is found by the grid's base name, so both files have to be renamed alike for the
    // next jobs to see the system.
    fs::rename(folder_ / "t.prj", folder_ / "dem2.prj");
    ASSERT_EQ(RunJob(folder_.File("dem2.asc"), folder_.File("u.asc")).status, PassStatus::Written);
    EXPECT_EQ(ReadFile(folder_.File("u.prj")), prj);
    ASSERT_EQ(RunJob(folder_.File("dem2.asc"), folder_.File("u.tif")).status, PassStatus::Written);
    EXPECT_TRUE(SameSystem(ReadRaster(folder_.File("u.tif")).systemWkt, systemWkt));

    // No coordinate system, no .prj.
    recipe.system.clear();
    // The same cells once more, now without a system, so only that can account for the missing
    // .prj.
    MakeRaster(folder_.File("plain.tif"), recipe);
    ASSERT_EQ(RunJob(folder_.File("plain.tif"), folder_.File("v.asc")).status, PassStatus::Written);
    EXPECT_FALSE(fs::exists(folder_ / "v.prj"));
    EXPECT_EQ(ReadRaster(folder_.File("v.asc")).systemWkt, "");
}

// Fixes the exact text of the ASCII output, spaces and line ends included, for a grid whose cells
// are not square and for one without a geotransform.
TEST_F(RasterJobTest, AnAsciiHeaderAsGdalWritesIt) {
    RasterRecipe recipe;
    recipe.columns = 2;
    recipe.rows = 3;
    recipe.cells = {1200, 1500, 2990.75, -9999, 1000, 4600};
    recipe.noData = -32768.0;
    // The geotransform gives the top edge, 36.75, while the ASCII header wants the bottom one.
    // Three rows of 0.25 take off 0.75, which gives the 36 expected below.
    recipe.geoTransform = std::array<double, 6>{-120.5, 0.5, 0.0, 36.75, 0.0, -0.25};
    MakeRaster(folder_.File("dem.tif"), recipe);
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("t.asc")).status, PassStatus::Written);
    // The cells are 0.5 by 0.25, so the header needs dx and dy in place of a single cellsize. Each
    // value has a line of its own, though the grid has two columns. Numbers below 1 lose their
    // leading zero, as in -.4, and a value that is not negative starts with a space. The fourth
    // cell, -9999 in the recipe, comes out as the no-data value the header declares, -32768.
    EXPECT_EQ(ReadFile(folder_.File("t.asc")),
              "ncols 2 \r\nnrows 3 \r\nxllcorner -120.5 \r\nyllcorner 36 \r\ndx .5 \r\n"
              "dy .25 \r\nNODATA_value -32768 \r\n 15 \r\n 10.38 \r\n-.4 \r\n-32768 \r\n"
              " 16.72 \r\n-14.24 \r\n");

    // No geotransform: the cells are their own unit, from the origin.
    recipe.geoTransform.reset();
    recipe.noData.reset();
    MakeRaster(folder_.File("bare.tif"), recipe);
    ASSERT_EQ(RunJob(folder_.File("bare.tif"), folder_.File("bare.asc")).status,
              PassStatus::Written);
    // Only the header and the first two cells are compared. Square cells of size 1 bring back the
    // single cellsize line, and with no no-data value in the elevations the header declares -9999.
    // The lower left corner is at 0 and is not moved down by the three rows.
    EXPECT_EQ(ReadFileOrThrow(folder_.File("bare.asc"))
                  .rfind("ncols 2 \r\nnrows 3 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 1 \r\n"
                         "NODATA_value -9999 \r\n 15 \r\n 10.38 \r\n",
                         0),
              0U);
}

// A VRT is a small XML file that points to other rasters. The job has to read through it and give
// the same cells as when it reads the raster directly.
TEST_F(RasterJobTest, AVrtMosaicIsReadLikeItsRasters) {
    RasterRecipe recipe;
    recipe.columns = 64;
    recipe.rows = 48;
    recipe.cells = Terrain(recipe.columns, recipe.rows, -32768.0);
    recipe.noData = -32768.0;
    MakeRaster(folder_.File("dem.tif"), recipe);
    // The size and the no-data value repeat those of dem.tif and have to be changed together with
    // the recipe. With relativeToVRT the source is looked up beside the .vrt, so the test does not
    // depend on the working folder.
    const std::string vrt =
        "<VRTDataset rasterXSize=\"64\" rasterYSize=\"48\">\n"
        "  <GeoTransform>500000, 30, 0, 4600020, 0, -30</GeoTransform>\n"
        "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
        "    <NoDataValue>-32768</NoDataValue>\n"
        "    <SimpleSource><SourceFilename relativeToVRT=\"1\">dem.tif"
        "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n"
        "  </VRTRasterBand>\n</VRTDataset>\n";
    WriteFile(folder_.File("mosaic.vrt"), vrt);
    const PassOutcome outcome = RunJob(folder_.File("mosaic.vrt"), folder_.File("t.tif"));
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    // The format reported is that of the file the user named, not of the raster behind it.
    EXPECT_EQ(outcome.inputFormat, "Virtual Raster");
    ASSERT_EQ(RunJob(folder_.File("dem.tif"), folder_.File("ref.tif")).status, PassStatus::Written);
    ExpectSameCells(ReadRaster(folder_.File("t.tif")).cells,
                    ReadRaster(folder_.File("ref.tif")).cells);
}

// Each failure: a one-line message naming the right file, the old output untouched, nothing
// left beside it.
TEST_F(RasterJobTest, FailuresWriteNothing) {
    RasterRecipe good;
    good.columns = 300;
    good.rows = 300;
    good.cells = Terrain(good.columns, good.rows, std::nullopt);
    good.options = {"TILED=YES", "COMPRESS=DEFLATE"};
    MakeRaster(folder_.File("good.tif"), good);

    MakeRaster(folder_.File("truncated.tif"), good);
    // Half of the file is gone, but its beginning is still that of a GeoTIFF.
    fs::resize_file(folder_ / "truncated.tif", fs::file_size(folder_ / "truncated.tif") / 2);

    RasterRecipe rotated = good;
    // The third and fifth numbers turn the grid. The two 2s are small beside the cell size of 30,
    // and the grid must still be refused, not taken as nearly straight.
    rotated.geoTransform = std::array<double, 6>{500000, 30, 2, 4600020, 2, -30};
    rotated.options = {};
    MakeRaster(folder_.File("rotated.tif"), rotated);

    // Cells 30 wide and 0 tall: a grid with no extent north to south.
    RasterRecipe flat = rotated;
    flat.geoTransform = std::array<double, 6>{500000, 30, 0, 4600020, 0, 0};
    MakeRaster(folder_.File("flat.tif"), flat);

    RasterRecipe southUp = good;
    // The last number is the step from one row to the next. Positive, it makes the rows run from
    // south to north, which an ASCII grid has no way to say.
    southUp.geoTransform = std::array<double, 6>{500000, 30, 0, 4600020, 0, 30};
    southUp.options = {};
    MakeRaster(folder_.File("south_up.tif"), southUp);

    RasterRecipe withNaN = good;
    withNaN.options = {};
    // Counted from 0 this is row 4 and column 7 of 300 columns. The message counts from 1, hence
    // the row 5, column 8 expected below.
    withNaN.cells[300 * 4 + 7] = std::nan("");
    withNaN.system = "EPSG:32633";  // so that an ASCII output would have had a .prj
    MakeRaster(folder_.File("nan_cell.tif"), withNaN);

    WriteFile(folder_.File("words.tif"), "not a raster at all\n");
    WriteFile(folder_.File("bad.prj"), "PROJCS[nonsense\n");
    fs::copy_file(kFixtures + "/seven_cells.asc", folder_ / "bad.asc");

    // One job that has to fail. The message is checked at its start, and messageHas is for words
    // that follow a part the test leaves open, such as the numbers of the geotransform in the case
    // of flat.tif.
    struct Failure {
        const char* name;
        std::string dem;
        std::string out;
        OutputFormat format;
        PassStatus status;
        std::string messageStart;
        std::string messageHas;
    };
    const std::string t = folder_.File("t.tif");
    const std::string a = folder_.File("t.asc");
    // The file named in each message shows where the trouble lies. Errors in the elevations name
    // the input, while a refused format or option and a folder that is missing name the output.
    // The good input is used for those, so nothing else can be the cause.
    const std::vector<Failure> failures = {
        {"truncated GeoTIFF",
         folder_.File("truncated.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("truncated.tif") + ": ",
         ""},
        {"rotated",
         folder_.File("rotated.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("rotated.tif") + ": the grid is rotated",
         ""},
        {"cells of no height",
         folder_.File("flat.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("flat.tif") + ": cannot read the elevation grid: its geotransform (",
         ") gives its cells no size or no place"},
        {"rows from south to north into ASCII",
         folder_.File("south_up.tif"),
         a,
         {},
         PassStatus::InputError,
         folder_.File("south_up.tif") + ": the rows run from south",
         ""},
        {"a NaN cell without NaN no-data",
         folder_.File("nan_cell.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("nan_cell.tif") + ": row 5, column 8: NaN",
         ""},
        {"a NaN cell into ASCII: no .prj either",
         folder_.File("nan_cell.tif"),
         a,
         {},
         PassStatus::InputError,
         folder_.File("nan_cell.tif") + ": row 5, column 8: NaN",
         ""},
        {"not a raster",
         folder_.File("words.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("words.tif") + ": cannot read the elevation grid: ",
         ""},
        {"missing",
         folder_.File("missing.tif"),
         t,
         {},
         PassStatus::InputError,
         folder_.File("missing.tif") + ": cannot read the elevation grid: No such file",
         ""},
        {"no such driver",
         folder_.File("good.tif"),
         t,
         {"NoSuchFormat", {}},
         PassStatus::Refused,
         t + ": GDAL has no raster format named 'NoSuchFormat'",
         ""},
        {"a driver that only reads",
         folder_.File("good.tif"),
         t,
         {"CEOS", {}},
         PassStatus::Refused,
         t + ": GDAL's CEOS format can be read but not written",
         ""},
        {"a bad creation option",
         folder_.File("good.tif"),
         t,
         {"", {"COMPRESS=NOSUCH"}},
         PassStatus::Refused,
         t + ": cannot create the temperature grid: ",
         ""},
        {"into the input itself",
         folder_.File("good.tif"),
         folder_.File("good.tif"),
         {},
         PassStatus::SameFile,
         folder_.File("good.tif") + ": is the elevation grid itself",
         ""},
        {"into a missing folder",
         folder_.File("good.tif"),
         folder_.File("no/t.tif"),
         {},
         PassStatus::OutputError,
         folder_.File("no/t.tif") + ": ",
         ""},
    };
    // Both outputs exist before the first job, so each failure shows whether an earlier grid is
    // kept and not only whether a new one is absent.
    WriteFile(t, "old");
    WriteFile(a, "old");
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Taken anew for each case, so that one case which changes a file does not make all the
        // later ones fail too.
        const auto before = folder_.Snapshot();
        const PassOutcome outcome = RunJob(f.dem, f.out, f.format);
        EXPECT_EQ(outcome.status, f.status);
        EXPECT_EQ(outcome.message.rfind(f.messageStart, 0), 0U) << outcome.message;
        EXPECT_NE(outcome.message.find(f.messageHas), std::string::npos) << outcome.message;
        // The message must be one line without a line break at its end, even where part of it
        // comes from GDAL.
        EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
}

// Reads the same faulty text twice, once without raster support and once on the way to a GeoTIFF.
// The user should see the same message whatever the output is.
TEST_F(RasterJobTest, ABadCellOfAnAsciiGridReadsAsItDoesOnTheAsciiRoad) {
    const std::string dem = kFixtures + "/bad_cell.asc";
    const PassOutcome ascii = GridPass(July(dem, folder_.File("t.asc")));
    const PassOutcome raster = RunJob(dem, folder_.File("t.tif"));
    EXPECT_EQ(raster.status, PassStatus::InputError);
    EXPECT_EQ(raster.message, ascii.message);
    // The elevations lie in the fixtures folder, so the test's own folder must be completely empty
    // after two failed jobs.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// Cancels a job in the middle on each of the three roads that involve a raster. The grid of a
// million cells is there to make a run report its progress at least twice.
TEST_F(RasterJobTest, CancelStopsEveryRoadWithNothingWritten) {
    RasterRecipe recipe;
    recipe.columns = 1000;
    recipe.rows = 1000;
    recipe.cells = Terrain(recipe.columns, recipe.rows, std::nullopt);
    MakeRaster(folder_.File("dem.tif"), recipe);
    MakeAsciiGrid(folder_.File("dem.asc"), recipe);
    for (const auto& [dem, out] : {std::pair{"dem.tif", "t.tif"}, std::pair{"dem.tif", "t.asc"},
                                   std::pair{"dem.asc", "t.tif"}}) {
        SCOPED_TRACE(std::string(dem) + " to " + out);
        WriteFile(folder_.File(out), "old");
        const auto before = folder_.Snapshot();
        // The options hold only a pointer to this flag, so it has to outlive the job. A new one in
        // each round keeps a cancelled road from stopping the next.
        std::atomic<bool> cancel{false};
        std::uint64_t reports = 0;
        std::uint64_t last = 0;
        PassOptions options;
        options.cancel = &cancel;
        // Called while the job runs. The counts may repeat but must not go down or pass the total.
        // The second call raises the flag, at a point where the job has already begun its work.
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_LE(done, total);
            EXPECT_GE(done, last);
            last = done;
            if (++reports == 2) cancel = true;
        };
        const PassOutcome outcome = RunJob(folder_.File(dem), folder_.File(out), {}, options);
        EXPECT_EQ(outcome.status, PassStatus::Cancelled);
        // Exactly two: no further report may come once the flag is set. A job that ran on to its
        // end, or that gave only one report, would fail as well.
        EXPECT_EQ(reports, 2U);
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
}

// A .prj that GDAL cannot read goes as it stands beside an ESRI ASCII output; a GeoTIFF gets no
// coordinate system, and the outcome says so in one line.
TEST_F(RasterJobTest, AnUnreadablePrjIsCopiedForAsciiAndLeftOutOfAGeoTiffWithAWarning) {
    const std::string prj = "PROJCS[nonsense\n";
    // The grid itself is good and only its .prj is nonsense, so the jobs must succeed and not
    // report an input error.
    fs::copy_file(kFixtures + "/seven_cells.asc", folder_ / "bad.asc");
    WriteFile(folder_.File("bad.prj"), prj);

    const PassOutcome ascii = RunJob(folder_.File("bad.asc"), folder_.File("t.asc"));
    ASSERT_EQ(ascii.status, PassStatus::Written) << ascii.message;
    // An ASCII output needs no understanding of the system, so the text is handed on unchanged.
    EXPECT_EQ(ReadFile(folder_ / "t.prj"), prj);

    const PassOutcome tif = RunJob(folder_.File("bad.asc"), folder_.File("t.tif"));
    ASSERT_EQ(tif.status, PassStatus::Written) << tif.message;
    // Has to hold before the first warning is read, and it also rules out the same complaint being
    // made twice.
    ASSERT_EQ(tif.warnings.size(), 1U);
    // The warning names the elevation grid and not the .prj. What follows the last colon is the
    // reason, which the test leaves open.
    EXPECT_EQ(tif.warnings[0].rfind(folder_.File("bad.asc") +
                                        ": the coordinate system cannot be read, so the "
                                        "temperature grid has none: ",
                                    0),
              0U)
        << tif.warnings[0];
    // GDAL may put what a GeoTIFF cannot hold into such a file beside it. None is expected, as the
    // output simply has no system.
    EXPECT_FALSE(fs::exists(folder_ / "t.tif.aux.xml"));
}

}  // namespace
