// The months of a run into one NetCDF file, as a user runs zorvale-cli: a CF time axis, the
// cells' coordinates and coordinate system, the run's description, and every month's cells the
// very floats of the GeoTIFF stack of the same run; nothing written when anything fails.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "calc/engine/grid_pass.h"
#include "child_process.h"
#include "file_bytes.h"
#include "gis/gdal_library.h"
#include "raster_files.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Runs the program with one fixed station, 15 degrees at an elevation of 1200, so that runs differ
// just in grid, months, output and the options in more. Those options go last, after --out and its
// file, so a case can add a flag and its value without disturbing the pairs before them.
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

// Compares bit patterns, not numbers: 0.0 and -0.0 count as different, and two NaNs of the same
// bits as equal. The size check must be the fatal one, since memcmp reads got.size() floats from
// both vectors and would run past the end of a shorter one. It ends this helper alone; the calling
// test goes on.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& wanted) {
    ASSERT_EQ(got.size(), wanted.size());
    EXPECT_EQ(std::memcmp(got.data(), wanted.data(), got.size() * sizeof(float)), 0);
}

// A NetCDF file as GDAL's multidimensional API reads it.
struct NetCdfRead {
    // Must stay declared before root: members are initialised in this order, and root's
    // initialiser asks the opened dataset for its group. Destruction runs the other way, so the
    // group is released before the dataset it came from.
    std::unique_ptr<GDALDataset> dataset;
    std::shared_ptr<GDALGroup> root;

    // A file that does not open leaves both members null instead of failing here, so each test
    // asserts root before it relies on what the readers below return.
    explicit NetCdfRead(const std::string& path)
        : dataset(GDALDataset::Open(path.c_str(), GDAL_OF_MULTIDIM_RASTER)),
          root(dataset ? dataset->GetRootGroup() : nullptr) {}

    // Null when the file did not open or has no such array; Text, Dimensions and Values all look
    // their array up here and turn null into an empty answer of their own.
    std::shared_ptr<GDALMDArray> Array(const std::string& name) const {
        return root ? root->OpenMDArray(name) : nullptr;
    }
    // Gives "(none)" when the file, the array, the attribute or its text is absent, so a missing
    // attribute shows up as a plain mismatch and can also be expected by name. The text belongs to
    // the attribute object, which value keeps alive until the returned string has copied it.
    std::string Text(const std::string& array, const std::string& attribute) const {
        const auto variable = Array(array);
        const auto value = variable ? variable->GetAttribute(attribute) : nullptr;
        const char* text = value ? value->ReadAsString() : nullptr;
        return text != nullptr ? text : "(none)";
    }
    std::string Global(const std::string& attribute) const {
        const auto value = root ? root->GetAttribute(attribute) : nullptr;
        const char* text = value ? value->ReadAsString() : nullptr;
        return text != nullptr ? text : "(none)";
    }
    // Each dimension as "name=size" in the array's storage order, slowest varying first, so one
    // comparison checks names, sizes and order together. An absent array gives an empty list.
    std::vector<std::string> Dimensions(const std::string& array) const {
        std::vector<std::string> names;
        if (const auto variable = Array(array)) {
            for (const auto& dimension : variable->GetDimensions()) {
                names.push_back(dimension->GetName() + "=" + std::to_string(dimension->GetSize()));
            }
        }
        return names;
    }
    // Reads the whole array, flattened with its last dimension varying fastest; GDAL converts the
    // stored type to the one asked for. Number must be float or double: whatever is not float is
    // read as Float64, so the buffer's elements have to be eight-byte doubles in that case. An
    // absent array gives an empty vector.
    template <typename Number>
    std::vector<Number> Values(const std::string& array) const {
        const auto variable = Array(array);
        if (!variable) return {};
        std::vector<Number> values(static_cast<std::size_t>(variable->GetTotalElementsCount()));
        std::vector<GUInt64> start(variable->GetDimensionCount(), 0);
        std::vector<std::size_t> count;
        for (const auto& dimension : variable->GetDimensions()) {
            count.push_back(static_cast<std::size_t>(dimension->GetSize()));
        }
        const auto type =
            GDALExtendedDataType::Create(std::is_same_v<Number, float> ? GDT_Float32 : GDT_Float64);
        // The two nulls stand for a step of one along each dimension and a tightly packed buffer.
        // The check is a non-fatal one because a fatal GoogleTest assertion needs a function that
        // returns void, and this one returns the values.
        EXPECT_TRUE(
            variable->Read(start.data(), count.data(), nullptr, nullptr, type, values.data()));
        return values;
    }
};

