// A run's lapse table: the built-in table expressed as bands, the band rule, and the banded
// model under any table with its carried rate.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calc/model/lapse_model.h"
#include "calc/model/lapse_table.h"

namespace zorvale {
namespace {

RunSettings Settings(double anchorTemperature, float anchorElevation, float month) {
    RunSettings settings;
    settings.AnchorTemperature = anchorTemperature;
    settings.AnchorElevation = anchorElevation;
    settings.Month = month;
    return settings;
}

// One run over the cells in the order given. A single lapse starts at 0 and passes through every
// call, so a cell in no band takes the rate of the last cell that had one. Reordering the
// elevations can therefore change the results.
std::vector<float> RunCells(const RunSettings& settings, const LapseTable& table,
                            const std::vector<double>& elevations) {
    float lapse = 0.0F;
    std::vector<float> out;
    for (double elevation : elevations) {
        out.push_back(CellTemperature(elevation, settings, table, lapse));
    }
    return out;
}

// A table with the same bands in every month.
LapseTable EveryMonth(const MonthBands& bands) {
    LapseTable table;
    table.months.fill(bands);
    return table;
}

TEST(BuiltInLapseTable, HoldsTheTwoBandsOfEveryMonthWithItsRates) {
    const LapseTable& table = BuiltInLapseTable();
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const MonthBands& bands = table.months[month - 1];
        ASSERT_EQ(bands.size(), 2U);
        EXPECT_EQ(bands[0].above, 1000.0);
        EXPECT_EQ(bands[0].atMost, 1500.0);
        EXPECT_EQ(bands[1].above, 1500.0);
        EXPECT_EQ(bands[1].atMost, 4500.0);
        // Rates are compared as bits because == takes 0.0 and -0.0 for the same value.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bands[0].rate),
                  std::bit_cast<std::uint32_t>(MonthlyLapseTable[month - 1][0]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(bands[1].rate),
                  std::bit_cast<std::uint32_t>(MonthlyLapseTable[month - 1][1]));
        // The result must point into the table passed in, not at a copy, so it is good only as
        // long as that table lives.
        EXPECT_EQ(BandsForMonth(table, static_cast<float>(month)), &bands);
    }
    // The loop shows only that two tables agree. These literals also catch a change made to
    // MonthlyLapseTable itself.
    EXPECT_EQ(table.months[6][0].rate, 1.54F);  // July, as the rates are documented
    EXPECT_EQ(table.months[6][1].rate, 0.86F);
}

TEST(BandsForMonth, OnlyTheWholeMonthsOneToTwelveHaveBands) {
    const LapseTable& table = BuiltInLapseTable();
    for (float month : {0.0F, 13.0F, 2.5F, -7.0F, std::nextafter(7.0F, 8.0F)}) {
        EXPECT_EQ(BandsForMonth(table, month), nullptr) << month;
    }
    // Singles near 7 lie about 4.8e-7 apart, so the cast rounds 7.0000001 to exactly 7 and July is
    // found, while the next single above 7, in the loop, is no month.
    EXPECT_EQ(BandsForMonth(table, static_cast<float>(7.0000001)), &table.months[6]);
}

TEST(BandNumber, BuiltInBandsAgreeWithTheModelsBandsAtEveryLimit) {
    const MonthBands& bands = BuiltInLapseTable().months[0];
    std::vector<double> elevations = {-9999.0, -1e300, 0.0, 1e300};
    for (double limit : {1000.0, 1500.0, 4500.0}) {
        // An upper limit belongs to its band and a lower limit does not: 1500 is in band 1, the
        // next double up in band 2. The neighbouring doubles catch a < in place of <=, or an
        // elevation narrowed to single precision.
        for (double e : {limit, std::nextafter(limit, 0.0), std::nextafter(limit, 1e9),
                         limit + 0.000001, limit - 0.000001}) {
            elevations.push_back(e);
        }
    }
    std::mt19937_64 random(21);
    // The range runs past both ends of the bands, so elevations in no band are drawn too.
    std::uniform_real_distribution<double> anywhere(-500.0, 6000.0);
    for (int i = 0; i < 10000; ++i) elevations.push_back(anywhere(random));
    for (double elevation : elevations) {
        EXPECT_EQ(BandNumber(bands, elevation), BandOf(elevation)) << elevation;
    }
}

// Band numbers count from 1, and 0 means no band. 1000 is the upper limit of the third band and
// the lower limit of the fourth, so it gives 3. 300 gives 0, as it ends a gap and is itself the
// excluded lower limit of the third band.
TEST(BandNumber, FindsTheOneBandHoldingAnElevationAmongMany) {
    // Bands (lower, upper] with gaps between some of them.
    const MonthBands bands = {{-500, 0, 0.1F},
                              {0, 250, 0.2F},
                              {300, 1000, 0.3F},
                              {1000, 1000.5, 0.4F},
                              {2000, 3000, 0.5F}};
    const std::pair<double, std::size_t> cases[] = {
        {-500, 0},  {-499.9, 1}, {0, 1},      {0.1, 2},    {250, 2},  {260, 0},  {300, 0},
        {300.5, 3}, {1000, 3},   {1000.5, 4}, {1000.6, 0}, {2000, 0}, {3000, 5}, {3001, 0},
    };
    for (const auto& [elevation, band] : cases) {
        EXPECT_EQ(BandNumber(bands, elevation), band) << elevation;
        // No band has to be an empty optional, because 0 is a rate that a band may hold.
        if (band == 0) {
            EXPECT_FALSE(BandRateIn(bands, elevation).has_value()) << elevation;
        } else {
            EXPECT_EQ(BandRateIn(bands, elevation), bands[band - 1].rate) << elevation;
        }
    }
    EXPECT_EQ(BandNumber(MonthBands{}, 1200.0), 0U);
}

TEST(CellTemperatureUnderATable, BuiltInTableGivesExactlyTheModelsValuesOverRandomRuns) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> elevationOf(-200.0, 5200.0);
    std::uniform_real_distribution<double> temperatureOf(-30.0, 40.0);
    std::uniform_real_distribution<float> anchorOf(0.0F, 3000.0F);
    // The 300 runs take these 15 months in turn, 20 runs each. The last three are no whole month
    // from 1 to 12, so those runs find no bands in the table.
    const float months[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, 2.5F};
    for (int run = 0; run < 300; ++run) {
        const RunSettings settings =
            Settings(temperatureOf(random), anchorOf(random), months[run % std::size(months)]);
        // Each model carries its own rate, starting at 0 in every run, so neither can hide a
        // mistake of the other.
        float modelLapse = 0.0F;
        float tableLapse = 0.0F;
        for (int cell = 0; cell < 200; ++cell) {
            double elevation = elevationOf(random);
            if (cell % 17 == 0) elevation = NoDataElevation;
            // Rounds to a multiple of 500, which the limits 1000, 1500 and 4500 all are: 1260 /
            // 500 = 2.52 rounds to 3 and gives 1500.
            if (cell % 23 == 0) elevation = std::round(elevation / 500.0) * 500.0;  // on a limit
            const float expected = CellTemperature(elevation, settings, modelLapse);
            const float got = CellTemperature(elevation, settings, BuiltInLapseTable(), tableLapse);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                << "run " << run << ", cell " << cell << ", elevation " << elevation;
            // Checking the carried rate at each cell stops the test where the two first part, even
            // if this cell's temperature still agrees.
            ASSERT_EQ(tableLapse, modelLapse);
        }
    }
}

