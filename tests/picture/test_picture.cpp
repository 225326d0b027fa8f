// The picture of a run's temperatures, checked where it matters: the ramp's ends, no data, the
// averaging of cells into pixels, the scale shared by a page of months, the ticks and the
// layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/numbers/single_precision.h"
#include "calc/numbers/temperature_writer.h"
#include "calc/picture/cell_reduction.h"
#include "calc/picture/colour_ramp.h"
#include "calc/picture/frame_ticks.h"
#include "calc/picture/picture_layout.h"
#include "calc/picture/picture_scale.h"
#include "picture_probe.h"

namespace zorvale::testing {
namespace {

// The two ends of viridis as published (0.267004, 0.004874, 0.329415 and 0.993248, 0.906157,
// 0.143936), in bytes.
constexpr Rgba kLowEnd{68, 1, 84, 255};
constexpr Rgba kHighEnd{253, 231, 37, 255};
constexpr Rgba kTransparent{0, 0, 0, 0};

// --- Colours --------------------------------------------------------------------------------

TEST(PictureColours, AGridOfTwoValuesTakesTheTwoEndsOfTheRamp) {
    // West half 10, east half 20.
    const Picture picture =
        OneMonth(4, 2, Grid(4, 2, [](int, int c) { return c < 2 ? 10.F : 20.F; }));
    // ASSERT rather than EXPECT, since the next line indexes maps[0] and an empty list would be
    // read out of bounds.
    ASSERT_EQ(picture.maps.size(), 1U);
    const RgbaImage& map = picture.maps[0];
    // Eight cells are far fewer than the pixels of the place, so the map is made at the place's
    // own size. CellColour then reads the middle of a cell's block: for column 2 of 4 that is
    // pixel 5 * width / 8.
    EXPECT_EQ(map.width, picture.mapPlaces[0].width) << "each cell covers many pixels";
    EXPECT_EQ(map.height, picture.mapPlaces[0].height);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(CellColour(picture, 0, 4, 2, 0, y), kLowEnd);
        EXPECT_EQ(CellColour(picture, 0, 4, 2, 1, y), kLowEnd);
        EXPECT_EQ(CellColour(picture, 0, 4, 2, 2, y), kHighEnd);
        EXPECT_EQ(CellColour(picture, 0, 4, 2, 3, y), kHighEnd);
    }
    // The corners of the map are cells' too.
    EXPECT_EQ(map.At(0, 0), kLowEnd);
    EXPECT_EQ(map.At(map.width - 1, map.height - 1), kHighEnd);
    // Comparing doubles exactly works here because 10 and 20 have exact float forms; a cell of
    // 12.3 would not equal the literal 12.3.
    EXPECT_EQ(picture.scale.lowest, 10.0);
    EXPECT_EQ(picture.scale.highest, 20.0);
}

TEST(PictureColours, TheRampRisesInLightnessFromEndToEnd) {
    // Perceptually ordered: each step of the ramp is lighter than the one before.
    const std::vector<Rgba> colours = RampColours();
    ASSERT_EQ(colours.size(), 256U);
    // The Rec. 709 weights on the bytes as they stand, without linearising them. The result serves
    // to rank colours by lightness, not to measure it.
    auto luma = [](const Rgba& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; };
    // Compares entries eight apart, 0 with 8 up to 240 with 248. Neighbouring entries can be so
    // close that rounding to bytes blurs their order, which the stride gets past. The last entry,
    // 255, is not reached by the loop and has its own check below.
    for (std::size_t i = 8; i < colours.size(); i += 8) {
        EXPECT_GT(luma(colours[i]), luma(colours[i - 8])) << i;
    }
    EXPECT_EQ(colours.front(), kLowEnd);
    EXPECT_EQ(colours.back(), kHighEnd);
}

struct NoDataCase {
    const char* name;
    // Written into the grid's middle column and also given to the builder as its marker, so the
    // two agree bit for bit.
    float noData;
};

class PictureNoData : public ::testing::TestWithParam<NoDataCase> {};

// The real values 0 and 8 are the two ends of the scale, so a marker counted as a temperature
// shows up either in the scale or as a coloured middle column.
TEST_P(PictureNoData, NoDataCellsAreTransparentAndTakeNoPartInTheScale) {
    const float noData = GetParam().noData;
    // The middle column has no data; the others hold 0 and 8.
    const std::vector<float> cells =
        Grid(3, 2, [&](int, int c) { return c == 1 ? noData : (c == 0 ? 0.F : 8.F); });
    const Picture picture = OneMonth(3, 2, cells, 400, noData);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(CellColour(picture, 0, 3, 2, 1, y), kTransparent);
        EXPECT_EQ(CellColour(picture, 0, 3, 2, 0, y), kLowEnd);
        EXPECT_EQ(CellColour(picture, 0, 3, 2, 2, y), kHighEnd);
    }
    EXPECT_EQ(picture.scale.lowest, 0.0);
    EXPECT_EQ(picture.scale.highest, 8.0);
}

// The markers would slip through in different ways: -9999 would drag the lowest value down, NaN
// does not compare equal even to itself, and 0.5 lies between 0 and 8, so the scale would not
// change and only the transparency check would notice. The names may hold just letters, digits and
// underscores in gtest, hence Minus9999.
INSTANTIATE_TEST_SUITE_P(Markers, PictureNoData,
                         ::testing::Values(NoDataCase{"Minus9999", -9999.0F},
                                           NoDataCase{"NaN", kNaN}, NoDataCase{"AFraction", 0.5F}),
                         [](const auto& info) { return std::string(info.param.name); });