// GoogleTest builds a new fixture object for each test, so every test starts from the same recipe
// and its own dem.tif, and may add files or copy the recipe without affecting the others.
class NetCdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GDALAllRegister();
        // Wider than a chunk and taller than several, with no-data cells throughout, so that
        // every month's carried rate crosses them and the last row of chunks is a short one.
        recipe_.columns = 300;
        // With chunks of 64 rows and 256 columns, 150 rows split into 64, 64 and 22, and 300
        // columns into 256 and 44.
        recipe_.rows = 150;
        recipe_.noData = -32768;
        // Needs the columns, rows and no-data value set above, as it is built from them.
        recipe_.cells = Terrain(recipe_.columns, recipe_.rows, recipe_.noData);
        recipe_.system = "EPSG:32633";
        recipe_.type = GDT_Int16;
        // The raster is stored as Int16, so the heights are made whole first. The no-data value
        // -32768 is whole already and passes through floor unchanged.
        for (double& cell : recipe_.cells) cell = std::floor(cell);
        MakeRaster(folder_.File("dem.tif"), recipe_);
    }

    RasterRecipe recipe_;
    ScratchFolder folder_;
};

// Runs the same request twice, once to NetCDF and once to a GeoTIFF stack, and takes the stack as
// the reference for cells, place and summary. The NetCDF file is then read in two ways: as a plain
// raster with bands, and through the multidimensional API for its variables and attributes.
TEST_F(NetCdfTest, TwelveMonthsAreTheStacksCellsOnACfTimeAxisWithTheirPlace) {
    const std::string nc = folder_.File("t.nc");
    const std::string tif = folder_.File("t.tif");
    const RunResult run = Cli(folder_.File("dem.tif"), "all", nc);
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const RunResult stack = Cli(folder_.File("dem.tif"), "all", tif);
    ASSERT_EQ(stack.ShellStatus(), 0) << stack.Describe();
    // The summary of a stack's band, told of the file's step of time.
    std::string expected = WithTimesAsT(stack.err);
    // Rewrites each mention of a band of the stack into the matching time step of the NetCDF file.
    // The 6 is the length of " band " with both its spaces. The loop ends because the new text
    // does not contain the text searched for.
    for (std::size_t at; (at = expected.find(tif + " band ")) != std::string::npos;) {
        expected.replace(at, tif.size() + 6, nc + " time step ");
    }
    EXPECT_EQ(WithTimesAsT(run.err), expected);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.tif", "t.nc", "t.tif"}));

    // GDAL's raster view: a band per month, the stack's cells, place and no-data value.
    const RasterRead asRaster = ReadRaster(nc);
    const RasterRead reference = ReadRaster(tif);
    ASSERT_TRUE(asRaster.opened);
    EXPECT_EQ(asRaster.driver, "netCDF");
    // Fatal, because the loop below indexes bandCells up to 11.
    ASSERT_EQ(asRaster.bands, 12);
    for (int band = 0; band < 12; ++band) {
        SCOPED_TRACE("band " + std::to_string(band + 1));
        ExpectSameBits(asRaster.bandCells[band], reference.bandCells[band]);
    }
    EXPECT_EQ(asRaster.type, GDT_Float32);
    EXPECT_EQ(asRaster.noData, reference.noData);
    EXPECT_EQ(asRaster.geoTransform, reference.geoTransform);
    EXPECT_TRUE(SameSystem(asRaster.systemWkt, reference.systemWkt));

    // The variables as CF has them.
    const NetCdfRead file(nc);
    ASSERT_TRUE(file.root);
    EXPECT_EQ(file.Dimensions("temperature"),
              (std::vector<std::string>{"time=12", "y=150", "x=300"}));
    EXPECT_EQ(file.Text("temperature", "standard_name"), "air_temperature");
    EXPECT_EQ(file.Text("temperature", "units"), "degC");
    EXPECT_EQ(file.Text("temperature", "cell_methods"), "time: mean");
    EXPECT_EQ(file.Array("temperature")->GetNoDataValueAsDouble(), -32768.0);
    // The attribute holds the name of another variable, which carries the coordinate system; that
    // name is followed in the next two checks.
    const std::string mapping = file.Text("temperature", "grid_mapping");
    EXPECT_EQ(file.Text(mapping, "grid_mapping_name"), "transverse_mercator");
    EXPECT_TRUE(SameSystem(file.Text(mapping, "crs_wkt"), reference.systemWkt));
    EXPECT_EQ(file.Text("x", "standard_name"), "projection_x_coordinate");
    EXPECT_EQ(file.Text("x", "units"), "m");
    EXPECT_EQ(file.Text("y", "axis"), "Y");
    const auto xs = file.Values<double>("x");
    const auto ys = file.Values<double>("y");
    ASSERT_EQ(xs.size(), 300U);
    ASSERT_EQ(ys.size(), 150U);
    // Coordinates are cell centres, half a cell of 30 in from the grid's edge: 500000 + 15 at the
    // west, and 500000 + 299.5 * 30 = 508985 at the east. Rows run from north to south, so y falls
    // from 4600020 - 15 = 4600005 to 4595535. These values are exact in a double, hence the plain
    // equality.
    EXPECT_EQ(xs.front(), 500015.0);
    EXPECT_EQ(xs.back(), 500000.0 + 299.5 * 30.0);
    EXPECT_EQ(ys.front(), 4600005.0);
    EXPECT_EQ(ys.back(), 4600020.0 - 149.5 * 30.0);

    // Each month's middle in a common year, bounded by the month.
    EXPECT_EQ(file.Text("time", "units"), "days since 2001-01-01 00:00:00");
    EXPECT_EQ(file.Text("time", "calendar"), "standard");
    EXPECT_EQ(file.Text("time", "bounds"), "time_bounds");
    const auto times = file.Values<double>("time");
    const auto bounds = file.Values<double>("time_bounds");
    ASSERT_EQ(times.size(), 12U);
    ASSERT_EQ(bounds.size(), 24U);
    // Days before each month in a year of 365 days, with a thirteenth entry for the end of
    // December so that starts[month + 1] exists for every month. The bounds lie flat as start and
    // end pairs: July, index 6, has bounds[12] = 181 and bounds[13] = 212, and its time is (181 +
    // 212) / 2 = 196.5.
    const double starts[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    for (int month = 0; month < 12; ++month) {
        EXPECT_EQ(bounds[2 * month], starts[month]) << month + 1;
        EXPECT_EQ(bounds[2 * month + 1], starts[month + 1]) << month + 1;
        EXPECT_EQ(times[month], (starts[month] + starts[month + 1]) / 2) << month + 1;
    }

    // The run's description, and each month's station temperature along the axis.
    EXPECT_EQ(file.Global("Conventions"), "CF-1.8");
    EXPECT_EQ(file.Global("model"), "banded");
    EXPECT_EQ(file.Global("lapse_table"), "built-in");
    EXPECT_EQ(file.Global("station_elevation"), "1200");
    EXPECT_EQ(file.Text("station_temperature", "units"), "degC");
    EXPECT_EQ(file.Values<double>("station_temperature"), std::vector<double>(12, 15.0));

    // Compressed, and chunked a month and a band of rows at a time.
    const CPLStringList structure(CSLDuplicate(file.Array("temperature")->GetStructuralInfo()));
    EXPECT_STREQ(structure.FetchNameValue("COMPRESS"), "DEFLATE");
    EXPECT_EQ(file.Array("temperature")->GetBlockSize(), (std::vector<GUInt64>{1, 64, 256}));
    // The cells alone would take 12 * 300 * 150 * 4 = 2160000 bytes uncompressed; the whole file,
    // metadata included, must be smaller.
    EXPECT_LT(fs::file_size(nc), 12U * 300U * 150U * sizeof(float));
}

// Each case is one run, described by its arguments and by what every file it writes must hold. The
// files are removed after their checks, so cases can reuse a name and the closing check of the
// folder finds just the three input grids.
TEST_F(NetCdfTest, EveryWayOfAskingGivesTheMonthsOnItsTimeAxis) {
    RasterRecipe geographic = recipe_;
    geographic.system = "EPSG:4326";
    // Cells of 0.01 degrees with their upper left corner at longitude -120.5 and latitude 36.
    geographic.geoTransform = std::array<double, 6>{-120.5, 0.01, 0, 36.0, 0, -0.01};
    MakeRaster(folder_.File("geo.tif"), geographic);
    // The ESRI ASCII grid has no coordinate system: its coordinates are the grid's own.
    MakeAsciiGrid(folder_.File("dem.asc"), recipe_);
    struct Case {
        const char* what;
        std::string dem;
        std::string months;
        std::string out;
        std::vector<std::string> more;
        std::vector<std::string> files;  // each with its months' count
        std::vector<std::string> dimensions;
        std::string units;
    };
    const std::vector<Case> cases = {
        {"one month", "dem.tif", "7", "t.nc", {}, {"t.nc"}, {"time=1", "y=150", "x=300"}, "degC"},
        {"a file per month",
         "dem.tif",
         "1,7",
         "t_{month}.nc",
         {},
         {"t_01.nc", "t_07.nc"},
         {"time=1", "y=150", "x=300"},
         "degC"},
        {"--format netCDF, any name",
         "dem.tif",
         "1-3",
         "t.cdf",
         {"--format", "netCDF"},
         {"t.cdf"},
         {"time=3", "y=150", "x=300"},
         "degC"},
        {"a geographic grid, in degrees Fahrenheit",
         "geo.tif",
         "6,7",
         "t.nc",
         {"--temperature-unit", "F"},
         {"t.nc"},
         {"time=2", "lat=150", "lon=300"},
         "degF"},
        {"an ESRI ASCII grid without a coordinate system",
         "dem.asc",
         "6,7",
         "t.nc",
         {},
         {"t.nc"},
         {"time=2", "y=150", "x=300"},
         "degC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = Cli(folder_.File(c.dem), c.months, folder_.File(c.out), c.more);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        for (const std::string& name : c.files) {
            SCOPED_TRACE(name);
            const NetCdfRead file(folder_.File(name));
            ASSERT_TRUE(file.root);
            EXPECT_EQ(file.Dimensions("temperature"), c.dimensions);
            EXPECT_EQ(file.Text("temperature", "units"), c.units);
            EXPECT_EQ(file.Text("temperature", "standard_name"), "air_temperature");
            const std::string mapping = file.Text("temperature", "grid_mapping");
            if (c.dem == "dem.asc") {
                // Without a coordinate system there is no mapping to name, yet x still holds the
                // centres in the grid's own numbers.
                EXPECT_EQ(mapping, "(none)");
                EXPECT_EQ(file.Values<double>("x").front(), 500015.0);
            } else if (c.dem == "geo.tif") {
                EXPECT_EQ(file.Text(mapping, "grid_mapping_name"), "latitude_longitude");
                EXPECT_EQ(file.Text("lon", "units"), "degrees_east");
                EXPECT_EQ(file.Text("lat", "standard_name"), "latitude");
                // The centre of the northernmost row: 36.0 - 0.01 / 2.
                EXPECT_EQ(file.Values<double>("lat").front(), 35.995);
            }
            fs::remove(folder_ / name);
        }
    }
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "dem.tif", "geo.tif"}));
}

