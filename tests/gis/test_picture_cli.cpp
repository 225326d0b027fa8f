// zorvale-cli --picture: the PNG file beside every kind of output is the picture of the grids
// the run wrote, pixel for pixel as the picture module makes it of those grids, and it is part
// of the run's all-or-nothing set of files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "calc/picture/colour_ramp.h"
#include "calc/picture/picture_builder.h"
#include "child_process.h"
#include "file_bytes.h"
#include "picture_probe.h"
#include "png_pixels.h"
#include "raster_files.h"
#include "scratch_folder.h"

namespace zorvale::testing {
namespace {

using namespace test_support;

constexpr int kColumns = 8;
constexpr int kRows = 4;
constexpr double kStationTemperature = 15.0;
constexpr double kStationElevation = 1200.0;

// West: the station's elevation, so the station's temperature, the warmest cell; middle: no
// data; east: 200 higher, the coldest cell of every month.
std::string TwoValueDem() {
    std::string text =
        "ncols 8\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\n"
        "NODATA_value -9999\n";
    for (int row = 0; row < kRows; ++row) {
        text += "1200 1200 1200 -9999 -9999 1400 1400 1400\n";
    }
    return text;
}

RunResult Cli(std::vector<std::string> args, const ChildSetup& setup = {}) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args, setup);
}

std::vector<std::string> Args(const std::string& dem, const std::string& months,
                              const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--dem",
                                     dem,
                                     "--anchor-temperature",
                                     "15",
                                     "--anchor-elevation",
                                     "1200",
                                     "--month",
                                     months,
                                     "--out",
                                     out,
                                     "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// What the run says of its grids: the station, the model and table, the grid's place.
PictureCaption RunCaption(const std::vector<int>& months) {
    PictureCaption caption = Caption(months, kStationTemperature, kStationElevation);
    caption.model = "banded";
    caption.lapseTable = "built-in";
    caption.geoTransform = std::array<double, 6>{0.0, 10.0, 0.0, 40.0, 0.0, -10.0};
    return caption;
}

// The picture the module makes of written grids, one per month in order, of the run's station.
Picture PictureOf(const std::vector<int>& months, const std::vector<std::vector<float>>& grids,
                  float noData, int longSide) {
    PictureBuilder builder(kColumns, kRows, longSide, RunCaption(months), noData);
    for (std::size_t month = 0; month < grids.size(); ++month) {
        builder.Add(month, grids[month].data(), grids[month].size());
    }
    return builder.Finish();
}

// Every pixel of every map of the PNG is the picture's: colour, and transparency for no data.
void ExpectMapsOf(const PngPixels& png, const Picture& picture) {
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), picture.width);
    ASSERT_EQ(png.height(), picture.height);
    int differing = 0;
    for (std::size_t i = 0; i < picture.maps.size(); ++i) {
        const PixelRect& place = picture.mapPlaces[i];
        for (int y = 0; y < place.height; ++y) {
            for (int x = 0; x < place.width; ++x) {
                const Rgba want = picture.maps[i].At(x, y);
                const Rgba got = png.At(place.x + x, place.y + y);
                if (want.alpha == 0 ? got.alpha != 0 : got != want) ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "map pixels unlike the picture's";
}

int LongSide(const PngPixels& png) {
    return std::max(png.width(), png.height());
}

class PictureCliTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dem_, TwoValueDem()); }
    ScratchFolder folder_;
    const std::string dem_ = folder_.File("dem.asc");
    const std::string picture_ = folder_.File("map.png");
};