// With lowest equal to highest, a value's position on the ramp would work out as 0 / 0. The rule
// checked here is that such a grid takes position 0.5, has a single tick and still gets its colour
// bar.
TEST(PictureColours, AGridOfOneValueIsTheRampsMiddleAndTheCaptionSaysSo) {
    const Picture picture = OneMonth(5, 3, std::vector<float>(15, 12.3F));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(CellColour(picture, 0, 5, 3, x, 1), RampColour(0.5));
    // The cells hold 12.3F, which is about 12.30000019 as a double; the tick and the caption have
    // to show the short form.
    EXPECT_EQ(picture.scale.tickLabels, std::vector<std::string>{"12.3"});
    const std::vector<std::string> texts = Texts(picture);
    // With one month, the month's name comes first and the station line second; a page of months
    // has the station line first.
    EXPECT_EQ(texts.front(), "July");
    EXPECT_EQ(texts.at(1), "Anchor station: 15 at elevation 1200; every cell 12.3");
    EXPECT_TRUE(HasGradient(picture)) << "the bar shows the one colour";
}

TEST(PictureColours, AGridOfNoDataIsAnEmptyMapWithoutAColourBarAndTheCaptionSaysSo) {
    const Picture picture = OneMonth(4, 4, std::vector<float>(16, -9999.0F));
    const RgbaImage& map = picture.maps[0];
    // Reads the whole map and not just the middles of cells, as a stray coloured pixel at a cell's
    // border would otherwise go unseen.
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) ASSERT_EQ(map.At(x, y), kTransparent);
    }
    EXPECT_FALSE(picture.scale.hasData);
    EXPECT_FALSE(HasGradient(picture));
    // Comparing the complete list of texts also rules out tick labels or a unit left standing
    // without their bar.
    EXPECT_EQ(Texts(picture),
              (std::vector<std::string>{
                  "July", "Anchor station: 15 at elevation 1200; no cell has a temperature"}));
}

// --- Reduction ------------------------------------------------------------------------------

// A grid of twice the map's pixels each way: every pixel covers a block of 2 x 2 cells holding
// 0, 10 (east), 20 (south) and 30 (south-east), whose mean is 15, the middle of the scale.
// Reading one row of each block alone would give 5 or 25.
struct Blocks {
    // The map's size in pixels; the grid has twice as many columns and rows.
    int width, height;
    // In reading order with width * 2 cells to a row, so cell (row, column) is at row * width * 2
    // + column.
    std::vector<float> cells;
};

// Takes the map's size from the layout first and builds the grid to fit it, so that no cell is
// shared between pixels. Callers have to make the picture with the same longSide, or blocks and
// pixels no longer line up.
Blocks BlocksOf(int longSide) {
    // The map of a grid as large as the picture takes its place's size.
    const PictureLayout layout = LayOutPicture(3000, 2000, 1, longSide);
    Blocks blocks{layout.maps[0].width, layout.maps[0].height, {}};
    // The parity of row and column picks the value: cell (1, 1) holds 10 + 20 = 30, and the
    // pattern starts again with the next pixel's block.
    blocks.cells = Grid(blocks.width * 2, blocks.height * 2,
                        [](int r, int c) { return float((c % 2) * 10 + (r % 2) * 20); });
    return blocks;
}

TEST(PictureReduction, APixelIsTheMeanOfEveryCellInItWithoutNoData) {
    Blocks blocks = BlocksOf(400);
    // The first pixel's north-west cell (0) has no data: the mean of 10, 20 and 30 is 20.
    blocks.cells[0] = -9999.0F;
    // The second pixel's cells have no data at all.
    const int columns = blocks.width * 2;
    // The second pixel covers columns 2 and 3 of rows 0 and 1. Row 1 starts at index columns,
    // which gives the last two indices.
    for (int i : {2, 3, columns + 2, columns + 3}) blocks.cells[i] = -9999.0F;

    const Picture picture = OneMonth(columns, blocks.height * 2, blocks.cells, 400);
    const RgbaImage& map = picture.maps[0];
    // The blocks were sized from the layout of a 3000 x 2000 grid. These two checks confirm that
    // the grid really used is laid out to the same map, on which the pixel positions below depend.
    ASSERT_EQ(map.width, blocks.width);
    ASSERT_EQ(map.height, blocks.height);
    // The scale is still 0 to 30, because other blocks keep their 0, so the mean (10 + 20 + 30) /
    // 3 = 20 sits at 20 / 30. Had the empty cell been counted as 0, the mean would be 60 / 4 = 15
    // and the colour RampColour(0.5).
    EXPECT_EQ(map.At(0, 0), RampColour(20.0 / 30.0));
    EXPECT_EQ(map.At(1, 0), kTransparent);
    // Pixels beside the hole, at the start of the next row, in the far corner and inside the map.
    // They have their four cells, so the mean is (0 + 10 + 20 + 30) / 4 = 15, half of the scale.
    for (const auto& [x, y] : {std::pair{2, 0},
                               {0, 1},
                               {blocks.width - 1, blocks.height - 1},
                               {blocks.width / 2, blocks.height / 3}}) {
        EXPECT_EQ(map.At(x, y), RampColour(0.5)) << x << "," << y;
    }
}

TEST(PictureReduction, CellsAddedInRunsOfAnyLengthMakeTheSamePicture) {
    const Blocks blocks = BlocksOf(300);
    const int columns = blocks.width * 2, rows = blocks.height * 2;
    const Picture whole = OneMonth(columns, rows, blocks.cells, 300);
    // The lengths cut the grid at awkward places. Runs of 1 split the cells of a block between
    // calls, 7 and 333 are odd while a row is even, and columns + 1 crosses a row's end in each
    // full run and starts one column later the next time.
    for (std::size_t run : {1U, 7U, 333U, static_cast<unsigned>(columns) + 1U}) {
        const Picture inRuns = OneMonth(columns, rows, blocks.cells, 300, -9999.0F, run);
        EXPECT_EQ(inRuns.maps[0].bytes, whole.maps[0].bytes) << "runs of " << run;
    }
}