// Calls GridPass directly instead of running the program, with the years of the normals set in the
// request. Months and anchor temperatures pair up by index: -4.1 for January and -2.8 for
// December.
TEST_F(NetCdfTest, TheYearsOfTheNormalsMakeTheTimeAxisAClimatology) {
    zorvale::PassRequest request;
    request.elevations = folder_.File("dem.tif");
    request.anchorElevation = 1200.0F;
    request.months = {1.0F, 12.0F};
    request.anchorTemperatures = {-4.1, -2.8};
    request.outputs = {folder_.File("t.nc")};
    request.bandPerMonth = true;
    request.normalYears = std::array<int, 2>{1991, 2020};
    const zorvale::PassOutcome outcome = zorvale::GridPass(request, &zorvale::Rasters());
    ASSERT_EQ(outcome.status, zorvale::PassStatus::Written) << outcome.message;

    const NetCdfRead file(folder_.File("t.nc"));
    ASSERT_TRUE(file.root);
    EXPECT_EQ(file.Text("time", "units"), "days since 1991-01-01 00:00:00");
    EXPECT_EQ(file.Text("time", "climatology"), "climatology_bounds");
    EXPECT_EQ(file.Text("time", "bounds"), "(none)");
    EXPECT_EQ(file.Text("temperature", "cell_methods"),
              "time: mean within years time: mean over years");
    // January and December of 1991, and their ends in 2020: 29 years with 7 leap days to
    // 2020, and 30 years with 8 to 2021.
    EXPECT_EQ(file.Values<double>("time"), (std::vector<double>{15.5, 334 + 15.5}));
    // Two pairs, each from the month's start in the first year to its end in the last. January
    // ends at 10585 + 7 + 31 = 10623, before the leap day of 2020; December ends after it, so it
    // counts 8 and gives 10950 + 8 = 10958.
    EXPECT_EQ(file.Values<double>("climatology_bounds"),
              (std::vector<double>{0, 29 * 365 + 7 + 31, 334, 30 * 365 + 8}));
    EXPECT_EQ(file.Values<double>("station_temperature"), (std::vector<double>{-4.1, -2.8}));
}