// Beside every kind of output, the picture is that of the grids written, and the grids are
// byte for byte those of the same run without a picture.
TEST_F(PictureCliTest, ThePictureBesideAnyOutputIsThatOfTheGridsWritten) {
    struct Case {
        const char* name;
        std::string months;
        std::string out;
        std::vector<int> monthNumbers;
        std::vector<std::string> grids;  // the files written, or "-"
    };
    std::vector<std::string> twelve;
    std::vector<int> all;
    for (int m = 1; m <= 12; ++m) {
        twelve.push_back((m < 10 ? "t_0" : "t_") + std::to_string(m) + ".asc");
        all.push_back(m);
    }
    const std::vector<Case> cases = {
        {"an ESRI ASCII grid", "7", "t.asc", {7}, {"t.asc"}},
        {"a GeoTIFF", "jul", "t.tif", {7}, {"t.tif"}},
        {"a stack of months", "1,7,12", "t.tif", {1, 7, 12}, {"t.tif"}},
        {"twelve months by {month}, one page", "all", "t_{month}.asc", all, twelve},
        {"standard output", "7", "-", {7}, {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder plain;  // the same run without a picture
        const std::string out = c.out == "-" ? c.out : folder_.File(c.out);
        const RunResult run =
            Cli(Args(dem_, c.months, out, {"--picture", picture_, "--picture-size", "500"}));
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_EQ(run.err, "");
        const RunResult without =
            Cli(Args(dem_, c.months, c.out == "-" ? c.out : plain.File(c.out)));
        ASSERT_EQ(without.ShellStatus(), 0) << without.Describe();

        std::vector<std::vector<float>> grids;
        float noData = -9999.0F;
        std::vector<std::string> names = {"dem.asc", "map.png"};
        for (const std::string& grid : c.grids) {
            if (grid == "-") {
                EXPECT_EQ(run.out, without.out);
                grids.push_back(AsciiCells(run.out));
                continue;
            }
            names.push_back(grid);
            EXPECT_EQ(ReadFile(folder_ / grid), ReadFile(plain / grid)) << grid;
            if (grid.ends_with(".asc")) {
                grids.push_back(AsciiCells(ReadFile(folder_ / grid).value_or("")));
                continue;
            }
            const RasterRead raster = ReadRaster(folder_.File(grid));
            ASSERT_TRUE(raster.opened);
            noData = static_cast<float>(raster.noData.value_or(-9999.0));
            grids = raster.bandCells;
        }
        ASSERT_EQ(grids.size(), c.monthNumbers.size());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_.Names(), names) << "one picture, and no temporary file";

        const PngPixels png(picture_);
        EXPECT_EQ(LongSide(png), 500);
        const Picture picture = PictureOf(c.monthNumbers, grids, noData, 500);
        EXPECT_EQ(picture.maps.size(), c.monthNumbers.size());
        ExpectMapsOf(png, picture);
        for (const std::string& grid : c.grids) {
            if (grid != "-") std::filesystem::remove(folder_ / grid);
        }
    }
}

TEST_F(PictureCliTest, TheSummaryNamesThePicture) {
    struct Case {
        std::string months;
        std::string out;
        std::string said;  // the summary's last line
    };
    for (const Case& c : {Case{"7", "t.asc", "the map of July"},
                          Case{"1,7", "t_{month}.asc", "a page of the maps of 2 months"},
                          Case{"all", "t.tif", "a page of the maps of 12 months"}}) {
        SCOPED_TRACE(c.months);
        std::vector<std::string> args =
            Args(dem_, c.months, folder_.File(c.out), {"--picture", picture_});
        args.erase(std::find(args.begin(), args.end(), "--quiet"));
        const RunResult run = Cli(args);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const std::string last = "zorvale-cli: wrote " + picture_ + ", " + c.said + "\n";
        ASSERT_GE(run.err.size(), last.size());
        EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last) << run.err;
    }
}

TEST_F(PictureCliTest, TwoValuesTakeTheRampsEndsAndNoDataIsTransparent) {
    // At 3.08 the cells 200 above the station are exactly 0: a temperature, not no data.
    std::vector<std::string> args = Args(dem_, "7", folder_.File("t.asc"), {"--picture", picture_});
    *(std::find(args.begin(), args.end(), "--anchor-temperature") + 1) = "3.08";
    const RunResult run = Cli(args);
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    ASSERT_EQ(AsciiCells(ReadFile(folder_ / "t.asc").value_or("")).at(7), 0.0F);
    const PngPixels png(picture_);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(LongSide(png), 1600) << "the default long side";
    // The picture's layout is the module's; the cells' colours are checked at the middle of
    // each cell.
    const Picture layout =
        PictureOf({7}, {std::vector<float>(kColumns * kRows, 1.0F)}, -9999.0F, 1600);
    const PixelRect& map = layout.mapPlaces.at(0);
    const auto cell = [&](int column, int row) {
        return png.At(map.x + (2 * column + 1) * map.width / (2 * kColumns),
                      map.y + (2 * row + 1) * map.height / (2 * kRows));
    };
    for (int row = 0; row < kRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(0, row), RampColour(1.0)) << "the station's 3.08, the warmest";
        EXPECT_EQ(cell(3, row).alpha, 0) << "no data";
        EXPECT_EQ(cell(4, row).alpha, 0) << "no data";
        EXPECT_EQ(cell(7, row), RampColour(0.0)) << "200 above the station: 0, the coldest";
    }
}