TEST(PictureReduction, AGridWhoseSidesAreNoMultipleOfTheMapsStillUsesEveryCell) {
    // 7 columns into fewer pixels: the pixels take 1 or 2 cells, none is left out. The last
    // column alone is hot: its pixel, the last, is the only one off the low end.
    const int columns = 1001, rows = 3;
    const std::vector<float> cells =
        Grid(columns, rows, [](int, int c) { return c == columns - 1 ? 100.F : 0.F; });
    const Picture picture = OneMonth(columns, rows, cells, 400);
    const RgbaImage& map = picture.maps[0];
    // At most 400 pixels share 1001 columns, so a pixel averages at least 2.5 columns overall.
    // Without this reduction the checks below would say nothing about averaging.
    ASSERT_LT(map.width, columns);
    // The last pixel averages the 100 with cold cells, so its colour is somewhere up the ramp but
    // not at the top. Where exactly depends on the map's width, so the check asks only that it has
    // left the low end.
    EXPECT_NE(map.At(map.width - 1, 0), kLowEnd);
    EXPECT_EQ(map.At(map.width - 2, 0), kLowEnd);
    // The range comes from the cells and not from the averaged pixels: with two zeros beside it,
    // the hot cell's pixel would have a mean of only 33.3.
    EXPECT_EQ(picture.scale.highest, 100.0) << "the hottest cell sets the scale";
}

// --- A page of months -----------------------------------------------------------------------

TEST(PicturePage, MonthsShareOneScaleInTheOrderAsked) {
    // March 0 to 10, January 10 to 20, July no data: on the shared scale 0 to 20, March's
    // warm side and January's cool side take the same colour.
    PictureBuilder builder(2, 1, 800, Caption({3, 1, 7}, 4.5, 300), -9999.0F);
    const float march[] = {0.F, 10.F}, january[] = {10.F, 20.F}, july[] = {-9999.F, -9999.F};
    // The first argument is the position in the caption's list of months, not the month's number:
    // in {3, 1, 7}, position 1 is January. January is added before March to show that the order of
    // the calls does not decide the order of the maps.
    builder.Add(1, january, 2);
    builder.Add(0, march, 2);
    builder.Add(2, july, 2);
    const Picture picture = builder.Finish();

    EXPECT_EQ(picture.scale.lowest, 0.0);
    EXPECT_EQ(picture.scale.highest, 20.0);
    ASSERT_EQ(picture.maps.size(), 3U);
    EXPECT_EQ(CellColour(picture, 0, 2, 1, 0, 0), kLowEnd);
    EXPECT_EQ(CellColour(picture, 0, 2, 1, 1, 0), RampColour(0.5));
    EXPECT_EQ(CellColour(picture, 1, 2, 1, 0, 0), RampColour(0.5));
    EXPECT_EQ(CellColour(picture, 1, 2, 1, 1, 0), kHighEnd);
    // A month without data keeps its map and its place on the page, and leaves the shared scale
    // alone.
    EXPECT_EQ(CellColour(picture, 2, 2, 1, 0, 0), kTransparent);
    const std::vector<std::string> texts = Texts(picture);
    // The months share one temperature, so it is given once, in the station line.
    EXPECT_EQ(texts[0], "Anchor station: 4.5 at elevation 300");
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 4),
              (std::vector<std::string>{"March", "January", "July"}));
}

TEST(PicturePage, MonthsWithTheirOwnStationTemperatureNameItUnderEachMap) {
    PictureCaption caption = Caption({1, 2}, 0, 850);
    // Replaces the equal temperatures that Caption filled in. The list has to stay as long as the
    // list of months, or the builder refuses the caption.
    caption.stationTemperatures = {-2.5, 1};
    PictureBuilder builder(1, 1, 400, caption, kNaN);
    const float cell[] = {3.F};
    builder.Add(0, cell, 1);
    builder.Add(1, cell, 1);
    const std::vector<std::string> texts = Texts(builder.Finish());
    // Once the temperatures differ, they move from the station line to the names of the months,
    // and the line keeps the elevation. Both maps hold just the value 3, so the line also says
    // that. Later texts, such as the tick label, lie outside the compared range.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"Anchor station: elevation 850; every cell 3",
                                        "January: -2.5", "February: 1"}));
}

