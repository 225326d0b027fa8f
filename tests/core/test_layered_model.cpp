// The layered model: held to its literal reference, continuous across every band limit, equal to
// the banded model within the station's own band, and the worked cases by hand.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "calc/model/lapse_model.h"
#include "calc/model/lapse_table.h"
#include "calc/model/layered_model.h"
#include "calc/model/model_kind.h"
#include "layered_reference.h"

namespace zorvale {
namespace {

using test_support::ReferenceLayeredTemperature;

RunSettings Settings(double anchorTemperature, float anchorElevation, float month) {
    RunSettings settings;
    settings.AnchorTemperature = anchorTemperature;
    settings.AnchorElevation = anchorElevation;
    settings.Month = month;
    return settings;
}

LapseTable EveryMonth(const MonthBands& bands) {
    LapseTable table;
    table.months.fill(bands);
    return table;
}

// The tables the properties are tried on, each a month's bands.
std::vector<MonthBands> Tables() {
    std::vector<MonthBands> tables;
    for (const MonthBands& bands : BuiltInLapseTable().months) tables.push_back(bands);
    tables.push_back({{-500, 1000, 0.65F}, {1000, 1500, 1.54F}, {1500, 4500, 0.86F}});
    tables.push_back({{0, 1000, 1.0F}, {2000, 3000, 2.0F}});                        // a gap
    tables.push_back({{300, 800, -0.4F}, {800, 800.25, 3.0F}, {900, 6000, 0.6F}});  // inversion
    tables.push_back({{1000.000001, 1000.5, 0.3F}});                                // one band
    tables.push_back({});                                                           // none
    return tables;
}

float Layered(double elevation, double anchorTemperature, float anchorElevation,
              const MonthBands& bands) {
    return LayeredModel(Settings(anchorTemperature, anchorElevation, 1.0F), EveryMonth(bands))
        .CellTemperature(elevation);
}

std::vector<double> LimitsOf(const MonthBands& bands) {
    std::vector<double> limits;
    for (const LapseBand& band : bands) {
        limits.push_back(band.above);
        limits.push_back(band.atMost);
    }
    return limits;
}

TEST(LayeredModel, WorkedCasesByHand) {
    const MonthBands& july = BuiltInLapseTable().months[6];  // 1.54 up to 1500, 0.86 above
    struct Case {
        double elevation;
        double anchorTemperature;
        float anchorElevation;
        float expected;
    };
    const Case cases[] = {
        // The station at 120 with 26 degrees: the lowland below 1000 at the lowest band's rate.
        {1500.0, 26.0, 120.0F, 4.75F},  // 13.8 x 1.54
        {1510.0, 26.0, 120.0F, 4.66F},  // 13.8 x 1.54 + 0.1 x 0.86
        {620.0, 26.0, 120.0F, 18.3F},   // 5 x 1.54
        {120.0, 26.0, 120.0F, 26.0F},
        // Below the station: warmer by every piece down to the cell.
        {500.0, 0.0, 2000.0F, 19.7F},  // 5 x 1.54 + 5 x 1.54 + 5 x 0.86
        // Above the highest band: the highest band's rate.
        {5000.0, 10.0, 4000.0F, 1.4F},  // 5 x 0.86 + 5 x 0.86
        {-9999.0, 26.0, 120.0F, -9999.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Layered(c.elevation, c.anchorTemperature, c.anchorElevation, july), c.expected)
            << c.elevation;
    }
    // A gap between two bands takes the rate of the band below it: 10 + 10 + 20.
    const MonthBands gap = {{0, 1000, 1.0F}, {2000, 3000, 2.0F}};
    EXPECT_EQ(Layered(3000.0, 50.0, 0.0F, gap), 10.0F);
    EXPECT_EQ(Layered(0.0, 10.0, 3000.0F, gap), 50.0F);
    EXPECT_EQ(Layered(1500.0, 10.0, 0.0F, gap), -5.0F);
}

TEST(LayeredModel, AgreesWithItsReferenceBitForBit) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> elevationOf(-800.0, 7000.0);
    std::uniform_real_distribution<double> temperatureOf(-30.0, 40.0);
    std::uniform_real_distribution<float> anchorOf(-400.0F, 6500.0F);
    for (const MonthBands& bands : Tables()) {
        const std::vector<double> limits = LimitsOf(bands);
        for (int station = 0; station < 40; ++station) {
            const double temperature = temperatureOf(random);
            float anchor = anchorOf(random);
            if (station % 5 == 0 && !limits.empty()) {
                anchor = static_cast<float>(limits[station % limits.size()]);  // on a limit
            }
            const LayeredModel model(Settings(temperature, anchor, 1.0F), EveryMonth(bands));
            std::vector<double> cells = {-9999.0, static_cast<double>(anchor),
                                         std::nextafter(static_cast<double>(anchor), 0.0)};
            for (double limit : limits) {
                for (double e : {limit, std::nextafter(limit, -1e9), std::nextafter(limit, 1e9),
                                 limit + 0.01, limit - 0.01}) {
                    cells.push_back(e);
                }
            }
            for (int i = 0; i < 300; ++i) cells.push_back(elevationOf(random));
            for (double elevation : cells) {
                const float expected =
                    ReferenceLayeredTemperature(elevation, temperature, anchor, bands);
                const float got = model.CellTemperature(elevation);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                    << "station " << temperature << " at " << anchor << ", cell " << elevation;
            }
        }
    }
}

TEST(LayeredModel, CellJustBelowTheStationWithItsSingleWalksDownThroughALimit) {
    // The station stands at the single above 1000; the cell, a little lower, has the station's
    // single, so it takes the branch of a cell at or above the station and walks down to it
    // through the limit between them. Its correction is negative: it is warmer.
    const float anchor = std::nextafter(1000.0F, 2000.0F);
    const double cell = 1000.000032;
    ASSERT_EQ(static_cast<float>(cell), anchor);
    const MonthBands bands = {{900, 1000.000035, 3000.0F}, {1000.000035, 2000, 1000.0F}};
    const LayeredProfile profile(bands);
    const double walk = profile.Correction(anchor, cell);
    EXPECT_EQ(walk, ((1000.000035 - static_cast<double>(anchor)) / 100.0) * 1000.0 +
                        ((cell - 1000.000035) / 100.0) * 3000.0);
    EXPECT_LT(walk, 0.0);
    EXPECT_EQ(UnroundedLayeredTemperature(cell, 0.0, anchor, profile),
              static_cast<float>(-static_cast<double>(static_cast<float>(walk))));
    EXPECT_EQ(Layered(cell, 0.0, anchor, bands),
              ReferenceLayeredTemperature(cell, 0.0, anchor, bands));
}

TEST(LayeredModel, IsContinuousAcrossEveryBandLimit) {
    for (const MonthBands& bands : Tables()) {
        float steepest = 0.0F;
        for (const LapseBand& band : bands) steepest = std::max(steepest, std::fabs(band.rate));
        for (const float anchor : {120.0F, 1250.0F, 5000.0F}) {
            const LayeredProfile profile(bands);
            for (double limit : LimitsOf(bands)) {
                for (double step : {1e-9, 0.001, 0.5}) {
                    const float below =
                        UnroundedLayeredTemperature(limit - step, 26.0, anchor, profile);
                    const float at = UnroundedLayeredTemperature(limit, 26.0, anchor, profile);
                    const float above =
                        UnroundedLayeredTemperature(limit + step, 26.0, anchor, profile);
                    // At most the steepest rate over the step, and a rounding to single.
                    const double most = steepest * step / 100.0 + 1e-5;
                    EXPECT_LE(std::fabs(double(at) - below), most) << limit << " - " << step;
                    EXPECT_LE(std::fabs(double(above) - at), most) << limit << " + " << step;
                }
            }
        }
    }
}

TEST(LayeredModel, RisesInStepsOfAtMostAHundredthWhereTheBandedModelJumps) {
    // A July run over 0 to 5500 in steps of a centimetre, in reading order: the banded model
    // jumps at 1500 by several degrees; the layered one never by more than one hundredth.
    const RunSettings july = Settings(26.0, 120.0F, 7.0F);
    const LayeredModel layered(july, BuiltInLapseTable());
    float lapse = 0.0F;
    const auto hundredths = [](float value) { return std::lround(double(value) * 100.0); };
    long previousLayered = hundredths(layered.CellTemperature(0.0));
    float previousBanded = CellTemperature(0.0, july, lapse);
    double largestBandedJump = 0.0;
    for (int centimetres = 1; centimetres <= 550000; ++centimetres) {
        const double elevation = centimetres / 100.0;
        const long now = hundredths(layered.CellTemperature(elevation));
        ASSERT_LE(std::labs(now - previousLayered), 1) << elevation;
        previousLayered = now;
        const float banded = CellTemperature(elevation, july, lapse);
        largestBandedJump = std::max(largestBandedJump, std::fabs(double(banded) - previousBanded));
        previousBanded = banded;
    }
    EXPECT_GT(largestBandedJump, 9.0);
}

TEST(LayeredModel, WithinTheStationsBandGivesExactlyTheBandedValue) {
    std::mt19937_64 random(9);
    for (int month = 1; month <= 12; ++month) {
        const RunSettings settings = Settings(12.5, 1234.5F, static_cast<float>(month));
        const LayeredModel model(settings, BuiltInLapseTable());
        const float rate = MonthlyLapseTable[month - 1][0];
        std::uniform_real_distribution<double> lowerBand(1000.0, 1500.0);
        for (int i = 0; i < 2000; ++i) {
            const double elevation = i == 0 ? 1500.0 : lowerBand(random);
            if (elevation == 1000.0) continue;
            ASSERT_EQ(model.CellTemperature(elevation),
                      TemperatureAtRate(elevation, 12.5, 1234.5F, rate))
                << month << ": " << elevation;
        }
    }
}

TEST(LayeredModel, WithoutBandsEveryCellTakesTheStationsTemperature) {
    LapseTable table;
    table.months[0] = {{0.0, 5000.0, 0.5F}};
    for (const RunSettings& settings :
         {Settings(10.004, 500.0F, 2.0F), Settings(10.004, 500.0F, 13.0F)}) {
        const LayeredModel model(settings, table);
        for (double elevation : {-100.0, 500.0, 2500.0, 9000.0}) {
            EXPECT_EQ(model.CellTemperature(elevation), 10.0F) << elevation;
        }
        EXPECT_EQ(model.CellTemperature(-9999.0), -9999.0F);
    }
    EXPECT_EQ(LayeredModel(Settings(10.0, 500.0F, 1.0F), table).CellTemperature(2500.0), 0.0F);
}

TEST(ModelKind, OptionNamesTheTwoModels) {
    EXPECT_EQ(ParseModelKind("banded"), ModelKind::Banded);
    EXPECT_EQ(ParseModelKind("layered"), ModelKind::Layered);
    for (const char* text : {"", "Layered", "band", "layers"}) {
        EXPECT_FALSE(ParseModelKind(text).has_value()) << text;
    }
    EXPECT_EQ(ModelKindName(ModelKind::Banded), "banded");
    EXPECT_EQ(ModelKindName(ModelKind::Layered), "layered");
}

}  // namespace
}  // namespace zorvale