// A run of several stations marks each on the map, where it stands in the grid's coordinates;
// a run of one station marks none.
TEST_F(PictureCliTest, TheStationsOfANetworkAreMarkedWhereTheyStand) {
    const std::string stations = folder_.File("net.csv");
    // A at column 1.5, row 1.5 (the warm west); B at column 6.5, row 2.5 (the cold east).
    WriteFile(stations, "name,x,y,elevation,jul\nA,15,25,1200,15\nB,65,15,1400,12.5\n");
    const std::string grid = folder_.File("t.asc");
    const RunResult run = Cli({"--dem", dem_, "--stations", stations, "--month", "7", "--out", grid,
                               "--picture", picture_, "--picture-size", "800", "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const RunResult one =
        Cli(Args(dem_, "7", folder_.File("one.asc"),
                 {"--picture", folder_.File("one.png"), "--picture-size", "800"}));
    ASSERT_EQ(one.ShellStatus(), 0) << one.Describe();

    PictureCaption caption = RunCaption({7});
    caption.stationTemperatures.clear();
    caption.stationsFile = stations;
    caption.stations = {{"A", 15, 25}, {"B", 65, 15}};
    const std::vector<float> cells = AsciiCells(ReadFile(grid).value_or(""));
    PictureBuilder builder(kColumns, kRows, 800, caption, -9999.0F);
    builder.Add(0, cells.data(), cells.size());
    const Picture picture = builder.Finish();
    const PngPixels png(picture_), onePng(folder_.File("one.png"));
    ASSERT_TRUE(png.ok() && onePng.ok());
    ASSERT_EQ(png.width(), picture.width);
    const PixelRect& map = picture.mapPlaces.at(0);
    for (const auto& [column, row] : {std::pair{1.5, 1.5}, {6.5, 2.5}}) {
        const int x = map.x + static_cast<int>(column / kColumns * map.width);
        const int y = map.y + static_cast<int>(row / kRows * map.height);
        EXPECT_EQ(png.At(x, y), (Rgba{0, 0, 0, 255})) << column << "," << row;
        EXPECT_NE(onePng.At(x, y), (Rgba{0, 0, 0, 255})) << "one station: no mark";
    }
}

// A run that fails anywhere, in the grids or in the picture, leaves the grid and the picture
// there before as they were, and no temporary file.
TEST_F(PictureCliTest, ThePictureIsWrittenWithTheGridsOrNotAtAll) {
    const std::string grid = folder_.File("t.asc");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        ChildSetup setup;
        int status;
        std::string said;  // how standard error begins
    };
    ChildSetup tooSmallForThePicture;
    // The grid (under 400 bytes) fits; the picture does not.
    tooSmallForThePicture.fileSizeLimit = 4096;
    const std::vector<Case> cases = {
        {"a malformed elevation grid",
         Args(std::string(ZORVALE_FIXTURES) + "/bad_cell.asc", "7", grid, {"--picture", picture_}),
         {},
         1,
         "zorvale-cli: " + std::string(ZORVALE_FIXTURES) + "/bad_cell.asc: line "},
        {"a picture that outgrows the file-size limit",
         Args(dem_, "7", grid, {"--picture", picture_}), tooSmallForThePicture, 1,
         "zorvale-cli: " + picture_ + ": cannot write the picture"},
        {"a picture in a folder that is not there",
         Args(dem_, "7", grid, {"--picture", folder_.File("none/map.png")}),
         {},
         1,
         "zorvale-cli: " + folder_.File("none/map.png") +
             ": cannot create the picture: the folder " + folder_.File("none") + " does not exist"},
        {"a picture that is the elevation grid",
         Args(dem_, "7", grid, {"--picture", dem_}),
         {},
         2,
         "zorvale-cli: " + dem_ +
             ": is the elevation grid itself; choose another file for the "
             "picture\n"},
        {"a picture that is the grid",
         Args(dem_, "7", grid, {"--picture", grid}),
         {},
         2,
         "zorvale-cli: " + grid + ": is the temperature grid " + grid +
             "; choose another file for the picture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(grid, "the grid before");
        WriteFile(picture_, "the picture before");
        const auto before = folder_.Snapshot();
        const RunResult run = Cli(c.args, c.setup);
        EXPECT_EQ(run.ShellStatus(), c.status) << run.Describe();
        EXPECT_EQ(run.err.rfind(c.said, 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder_.Snapshot(), before);
    }
}

}  // namespace
}  // namespace zorvale::testing