TEST(PicturePage, TwelveMapsOfOneSizeSideBySideWithinThePicture) {
    for (const auto& [columns, rows] : {std::pair{400, 300}, {300, 400}, {1000, 100}}) {
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
        const PictureLayout layout = LayOutPicture(columns, rows, 12, kDefaultPictureSide);
        EXPECT_EQ(std::max(layout.width, layout.height), kDefaultPictureSide);
        ASSERT_EQ(layout.maps.size(), 12U);
        for (std::size_t i = 0; i < 12; ++i) {
            const PixelRect& a = layout.maps[i];
            EXPECT_EQ(a.width, layout.maps[0].width);
            EXPECT_EQ(a.height, layout.maps[0].height);
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.x + a.width, layout.bar.x) << "left of the colour bar";
            EXPECT_LE(a.y + a.height, layout.height);
            // The grid's proportions, to a pixel.
            EXPECT_NEAR(double(a.width) / a.height, double(columns) / rows,
                        double(columns) / rows / std::min(a.width, a.height) * 2);
            // With j below i, a pair of maps is compared once and no map with itself.
            for (std::size_t j = 0; j < i; ++j) {
                const PixelRect& b = layout.maps[j];
                // One rectangle has to end before the other begins on at least one axis. The
                // comparison is >= because x + width is the first pixel past a rectangle, so maps
                // that merely touch count as apart.
                const bool apart = a.x >= b.x + b.width || b.x >= a.x + a.width ||
                                   a.y >= b.y + b.height || b.y >= a.y + a.height;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
        // In reading order: each map right of or below the one before.
        for (std::size_t i = 1; i < 12; ++i) {
            const PixelRect &a = layout.maps[i - 1], &b = layout.maps[i];
            // A greater y starts a new row, whatever the x. Within a row the y must be exactly
            // equal and x must grow.
            EXPECT_TRUE(b.y > a.y || (b.y == a.y && b.x > a.x)) << i;
        }
        EXPECT_LE(layout.bar.x + layout.bar.width, layout.width);
    }
}

// --- Scale and layout -----------------------------------------------------------------------

TEST(PictureScale, TicksAtRoundValuesWithinTheRange) {
    // Ticks are multiples of a round step inside the range, not the range's ends: for -3.2 to 7.9
    // the step is 2, so they run from -2 to 6. The labels of one scale share their number of
    // decimals, as many as the step needs, which is why zero reads 0 beside 5 but 0.0 beside 0.2.
    const struct {
        float lowest, highest;
        std::vector<std::string> labels;
    } cases[] = {
        {0.F, 20.F, {"0", "5", "10", "15", "20"}},
        {-3.2F, 7.9F, {"-2", "0", "2", "4", "6"}},
        {12.25F, 12.75F, {"12.3", "12.4", "12.5", "12.6", "12.7"}},
        {-0.4F, 0.4F, {"-0.4", "-0.2", "0.0", "0.2", "0.4"}},
        {-0.3F, 0.1F, {"-0.3", "-0.2", "-0.1", "0.0", "0.1"}},
        {1000.F, 3500.F, {"1000", "1500", "2000", "2500", "3000", "3500"}},
        {-41.7F, -38.2F, {"-41", "-40", "-39"}},
    };
    for (const auto& c : cases) {
        const PictureScale scale = ScaleOf(true, c.lowest, c.highest);
        EXPECT_EQ(scale.tickLabels, c.labels) << c.lowest << " to " << c.highest;
        ASSERT_EQ(scale.ticks.size(), scale.tickLabels.size());
        for (double tick : scale.ticks) {
            // A tick worked out in double and a bound held as a float need not meet exactly: 0.1F
            // is about 0.1000000015 as a double. The slack of 1e-6 covers such gaps and is far
            // below the smallest step in the cases, 0.1.
            EXPECT_GE(tick, c.lowest - 1e-6);
            EXPECT_LE(tick, c.highest + 1e-6);
        }
    }
}

TEST(PictureLayout, TheLongSideIsTheSizeAskedAndTheMapKeepsTheGridsShape) {
    const struct {
        std::uint64_t columns, rows;
        int longSide;
    } cases[] = {{4000, 4000, 1600}, {4000, 1000, 1600}, {500, 3000, 1600},
                 {7, 3, 200},        {1, 1, 640},        {100000, 2, 1600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        const PictureLayout layout = LayOutPicture(c.columns, c.rows, 1, c.longSide);
        EXPECT_EQ(std::max(layout.width, layout.height), c.longSide);
        const PixelRect& map = layout.maps.at(0);
        EXPECT_GE(map.width, 1);
        // In proportion, the 100000 x 2 grid would be 1600 * 2 / 100000 = 0.032 pixels high even
        // across the full picture, so the height has to be raised to one pixel instead of rounding
        // to zero.
        EXPECT_GE(map.height, 1);
        EXPECT_LE(map.x + map.width, layout.bar.x);
        EXPECT_LE(map.y + map.height, layout.height);
        EXPECT_GT(layout.bar.height, 0);
        EXPECT_GT(layout.titleBaseline, 0);
        EXPECT_LT(layout.secondBaseline, map.y) << "the caption stands above the map";
    }
    // The map takes the room the picture leaves it.
    const PictureLayout square = LayOutPicture(4000, 4000, 1, 1600);
    // Leaves less than 300 of the 1600 pixels of width for the margins and the colour bar
    // together.
    EXPECT_GT(square.maps[0].width, 1300);
}

// A picture laid out again for a screen's size has the text, the frames and the places of the
// picture a run of that size makes: only its maps keep their own pixels.
TEST(PictureLayout, APictureLaidOutAgainIsThePictureOfThatSizeButForTheMapsPixels) {
    // One month and a page of four, since the two differ in the order of their texts and in how
    // the maps are arranged.
    for (const std::vector<int>& months : {std::vector<int>{7}, std::vector<int>{1, 4, 7, 10}}) {
        const std::vector<float> cells =
            Grid(60, 40, [](int row, int column) { return float(row + column * 0.5); });
        auto made = [&](int side) {
            PictureBuilder builder(60, 40, side, Caption(months), -9999.0F);
            for (std::size_t m = 0; m < months.size(); ++m) {
                builder.Add(m, cells.data(), cells.size());
            }
            return builder.Finish();
        };
        const Picture own = made(1600);
        for (const int side : {200, 333, 900}) {
            // PictureForSide gets just the finished picture of 1600 pixels and the new side, not
            // the cells. Layout and items have to follow from what the Picture keeps, while the
            // picture it is compared with is built afresh from the cells.
            const Picture again = PictureForSide(own, side);
            const Picture other = made(side);
            EXPECT_EQ(again.width, other.width) << side;
            EXPECT_EQ(again.height, other.height) << side;
            EXPECT_EQ(again.mapPlaces, other.mapPlaces) << side;
            EXPECT_EQ(Texts(again), Texts(other)) << side;
            // An ASSERT, as the loop below uses one index for both lists.
            ASSERT_EQ(again.items.size(), other.items.size()) << side;
            for (std::size_t i = 0; i < again.items.size(); ++i) {
                if (const auto* text = std::get_if<TextItem>(&again.items[i])) {
                    // std::get throws if the item at the same index is of another kind, so a text
                    // standing where the other picture has something else fails the test too.
                    const auto& expected = std::get<TextItem>(other.items[i]);
                    EXPECT_EQ(text->size, expected.size);
                    EXPECT_EQ(text->x, expected.x);
                    EXPECT_EQ(text->baseline, expected.baseline);
                }
            }
            // The maps as made at their own size, for a screen with more pixels than the place.
            ASSERT_EQ(again.maps.size(), own.maps.size());
            // The maps are not resampled to their new places, so a map's width and the width of
            // its entry in mapPlaces may differ here.
            EXPECT_EQ(again.maps[0].width, own.maps[0].width) << side;
            EXPECT_EQ(again.maps[0].bytes, own.maps[0].bytes) << side;
        }
    }
}

// Each call breaks one rule and keeps the others: no columns, a side of 199 where 200 is accepted
// elsewhere, no months, a month 13, and two station temperatures for one month. The refusal has to
// come from the constructor, before a cell is added.
TEST(PictureBuilder, RefusesWhatNoPictureCanBeMadeOf) {
    EXPECT_THROW(PictureBuilder(0, 5, 400, Caption({1}), 0.F), std::invalid_argument);
    EXPECT_THROW(PictureBuilder(5, 5, 199, Caption({1}), 0.F), std::invalid_argument);
    EXPECT_THROW(PictureBuilder(5, 5, 400, Caption({}), 0.F), std::invalid_argument);
    EXPECT_THROW(PictureBuilder(5, 5, 400, Caption({13}), 0.F), std::invalid_argument);
    PictureCaption twoTemperatures = Caption({1});
    // A caption may have no station temperatures at all, as in ProjectedRun, but when they are
    // given there must be one for each month.
    twoTemperatures.stationTemperatures = {1, 2};
    EXPECT_THROW(PictureBuilder(5, 5, 400, twoTemperatures, 0.F), std::invalid_argument);
}

TEST(PictureBuilder, TooManyCellsOrTooFewAreTheCallersMistake) {
    PictureBuilder builder(2, 2, 400, Caption({1}), -9999.F);
    const float cells[5] = {1, 2, 3, 4, 5};
    builder.Add(0, cells, 3);
    // Three of the four cells are in, so Finish refuses. The next call would make 3 + 2 = 5 and is
    // refused as well. Neither may change the builder: one more cell then completes the grid,
    // which works only if nothing of the refused call was kept.
    EXPECT_THROW(builder.Finish(), std::logic_error);
    EXPECT_THROW(builder.Add(0, cells, 2), std::logic_error);
    builder.Add(0, cells, 1);
    EXPECT_NO_THROW(builder.Finish());
    // The caption has one month, so position 1 does not exist. std::out_of_range is itself a
    // std::logic_error; asking for the narrower type tells a wrong map from a wrong number of
    // cells.
    EXPECT_THROW(builder.Add(1, cells, 1), std::out_of_range);
}

// --- Reduction in parts, on the threads that sweep -----------------------------------------

// The lines of a temperature grid for `hundredths` (NaN: no data), as the sweep writes them.
std::string LinesOf(const std::vector<double>& hundredths, const std::string& noDataLine) {
    std::string text;
    for (const double h : hundredths) {
        // Tested before writing, because NaN stands for a cell without data. Its line comes whole
        // from the caller, line end included, so nothing is added to it.
        if (std::isnan(h)) {
            text += noDataLine;
            continue;
        }
        char line[40];
        // The returned pointer is the end of what was written. The line end goes there, and the
        // text is appended as a range between pointers, so no terminating null is needed.
        char* end = WriteHundredths(line, h);
        *end++ = '\r';
        *end++ = '\n';
        text.append(line, end);
    }
    return text;
}

TEST(PictureParts, GridLinesReduceToTheValuesTheyHold) {
    // Numbers below one written from their point, negative ones, whole ones, one beyond the
    // common form, and no data: each line is the float the grid's values hold.
    const std::vector<double> hundredths = {25,  -50,   0,   1234, -1,     kNaN, 99999, -7,
                                            310, 1.5e9, -12, kNaN, 100000, 5,    -250,  3};
    // The no-data line as the grids write it, in the form of a number.
    const std::string noDataLine = "-9999 \r\n";
    const std::string text = LinesOf(hundredths, noDataLine);
    std::vector<float> values;
    for (const double h : hundredths) {
        values.push_back(std::isnan(h) ? kNaN : ToSingle(h / 100.0));
    }
    // Grid and map are both 4 x 4, so a cell is a pixel of its own and a line read wrongly cannot
    // hide in a mean.
    CellReduction byLines(4, 4, 4, 4, kNaN), byValues(4, 4, 4, 4, kNaN);
    MapPart lines, valuesPart;
    // A part goes through three steps: Begin fixes its first cell and its count, the adding call
    // fills it, and Take hands it to the reduction.
    byLines.Begin(lines, 0, 16);
    byLines.AddLinesTo(lines, text.data(), text.size(), noDataLine);
    byLines.Take(lines);
    byValues.Begin(valuesPart, 0, 16);
    byValues.AddTo(valuesPart, values.data(), values.size());
    byValues.Take(valuesPart);
    // Both images are coloured with the same scale, so a difference in their bytes comes from the
    // reduction and not from the colours chosen.
    const PictureScale scale = ScaleOf(true, byValues.lowest(), byValues.highest());
    // The entry -250 gives -2.5. Had the no-data line been read as the number it looks like, the
    // lowest would be -9999.
    EXPECT_EQ(byLines.lowest(), -2.5F);
    EXPECT_EQ(byLines.highest(), 1.5e7F);
    EXPECT_EQ(byLines.Image(scale).bytes, byValues.Image(scale).bytes);
    // Pixel (1, 1) is cell 1 * 4 + 1 = 5, the first of the two NaN entries.
    EXPECT_EQ(byLines.Image(scale).At(1, 1).alpha, 0) << "the no-data line is no temperature";
}

TEST(PictureParts, CellsKeptInHundredthsReduceToTheValuesTheyStandFor) {
    // Whole hundredths as the sweep keeps them, no data, and others whose values come apart.
    constexpr std::int16_t kNoData = INT16_MIN, kOther = INT16_MIN + 1;
    // The two lowest values of the type, -32768 and -32767, are taken as marks. Everything above
    // them is an ordinary number of hundredths, so -32000 still means -320 degrees.
    const std::vector<std::int16_t> kept = {25,     -50, kNoData, 1234, kOther,  -1, 7,    kOther,
                                            -32000, 310, 0,       -12,  kNoData, 5,  -250, 3};
    // Values that do not fit: 400.25 would be 40025 hundredths, past the 32767 that an int16_t
    // holds. They stand in the order in which their marks appear in kept.
    const std::vector<float> others = {1.5e7F, 400.25F};
    std::vector<float> values;
    std::size_t other = 0;
    for (const std::int16_t h : kept) {
        // A mark for another value takes the next entry of others, so index 4 becomes 1.5e7 and
        // index 7 becomes 400.25.
        values.push_back(h == kNoData ? kNaN : h == kOther ? others[other++] : ToSingle(h / 100.0));
    }
    // Eight columns go into four pixels, so a pixel is the mean of two cells, and a mark taken for
    // a number would spoil its neighbour's pixel.
    CellReduction byKept(8, 2, 4, 2, kNaN), byValues(8, 2, 4, 2, kNaN);
    MapPart keptPart, valuesPart;
    byKept.Begin(keptPart, 0, 16);
    const float* next = others.data();
    // The call moves next past the values it used. The first run ends just after the mark at index
    // 4, so the second has to go on with others[1]; starting again at others[0] would give index 7
    // the wrong value. The cut also falls between cells 4 and 5, which share a pixel.
    byKept.AddHundredthsTo(keptPart, kept.data(), 5, kNoData, kOther, next);  // in two runs
    byKept.AddHundredthsTo(keptPart, kept.data() + 5, 11, kNoData, kOther, next);
    EXPECT_EQ(next, others.data() + others.size()) << "every other value taken, in order";
    byKept.Take(keptPart);
    byValues.Begin(valuesPart, 0, 16);
    byValues.AddTo(valuesPart, values.data(), values.size());
    byValues.Take(valuesPart);
    EXPECT_EQ(byKept.lowest(), -320.0F);
    EXPECT_EQ(byKept.highest(), 1.5e7F);
    const PictureScale scale = ScaleOf(true, byValues.lowest(), byValues.highest());
    EXPECT_EQ(byKept.Image(scale).bytes, byValues.Image(scale).bytes);
}

TEST(PictureParts, PartsTakenInReadingOrderMakeThePictureOfTheWholeGrid) {
    const Blocks blocks = BlocksOf(300);
    const int columns = blocks.width * 2, rows = blocks.height * 2;
    const Picture whole = OneMonth(columns, rows, blocks.cells, 300);
    // The second size ends a part after three rows and seven cells. That cuts a 2 x 2 block
    // between its rows and between its columns, so a pixel's cells come from two parts and their
    // sums have to be joined when the parts are taken.
    for (const std::size_t size : {std::size_t{1000}, std::size_t(columns) * 3 + 7}) {
        PictureBuilder builder(columns, rows, 300, Caption({7}), -9999.0F);
        // Reduced side by side, as the threads would, then taken in order.
        std::vector<MapPart> parts;
        for (std::size_t at = 0; at < blocks.cells.size(); at += size) {
            const std::size_t count = std::min(size, blocks.cells.size() - at);
            // The reference is good only until the next emplace_back, which may move the parts; it
            // is not used beyond this turn of the loop.
            MapPart& part = parts.emplace_back();
            builder.Begin(0, part, at, count);
            builder.AddTo(0, part, blocks.cells.data() + at, count);
        }
        for (const MapPart& part : parts) builder.Take(0, part);
        EXPECT_EQ(builder.Finish().maps[0].bytes, whole.maps[0].bytes) << "parts of " << size;
    }
}

TEST(PictureParts, APartOutOfReadingOrderOrUnfinishedIsTheCallersMistake) {
    PictureBuilder builder(4, 4, 400, Caption({1}), -9999.F);
    const float cells[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MapPart first, second;
    builder.Begin(0, first, 0, 8);
    // Begin and AddTo accept the second part before the first is filled. Take is where order
    // counts: with nothing taken yet, a part that starts at cell 8 is refused.
    builder.Begin(0, second, 8, 8);
    builder.AddTo(0, second, cells, 8);
    EXPECT_THROW(builder.Take(0, second), std::logic_error) << "before the part before it";
    builder.AddTo(0, first, cells, 4);
    EXPECT_THROW(builder.Take(0, first), std::logic_error) << "half its cells";
    // Four cells are in already, and 4 + 5 = 9 goes past the 8 given to Begin.
    EXPECT_THROW(builder.AddTo(0, first, cells, 5), std::logic_error) << "more than its cells";
    // The range 10 + 7 = 17 runs past the 16 cells of the 4 x 4 grid.
    EXPECT_THROW(builder.Begin(0, first, 10, 7), std::logic_error) << "beyond the grid";
}

// --- What the picture says: unit, caption, coordinates, stations -----------------------------

// A caption of a run of several stations on a projected grid of 20 x 10 cells of 100 m.
PictureCaption ProjectedRun(std::vector<int> months) {
    PictureCaption caption;
    caption.months = std::move(months);
    caption.stationsFile = "net.csv";
    caption.model = "banded";
    caption.lapseTable = "fitted from net.csv";
    // In order: west edge, cell width, 0, north edge, 0, and the cell height, negative because y
    // falls from row to row. With 20 x 10 cells the grid runs from 500000 to 502000 across and
    // from 4001000 down to 4000000.
    caption.geoTransform = std::array<double, 6>{500000.0, 100.0, 0.0, 4001000.0, 0.0, -100.0};
    return caption;
}

Picture PictureOfCaption(PictureCaption caption, std::uint64_t columns = 20,
                         std::uint64_t rows = 10, int longSide = 800) {
    // The caption is passed on without a move, because its months are still needed below to know
    // how many maps to fill.
    PictureBuilder builder(columns, rows, longSide, caption, -9999.0F);
    // The same cells serve for each month. They run from 0 to 28 on a 20 x 10 grid, so the picture
    // has a range of temperatures and with it a colour bar.
    const std::vector<float> cells = Grid(static_cast<int>(columns), static_cast<int>(rows),
                                          [](int r, int c) { return float(r + c); });
    for (std::size_t m = 0; m < caption.months.size(); ++m) {
        builder.Add(m, cells.data(), cells.size());
    }
    return builder.Finish();
}

// Gives the first item with exactly this text, or null. The pointer leads into the picture's own
// items and must not outlive the picture.
const TextItem* FindText(const Picture& picture, const std::string& text) {
    for (const DrawItem& item : picture.items) {
        if (const auto* t = std::get_if<TextItem>(&item); t != nullptr && t->text == text) return t;
    }
    return nullptr;
}

TEST(PictureLegend, TheColourBarStandsUnderItsUnit) {
    const struct { const char* unit; } cases[] = {{"\u00B0C"}, {"\u00B0F"}};
    for (const auto& c : cases) {
        PictureCaption caption = ProjectedRun({7});
        caption.unit = c.unit;
        const Picture picture = PictureOfCaption(caption);
        const TextItem* unit = FindText(picture, c.unit);
        ASSERT_NE(unit, nullptr) << c.unit;
        const PixelRect bar = LayOutPicture(20, 10, 1, 800, {7, true}).bar;
        EXPECT_EQ(unit->x, bar.x);
        EXPECT_LT(unit->baseline, bar.y) << "above the bar";
        // As y grows downwards, this and the check before it place the unit lower than the map's
        // top edge and higher than the bar.
        EXPECT_GT(unit->baseline, picture.mapPlaces[0].y) << "beside the map";
    }
    EXPECT_EQ(PictureCaption{}.unit, "\u00B0C") << "Celsius unless asked";
    // No cell with a temperature: no bar, so no unit.
    PictureBuilder builder(2, 1, 400, Caption({7}), -9999.0F);
    const float noData[2] = {-9999.F, -9999.F};
    builder.Add(0, noData, 2);
    // The picture is a temporary that is gone at the end of this statement, so the result may be
    // compared with null here but not kept.
    EXPECT_EQ(FindText(builder.Finish(), "\u00B0C"), nullptr);
}

TEST(PictureCaptions, TheCaptionNamesTheStationsTheModelAndTheLapseTable) {
    // A caption with a stations file names that file; one without it gives the single station's
    // temperature and elevation. The last case leaves the model unset, which drops the whole
    // footer.
    const struct {
        const char* name;
        PictureCaption caption;
        std::vector<std::string> firstTexts;
        std::string footer;  // empty: none
    } cases[] = {
        {"several stations, one month",
         ProjectedRun({7}),
         {"July", "Stations: net.csv"},
         "Model: banded; lapse table: fitted from net.csv"},
        {"several stations, a page",
         ProjectedRun({1, 7}),
         {"Stations: net.csv", "January", "July"},
         "Model: banded; lapse table: fitted from net.csv"},
        {"one station, a table of the user's",
         [] {
             PictureCaption c = Caption({7}, 15.0, 1200.0);
             c.model = "layered";
             c.lapseTable = "rates.csv";
             return c;
         }(),
         {"July", "Anchor station: 15 at elevation 1200"},
         "Model: layered; lapse table: rates.csv"},
        {"no model named",
         Caption({7}, 15.0, 1200.0),
         {"July", "Anchor station: 15 at elevation 1200"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = PictureOfCaption(c.caption);
        const std::vector<std::string> texts = Texts(picture);
        // Guards the range built on the next line, which would run past the end if the picture had
        // fewer texts.
        ASSERT_GE(texts.size(), c.firstTexts.size());
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + c.firstTexts.size()),
                  c.firstTexts);
        const auto footers = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            // Tests for a prefix: searching backwards from position 0, rfind can match only at the
            // very start.
            return t.rfind("Model: ", 0) == 0;
        });
        if (c.footer.empty()) {
            EXPECT_EQ(footers, 0);
            continue;
        }
        const TextItem* footer = FindText(picture, c.footer);
        ASSERT_NE(footer, nullptr);
        // The last map in reading order stands in the bottom row, so a footer below it is below
        // the others too.
        const PixelRect& last = picture.mapPlaces.back();
        EXPECT_GT(footer->baseline, last.y + last.height) << "under the maps";
        EXPECT_LT(footer->baseline, picture.height);
    }
}

TEST(PictureFrame, TicksAtRoundCoordinatesWhereTheyLieAlongTheFrame) {
    // Geographic labels carry a letter in place of a sign, so -120.4 reads 120.4 W, and zero has
    // no letter. The lists run in the order of the offsets, from west to east and from the top
    // down, so the coordinates of the second list fall.
    const struct {
        const char* name;
        std::array<double, 6> transform;
        bool geographic;
        std::uint64_t columns, rows;
        int width, height;
        std::vector<std::string> across, down;
    } cases[] = {
        {"projected, metres",
         {500000, 100, 0, 4001000, 0, -100},
         false,
         20,
         10,
         400,
         200,
         {"500000", "500500", "501000", "501500", "502000"},
         {"4001000", "4000800", "4000600", "4000400", "4000200", "4000000"}},
        {"geographic, west and north",
         {-120.5, 0.025, 0, 36.0, 0, -0.025},
         true,
         40,
         30,
         400,
         300,
         {"120.4\u00B0W", "120.2\u00B0W", "120.0\u00B0W", "119.8\u00B0W", "119.6\u00B0W"},
         {"36.0\u00B0N", "35.8\u00B0N", "35.6\u00B0N", "35.4\u00B0N"}},
        {"geographic, across the meridian and the equator",
         {-1, 0.5, 0, 1, 0, -0.5},
         true,
         4,
         4,
         400,
         400,
         {"1.0\u00B0W", "0.5\u00B0W", "0.0\u00B0", "0.5\u00B0E", "1.0\u00B0E"},
         {"1.0\u00B0N", "0.5\u00B0N", "0.0\u00B0", "0.5\u00B0S", "1.0\u00B0S"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureCaption caption;
        caption.geoTransform = c.transform;
        caption.geographic = c.geographic;
        const FrameTicks ticks = FrameTicksOf(caption, c.columns, c.rows, c.width, c.height, 11.0);
        std::vector<std::string> across, down;
        for (const FrameTick& tick : ticks.across) across.push_back(tick.label);
        for (const FrameTick& tick : ticks.down) down.push_back(tick.label);
        EXPECT_EQ(across, c.across);
        EXPECT_EQ(down, c.down);
        // Each where its coordinate lies: the first and last across at the grid's edges.
        const double west = c.transform[0];
        const double east = west + c.columns * c.transform[1];
        for (const FrameTick& tick : ticks.across) {
            EXPECT_GE(tick.offset, 0.0);
            EXPECT_LE(tick.offset, c.width);
        }
        // Only the projected case has ticks on both edges, at 500000 and 502000. The grid that
        // starts at -120.5 has its first tick at 120.4 W, a little inside the frame, so an offset
        // of 0 cannot be asked of the geographic cases in general.
        if (!c.geographic) {
            EXPECT_EQ(ticks.across.front().offset, 0.0);
            EXPECT_EQ(ticks.across.back().offset, c.width);
            // Works out as 500 / 2000 * 400 = 100 pixels from the left.
            EXPECT_DOUBLE_EQ(ticks.across[1].offset, (500500 - west) / (east - west) * c.width);
            // The grid is 1000 m high on 200 pixels, so 200 / 1000 * 200 = 40.
            EXPECT_DOUBLE_EQ(ticks.down[1].offset, 40.0) << "4000800, 200 m below the top";
        }
    }
    // A rotated grid's axes run along neither side; a grid without a place has none.
    PictureCaption rotated;
    rotated.geoTransform = std::array<double, 6>{0, 10, 2, 100, 2, -10};
    EXPECT_TRUE(FrameTicksOf(rotated, 10, 10, 400, 400, 11).across.empty());
    EXPECT_EQ(DownLabelCharacters(rotated, 10, 10), 0);
    EXPECT_TRUE(FrameTicksOf(PictureCaption{}, 10, 10, 400, 400, 11).down.empty());
}

TEST(PictureFrame, TheLabelsStandOutsideTheMapsWithinThePicture) {
    for (const std::vector<int>& months :
         {std::vector<int>{7}, std::vector<int>{1, 4, 7, 10, 12}}) {
        const Picture picture = PictureOfCaption(ProjectedRun(months), 20, 10, 900);
        int labels = 0;
        for (const DrawItem& item : picture.items) {
            const auto* text = std::get_if<TextItem>(&item);
            // Picks out the coordinates by their form: digits only and at least six of them, such
            // as 500500 or 4000200. The tick labels of the colour bar, for cells of 0 to 28, are
            // too short to pass.
            if (text == nullptr || text->text.empty() ||
                text->text.find_first_not_of("0123456789") != std::string::npos ||
                text->text.size() < 6) {
                continue;  // not a coordinate
            }
            ++labels;
            for (const PixelRect& map : picture.mapPlaces) {
                // Strict comparisons, so a label that starts exactly on the map's edge counts as
                // outside.
                const bool inside = text->x > map.x && text->x < map.x + map.width &&
                                    text->baseline > map.y && text->baseline < map.y + map.height;
                EXPECT_FALSE(inside) << text->text;
            }
            EXPECT_GE(text->x, 0.0);
            EXPECT_LE(text->x, picture.width);
            EXPECT_LE(text->baseline, picture.height);
        }
        // Without a least number of labels the test would pass even if the filter above matched
        // nothing.
        EXPECT_GE(labels, 4) << months.size() << " maps";
    }
}

// The ink squares of the picture's items that cover the pixel (x, y).
int InkSquaresAt(const Picture& picture, int x, int y) {
    int squares = 0;
    for (const DrawItem& item : picture.items) {
        const auto* fill = std::get_if<FillItem>(&item);
        // Marks are recognised by colour alone, as fills of opaque black. Another black fill over
        // a map would be counted too, and the test of a run with one station relies on there being
        // none.
        if (fill == nullptr || fill->colour != Rgba{0, 0, 0, 255}) continue;
        const PixelRect& p = fill->place;
        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) ++squares;
    }
    return squares;
}

TEST(PictureStations, EveryStationOnTheGridIsMarkedOnEveryMapWithItsNameWhereItFits) {
    PictureCaption caption = ProjectedRun({1, 7});
    // Edge Station's name fits neither east of it, past the map's edge, nor west, over Near's.
    caption.stations = {{"Ridge", 500550.0, 4000250.0},         // column 5.5, row 7.5
                        {"Near", 501700.0, 4000250.0},          // column 17
                        {"Edge Station", 501950.0, 4000250.0},  // column 19.5
                        {"Far", 600000.0, 4000500.0}};          // east of the grid
    const Picture picture = PictureOfCaption(caption, 20, 10, 1200);
    for (const PixelRect& map : picture.mapPlaces) {
        // Column 5.5 of 20 is 55 / 200 of the width, and row 7.5 of 10 is 75 / 100 of the height.
        // Multiplying before dividing matters in integers: 55 / 200 alone would be 0.
        const int x = map.x + map.width * 55 / 200;
        const int y = map.y + map.height * 75 / 100;
        // At least one, not exactly one, as squares of a mark may lie on top of each other at its
        // middle.
        EXPECT_GE(InkSquaresAt(picture, x, y), 1) << "Ridge on the map at " << map.x;
    }
    const std::vector<std::string> texts = Texts(picture);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ridge"), 2) << "on both maps";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Near"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Edge Station"), 0) << "no room for it";
    const PixelRect& first = picture.mapPlaces[0];
    EXPECT_GE(
        InkSquaresAt(picture, first.x + first.width * 195 / 200, first.y + first.height * 75 / 100),
        1)
        << "Edge Station marked all the same";
    // Its x of 600000 is past the grid's east edge, 500000 + 20 * 100 = 502000.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Far"), 0);
    // Laid out again for a screen, the stations are there still.
    const Picture again = PictureForSide(picture, 500);
    // The places have changed with the side, so the mark is looked for at the same fractions of
    // the new map.
    const PixelRect& map = again.mapPlaces[0];
    EXPECT_GE(InkSquaresAt(again, map.x + map.width * 55 / 200, map.y + map.height * 75 / 100), 1);
}

TEST(PictureStations, ARunOfOneStationMarksNone) {
    PictureCaption caption = Caption({7}, 15.0, 1200.0);
    // Gives the grid a place, so that the absence of marks is not simply due to unknown
    // coordinates.
    caption.geoTransform = std::array<double, 6>{500000.0, 100.0, 0.0, 4001000.0, 0.0, -100.0};
    const Picture picture = PictureOfCaption(caption);
    const PixelRect& map = picture.mapPlaces[0];
    // Looks at every third pixel each way to save time; a square of three pixels or more a side
    // cannot fall between the samples.
    for (int y = map.y; y < map.y + map.height; y += 3) {
        for (int x = map.x; x < map.x + map.width; x += 3)
            ASSERT_EQ(InkSquaresAt(picture, x, y), 0);
    }
}

}  // namespace
}  // namespace zorvale::testing