TEST_F(NetCdfTest, TheNormalsOfASeriesMakeTheTimeAxisTheirClimatology) {
    // One station's Januaries and Julys of 1991 to 1993, averaged by --normals.
    const std::string series = folder_.File("series.csv");
    // Semicolons separate the fields here, so the comma in -4,5 is a decimal one. The means are
    // (-4.5 - 3.5 - 4) / 3 = -4 for January and (14 + 15 + 16) / 3 = 15 for July.
    WriteFile(series,
              "year;month;temperature;elevation\n1991;1;-4,5;1200\n1992;1;-3,5;1200\n"
              "1993;1;-4;1200\n1991;7;14;1200\n1992;7;15;1200\n1993;7;16;1200\n");
    const std::string nc = folder_.File("normals.nc");
    // No --month is given: the two time steps checked below are the two months the series holds.
    const RunResult run = RunProgram({ZORVALE_CLI, "--dem", folder_.File("dem.tif"), "--station",
                                      series, "--normals", "1991-1993", "--out", nc});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const NetCdfRead file(nc);
    ASSERT_TRUE(file.root);
    EXPECT_EQ(file.Text("time", "units"), "days since 1991-01-01 00:00:00");
    EXPECT_EQ(file.Text("time", "climatology"), "climatology_bounds");
    // January and July of 1991, and their ends in 1993.
    EXPECT_EQ(file.Values<double>("climatology_bounds"),
              (std::vector<double>{0, 2 * 365 + 1 + 31, 181, 2 * 365 + 1 + 212}));
    EXPECT_EQ(file.Values<double>("station_temperature"), (std::vector<double>{-4.0, 15.0}));
}