TEST(CellTemperatureUnderATable, LowlandBandGivesLowlandCellsTheirOwnRate) {
    // July with the built-in bands and a lowland band below them: the cells at or below 1000,
    // which the built-in table leaves to the carried rate, take the lowland rate instead.
    LapseTable table = BuiltInLapseTable();
    // The new band goes in front to keep the bands lowest first. Its upper limit 1000 meets the
    // next band's lower limit without overlap.
    table.months[6].insert(table.months[6].begin(), LapseBand{-500.0, 1000.0, 0.65F});
    const RunSettings july = Settings(26.0, 120.0F, 7.0F);
    const std::vector<double> cells = {620.0, 1100.0, 620.0, 2000.0, 620.0, 5000.0};
    // At 620 the lowland rate gives 26 - 0.65 * (620 - 120) / 100 = 22.75. 5000 lies above every
    // band and takes 0.65 from the 620 before it: 26 - 0.65 * 48.8 = -5.72.
    EXPECT_EQ(RunCells(july, table, cells),
              (std::vector<float>{22.75F, 10.91F, 22.75F, 9.83F, 22.75F, -5.72F}));
    // The built-in table carries the last band cell's rate to the lowland cells.
    EXPECT_EQ(RunCells(july, BuiltInLapseTable(), cells),
              (std::vector<float>{26.0F, 10.91F, 18.3F, 9.83F, 21.7F, -15.97F}));
}

TEST(CellTemperatureUnderATable, MonthWithoutBandsCarriesARateOfZero) {
    LapseTable table;
    table.months[0] = {{0.0, 5000.0, 0.5F}};  // January only
    const std::vector<double> cells = {500.0, 1500.0, -9999.0, 3000.0};
    // February has no bands, so the rate stays at its starting 0 and every cell with data gets the
    // anchor temperature.
    EXPECT_EQ(RunCells(Settings(10.0, 500.0F, 2.0F), table, cells),
              (std::vector<float>{10.0F, 10.0F, -9999.0F, 10.0F}));
    // The same cells in January show that the table does work: 3000 gives 10 - 0.5 * 25 = -2.5.
    EXPECT_EQ(RunCells(Settings(10.0, 500.0F, 1.0F), table, cells),
              (std::vector<float>{10.0F, 5.0F, -9999.0F, -2.5F}));
}

TEST(CellTemperatureUnderATable, NoDataCellNeverSetsARateEvenInsideABand) {
    // A band that holds -9999: the no-data cell still keeps the carried rate.
    const LapseTable table = EveryMonth({{-20000.0, 0.0, 5.0F}, {0.0, 3000.0, 0.5F}});
    const std::vector<double> cells = {-9999.0, 2000.0, -9999.0, 4000.0};
    // 4000 is in no band and takes 0.5 from the cell at 2000: 10 - 0.5 * 30 = -5. Had the no-data
    // cell between them set its band's rate of 5, the result would be -140.
    EXPECT_EQ(RunCells(Settings(10.0, 1000.0F, 3.0F), table, cells),
              (std::vector<float>{-9999.0F, 5.0F, -9999.0F, -5.0F}));
}

}  // namespace
}  // namespace zorvale
