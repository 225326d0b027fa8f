// The PNG file that cairo draws of a picture, read back with cairo: the maps' pixels where the
// picture puts them, no data left transparent, the colour bar running from end to end of the
// ramp, and a file that cannot be written said so.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "calc/picture/colour_ramp.h"
#include "draw/picture_png.h"
#include "picture_probe.h"
#include "png_pixels.h"
#include "scratch_folder.h"

namespace zorvale::testing {
namespace {

using test_support::ScratchFolder;

constexpr Rgba kWhite{255, 255, 255, 255};

TEST(PicturePng, TheMapsPixelsStandWhereThePicturePutsThem) {
    ScratchFolder folder;
    const std::string path = folder.File("t.png");
    // 6 x 3 cells: west third 10, middle no data, east third 20.
    const std::vector<float> cells =
        Grid(6, 3, [](int, int c) { return c < 2 ? 10.F : (c < 4 ? -9999.F : 20.F); });
    const Picture picture = OneMonth(6, 3, cells, 600);
    std::string error;
    ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;

    const PngPixels png(path);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.width(), picture.width);
    EXPECT_EQ(png.height(), picture.height);
    EXPECT_EQ(std::max(png.width(), png.height()), 600);

    const PixelRect map = picture.mapPlaces.at(0);
    const int sixth = map.width / 6;
    const int middleRow = map.y + map.height / 2;
    EXPECT_EQ(png.At(map.x + sixth, middleRow), RampColour(0.0)) << "west, 10";
    EXPECT_EQ(png.At(map.x + map.width / 2, middleRow).alpha, 0) << "no data is a hole";
    EXPECT_EQ(png.At(map.x + map.width - sixth, middleRow), RampColour(1.0)) << "east, 20";
    // Stretched without smoothing: the first and last pixel of a cell are the cell's colour.
    EXPECT_EQ(png.At(map.x, map.y), RampColour(0.0));
    EXPECT_EQ(png.At(map.x + map.width - 1, map.y + map.height - 1), RampColour(1.0));
    EXPECT_EQ(png.At(0, 0), kWhite) << "the page around the maps";
    EXPECT_EQ(png.At(picture.width - 1, picture.height - 1), kWhite);
}

TEST(PicturePng, TheColourBarRunsFromTheLowEndAtTheBottomToTheHighEndAtTheTop) {
    ScratchFolder folder;
    const std::string path = folder.File("bar.png");
    const Picture picture = OneMonth(2, 2, {0.F, 1.F, 2.F, 3.F}, 800);
    std::string error;
    ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;
    const PngPixels png(path);
    ASSERT_TRUE(png.ok());
    const PixelRect* bar = nullptr;
    for (const DrawItem& item : picture.items) {
        if (const auto* gradient = std::get_if<GradientItem>(&item)) bar = &gradient->place;
    }
    ASSERT_NE(bar, nullptr);
    auto near = [](Rgba a, Rgba b) {
        return std::abs(a.red - b.red) <= 3 && std::abs(a.green - b.green) <= 3 &&
               std::abs(a.blue - b.blue) <= 3 && a.alpha == 255;
    };
    const int x = bar->x + bar->width / 2;
    EXPECT_TRUE(near(png.At(x, bar->y + bar->height - 1), RampColour(0.0)));
    EXPECT_TRUE(near(png.At(x, bar->y + bar->height / 2), RampColour(0.5)));
    EXPECT_TRUE(near(png.At(x, bar->y), RampColour(1.0)));
}

TEST(PicturePng, TheCaptionIsWrittenInInk) {
    ScratchFolder folder;
    const std::string path = folder.File("caption.png");
    const Picture picture = OneMonth(4, 4, std::vector<float>(16, 5.F), 800);
    std::string error;
    ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;
    const PngPixels png(path);
    ASSERT_TRUE(png.ok());
    // Dark pixels in the band of the caption's lines, above the map.
    int dark = 0;
    for (int y = 0; y < picture.mapPlaces[0].y - 2; ++y) {
        for (int x = 0; x < png.width(); ++x) dark += png.At(x, y).green < 100;
    }
    EXPECT_GT(dark, 100);
}

TEST(PicturePng, AFileThatCannotBeWrittenIsSaidSoByName) {
    ScratchFolder folder;
    const std::string path = folder.File("no such folder/t.png");
    std::string error;
    EXPECT_FALSE(WritePicturePng(OneMonth(1, 1, {1.F}), path, error));
    EXPECT_EQ(error.rfind(path + ": cannot write the picture", 0), 0U) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PicturePng, AStationIsADarkSquareInALightRimWhereItStands) {
    ScratchFolder folder;
    const std::string path = folder.File("stations.png");
    // 10 x 10 cells of 100 m, one value: the map is the ramp's middle but at the station.
    PictureCaption caption = Caption({7});
    caption.stations = {{"Hut", 250.0, 750.0}};  // column 2.5, row 2.5
    caption.geoTransform = std::array<double, 6>{0.0, 100.0, 0.0, 1000.0, 0.0, -100.0};
    PictureBuilder builder(10, 10, 600, caption, -9999.0F);
    const std::vector<float> cells(100, 12.0F);
    builder.Add(0, cells.data(), cells.size());
    const Picture picture = builder.Finish();
    std::string error;
    ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;
    const PngPixels png(path);
    ASSERT_TRUE(png.ok());
    const PixelRect& map = picture.mapPlaces.at(0);
    const int x = map.x + map.width / 4, y = map.y + map.height / 4;
    EXPECT_EQ(png.At(x, y), (Rgba{0, 0, 0, 255})) << "the station";
    // Its rim, then the map: out from the middle along the row, white comes before the ramp.
    int step = 1;
    while (png.At(x - step, y) == (Rgba{0, 0, 0, 255})) ++step;
    EXPECT_EQ(png.At(x - step, y), kWhite) << "the rim";
    EXPECT_EQ(png.At(map.x + map.width * 3 / 4, map.y + map.height * 3 / 4), RampColour(0.5))
        << "no mark where no station is";
}

// A grid of one value says so in its caption ("...; every cell 15"), a line too long for a
// small picture: it is drawn smaller, ending before the picture's right edge rather than cut
// off by it, at every size.
TEST(PicturePng, ALongCaptionEndsWithinThePicture) {
    ScratchFolder folder;
    for (const int side : {200, 300, 400, 1600}) {
        SCOPED_TRACE(side);
        const std::string path = folder.File("one value.png");
        const Picture picture = OneMonth(40, 10, std::vector<float>(400, 15.F), side);
        std::string error;
        ASSERT_TRUE(WritePicturePng(picture, path, error)) << error;
        const PngPixels png(path);
        ASSERT_TRUE(png.ok());
        // Across the caption, above the map: the last columns are blank, and the line has ink.
        const int captionBottom = picture.mapPlaces.at(0).y - 1;
        bool inked = false;
        for (int y = 0; y < captionBottom; ++y) {
            for (int x = picture.width - 3; x < picture.width; ++x) {
                EXPECT_EQ(png.At(x, y), kWhite) << "ink at " << x << ", " << y;
            }
            for (int x = 0; x < picture.width && !inked; ++x) inked = png.At(x, y) != kWhite;
        }
        EXPECT_TRUE(inked);
    }
}

}  // namespace
}  // namespace zorvale::testing