TEST_F(NetCdfTest, AMistakeOrAFailureLeavesTheOldFileAndNothingElse) {
    // A word in the last row of an ESRI ASCII grid, found after most chunks are written.
    MakeAsciiGrid(folder_.File("dem.asc"), recipe_);
    std::string text = ReadFile(folder_ / "dem.asc").value();
    // Replacing zero characters inserts the x just after the last space of the text, so the word
    // that follows is no longer a number.
    text.replace(text.rfind(' ') + 1, 0, "x");
    WriteFile(folder_.File("bad.asc"), text);
    fs::remove(folder_ / "dem.asc");
    const std::string nc = folder_.File("t.nc");
    // The old file need not be NetCDF; its text is there so that any change to it shows when the
    // snapshots are compared.
    WriteFile(nc, "the file of yesterday");
    struct Case {
        std::string dem;
        std::vector<std::string> more;
        // 1 for a run that fails on its data or while writing, 2 for a mistake in the options.
        int status;
        std::string message;  // after "zorvale-cli: "
    };
    const std::vector<Case> cases = {
        {"bad.asc", {}, 1, folder_.File("bad.asc") + ": line "},
        {"dem.tif",
         {"--co", "TILED=YES"},
         2,
         nc + ": a NetCDF file takes the creation options COMPRESS, ZLEVEL and BLOCKSIZE, not "
              "'TILED=YES'"},
        {"dem.tif",
         {"--co", "ZLEVEL=0"},
         2,
         nc + ": ZLEVEL must be a whole number from 1 to 9, found '0'"},
        {"dem.tif",
         {"--co", "BLOCKSIZE=1,64"},
         2,
         nc + ": BLOCKSIZE must be a NetCDF chunk's months, rows and columns (1,64,256), found "
              "'1,64'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto before = folder_.Snapshot();
        const RunResult run = Cli(folder_.File(c.dem), "1,4,7", nc, c.more);
        EXPECT_EQ(run.ShellStatus(), c.status) << run.Describe();
        // A search backwards from position 0 can match at the start alone, so this asks whether
        // the message begins with the expected text.
        EXPECT_EQ(run.err.rfind("zorvale-cli: " + c.message, 0), 0U) << run.err;
        // The first line break is also the last character, so the message is exactly one line.
        // Empty output would satisfy this too, since npos equals 0 - 1 in an unsigned size; the
        // check above is what rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
    // A file-size limit met part way: HDF5 cannot close such a file, and the run still ends
    // in its one line and exit status 1 (not in a crash at its exit).
    {
        const auto before = folder_.Snapshot();
        ChildSetup limited;
        // 204800 bytes, far below the 2160000 that twelve months take uncompressed. The arguments
        // are spelled out below because Cli has no way to pass a ChildSetup.
        limited.fileSizeLimit = 200 * 1024;
        const RunResult run =
            RunProgram({ZORVALE_CLI, "--dem", folder_.File("dem.tif"), "--anchor-temperature", "15",
                        "--anchor-elevation", "1200", "--month", "all", "--out", nc},
                       limited);
        EXPECT_EQ(run.ShellStatus(), 1) << run.Describe();
        // EFBIG is the system's error for a write beyond the file-size limit, and its text must
        // reach the user in this one line.
        EXPECT_EQ(run.err, "zorvale-cli: " + nc + ": cannot write the temperature grid: " +
                               std::strerror(EFBIG) + "\n");
        EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
    }
    // The user's chunks and compression are taken.
    const RunResult run =
        Cli(folder_.File("dem.tif"), "1,4", nc, {"--co", "BLOCKSIZE=1,32,100", "--co", "ZLEVEL=9"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // The same path held yesterday's text until now; that it opens as NetCDF shows that a
    // successful run replaces the old file.
    const NetCdfRead file(nc);
    ASSERT_TRUE(file.root);
    EXPECT_EQ(file.Array("temperature")->GetBlockSize(), (std::vector<GUInt64>{1, 32, 100}));
    const RasterRead read = ReadRaster(nc);
    ASSERT_EQ(read.bands, 2);
    const std::string tif = folder_.File("t.tif");
    ASSERT_EQ(Cli(folder_.File("dem.tif"), "1,4", tif).ShellStatus(), 0);
    // Index 1 is April, the second month asked for. Other chunks and a higher compression level
    // change how the cells are stored, not their bits.
    ExpectSameBits(read.bandCells[1], ReadRaster(tif).bandCells[1]);
}

}  // namespace
