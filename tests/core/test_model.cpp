// The monthly lapse-rate model: rate choice, carried rate, no-data cells, the two formula
// branches, rounding to hundredths and overflow.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calc/model/lapse_model.h"
#include "calc/model/run_settings.h"

namespace zorvale {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The rates as the model documents them (lower band, upper band), month 1 first.
constexpr std::array<std::array<float, 2>, 12> kDocumentedRates{{
    {0.19F, 0.62F},
    {0.56F, 0.72F},
    {1.53F, 0.86F},
    {1.49F, 0.94F},
    {2.08F, 0.93F},
    {1.90F, 0.90F},
    {1.54F, 0.86F},
    {1.51F, 0.83F},
    {0.84F, 0.80F},
    {0.46F, 0.71F},
    {0.09F, 0.63F},
    {0.45F, 0.58F},
}};

RunSettings Settings(double anchorTemperature, float anchorElevation, float month) {
    RunSettings settings;
    settings.AnchorTemperature = anchorTemperature;
    settings.AnchorElevation = anchorElevation;
    settings.Month = month;
    return settings;
}

// The July example: anchor station at 1200 with 15 degrees.
RunSettings July() {
    return Settings(15.0, 1200.0F, 7.0F);
}

// Runs cells through the model in order, as one run that starts with a rate of 0.
std::vector<float> RunCells(const RunSettings& settings, const std::vector<double>& elevations) {
    float lapse = 0.0F;
    std::vector<float> out;
    for (double elevation : elevations) out.push_back(CellTemperature(elevation, settings, lapse));
    return out;
}

// An independent model, written step by step from the model's definition in plain arithmetic
// (the tests build with -ffp-contract=off, so nothing here is fused).
float ReferenceRound(float value) {
    if (!std::isfinite(value)) return value;
    return static_cast<float>(std::nearbyint(static_cast<double>(value) * 100.0) / 100.0);
}

float ReferenceAtRate(double elevation, double anchorTemperature, float anchorElevation,
                      float lapse) {
    const float single = static_cast<float>(elevation);
    float result;
    if (single < anchorElevation) {
        const float correction =
            static_cast<float>((static_cast<double>(anchorElevation) - elevation) / 100.0 *
                               static_cast<double>(lapse));
        result = static_cast<float>(static_cast<double>(correction) + anchorTemperature);
    } else {
        const float correction =
            static_cast<float>((elevation - static_cast<double>(anchorElevation)) / 100.0 *
                               static_cast<double>(lapse));
        result = static_cast<float>(anchorTemperature - static_cast<double>(correction));
    }
    return ReferenceRound(result);
}

float ReferenceCell(double elevation, const RunSettings& s, float& lapse) {
    for (int month = 1; month <= 12; ++month) {
        if (s.Month != static_cast<float>(month)) continue;
        const auto& row = kDocumentedRates[month - 1];
        if (elevation > 1000.0 && elevation <= 1500.0) {
            lapse = row[0];
        } else if (elevation > 1500.0 && elevation <= 4500.0) {
            lapse = row[1];
        }
    }
    if (elevation == -9999.0) return -9999.0F;
    return ReferenceAtRate(elevation, s.AnchorTemperature, s.AnchorElevation, lapse);
}

// ---------------------------------------------------------------------------------------------
// The rate table and the month rule

TEST(LapseTable, HoldsTheDocumentedRatesForEveryMonth) {
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const auto& expected = kDocumentedRates[month - 1];
        EXPECT_EQ(MonthlyLapseTable[month - 1][0], expected[0]);
        EXPECT_EQ(MonthlyLapseTable[month - 1][1], expected[1]);
        const std::optional<MonthRates> rates = RatesForMonth(static_cast<float>(month));
        ASSERT_TRUE(rates.has_value());
        EXPECT_EQ((*rates)[0], expected[0]);
        EXPECT_EQ((*rates)[1], expected[1]);
    }
}

TEST(MonthRule, OnlyTheWholeMonthsOneToTwelveSelectARow) {
    const float notMonths[] = {0.0F,
                               -0.0F,
                               13.0F,
                               2.5F,
                               -7.0F,
                               std::nextafter(7.0F, 8.0F),
                               std::nextafter(7.0F, 6.0F),
                               std::nextafter(1.0F, 0.0F),
                               std::nextafter(12.0F, 13.0F),
                               kInf,
                               std::numeric_limits<float>::quiet_NaN()};
    for (float month : notMonths) {
        EXPECT_FALSE(RatesForMonth(month).has_value()) << "month " << month;
    }
}

TEST(MonthRule, MonthThatIsSevenInSinglePrecisionIsJuly) {
    const float month = static_cast<float>(7.0000001);
    const std::optional<MonthRates> rates = RatesForMonth(month);
    ASSERT_TRUE(rates.has_value());
    EXPECT_EQ((*rates)[0], 1.54F);
    EXPECT_EQ((*rates)[1], 0.86F);

    float lapse = 0.0F;
    EXPECT_EQ(CellTemperature(1501.0, Settings(15.0, 1200.0F, month), lapse), 12.41F);
    EXPECT_EQ(lapse, 0.86F);
}

TEST(MonthRule, EachMonthSetsItsOwnRates) {
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const RunSettings settings = Settings(15.0, 1200.0F, static_cast<float>(month));
        float lapse = 0.0F;
        CellTemperature(1300.0, settings, lapse);
        EXPECT_EQ(lapse, kDocumentedRates[month - 1][0]);
        CellTemperature(3000.0, settings, lapse);
        EXPECT_EQ(lapse, kDocumentedRates[month - 1][1]);
    }
}

// ---------------------------------------------------------------------------------------------
// The worked example: a new run in July, cells in this order

TEST(CellTemperature, JulyExampleGivesTheDocumentedTemperaturesAndRates) {
    struct Row {
        double elevation;
        float lapseAfter;
        float returned;
    };
    const Row rows[] = {
        {900.0, 0.0F, 15.00F},   {1200.0, 1.54F, 15.00F},  {1500.0, 1.54F, 10.38F},
        {1501.0, 0.86F, 12.41F}, {4600.0, 0.86F, -14.24F}, {-9999.0, 0.86F, -9999.0F},
        {1000.0, 0.86F, 16.72F},
    };
    const RunSettings settings = July();
    float lapse = 0.0F;
    for (const Row& row : rows) {
        SCOPED_TRACE("elevation " + std::to_string(row.elevation));
        EXPECT_EQ(CellTemperature(row.elevation, settings, lapse), row.returned);
        EXPECT_EQ(lapse, row.lapseAfter);
    }
}

TEST(CellTemperature, MonthsWithoutARowGiveTheAnchorTemperatureToEveryCell) {
    const std::vector<double> cells = {900, 1200, 1500, 1501, 4600, -9999, 1000};
    const std::vector<float> expected = {15.0F, 15.0F, 15.0F, 15.0F, 15.0F, -9999.0F, 15.0F};
    for (float month : {13.0F, 0.0F, 2.5F, -7.0F}) {
        SCOPED_TRACE("month " + std::to_string(month));
        const RunSettings settings = Settings(15.0, 1200.0F, month);
        float lapse = 0.0F;
        std::vector<float> got;
        for (double cell : cells) got.push_back(CellTemperature(cell, settings, lapse));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(lapse, 0.0F);
    }
}

TEST(CellTemperature, AnchorTemperatureIsTakenInSinglePrecisionBeforeRounding) {
    // 0.125000001 is 0.125 in single precision, an exact tie that goes to the even 0.12; the
    // double itself would round to 0.13.
    float lapse = 0.0F;
    EXPECT_EQ(CellTemperature(2000.0, Settings(0.125000001, 1200.0F, 13.0F), lapse), 0.12F);
    lapse = 0.0F;
    EXPECT_EQ(CellTemperature(500.0, Settings(0.125000001, 1200.0F, 7.0F), lapse), 0.12F);
}

// ---------------------------------------------------------------------------------------------
// Band limits: tested on the double elevation, lower limit exclusive, upper inclusive

TEST(CellTemperature, BandLimitsAreTestedOnTheDoubleElevation) {
    struct Row {
        double elevation;
        float lapseAfter;  // from a start of 0.5, which no month has
    };
    const Row rows[] = {
        {1000.0, 0.5F},        // no band
        {1000.000001, 1.54F},  // lower band, though its single is 1000
        {1500.0, 1.54F},       // lower band
        {1500.000001, 0.86F},  // upper band, though its single is 1500
        {4500.0, 0.86F},       // upper band
        {4500.000001, 0.5F},   // no band, though its single is 4500
    };
    const RunSettings settings = July();
    for (const Row& row : rows) {
        SCOPED_TRACE("elevation " + std::to_string(row.elevation));
        float lapse = 0.5F;
        const float got = CellTemperature(row.elevation, settings, lapse);
        EXPECT_EQ(lapse, row.lapseAfter);
        EXPECT_EQ(got, ReferenceAtRate(row.elevation, 15.0, 1200.0F, row.lapseAfter));
    }
}

// ---------------------------------------------------------------------------------------------
// The carried rate: a cell outside both bands uses the most recent band cell's rate

TEST(CellTemperature, CellOutsideTheBandsUsesTheMostRecentBandCellsRate) {
    const RunSettings settings = July();
    // 5000 is 38 hundreds above the anchor: 15 - 38 * rate.
    EXPECT_EQ(RunCells(settings, {1100, 5000}).back(), -43.52F);        // lower band, 1.54
    EXPECT_EQ(RunCells(settings, {2000, 5000}).back(), -17.68F);        // upper band, 0.86
    EXPECT_EQ(RunCells(settings, {1100, 2000, 5000}).back(), -17.68F);  // the latest counts
    EXPECT_EQ(RunCells(settings, {2000, 1100, 5000}).back(), -43.52F);
    EXPECT_EQ(RunCells(settings, {2000, 800, 6000, 5000}).back(), -17.68F);  // kept through
    // Below 1000 the cell is warmer by the carried rate: 15 + 4 * rate.
    EXPECT_EQ(RunCells(settings, {2000, 800}).back(), 18.44F);
    EXPECT_EQ(RunCells(settings, {1100, 800}).back(), 21.16F);
}

TEST(CellTemperature, SameElevationGivesDifferentTemperaturesWithinOneRun) {
    const std::vector<float> got = RunCells(July(), {1100, 5000, 2000, 5000, 1300, 5000});
    EXPECT_EQ(got[1], -43.52F);
    EXPECT_EQ(got[3], -17.68F);
    EXPECT_EQ(got[5], -43.52F);
}

TEST(CellTemperature, CellsBeforeTheFirstBandCellUseARateOfZero) {
    const std::vector<float> got = RunCells(July(), {500, 5000, -3, 0, 1000, 7000});
    for (float t : got) EXPECT_EQ(t, 15.0F);
}

// ---------------------------------------------------------------------------------------------
// No-data cells

TEST(CellTemperature, NoDataCellReturnsMinus9999AndKeepsTheRate) {
    const RunSettings cases[] = {July(), Settings(15.0, 1200.0F, 13.0F),
                                 Settings(-40.5, -9999.0F, 1.0F), Settings(1e300, 0.0F, 5.0F)};
    for (const RunSettings& settings : cases) {
        float lapse = 0.86F;
        EXPECT_EQ(CellTemperature(-9999.0, settings, lapse), -9999.0F);
        EXPECT_EQ(lapse, 0.86F);
    }
    // The cell after it still uses the rate of the cell before it.
    EXPECT_EQ(RunCells(July(), {2000, -9999, 5000}).back(), -17.68F);
}

TEST(CellTemperature, ValuesNearOrLikeNoDataAreOrdinaryElevations) {
    // After an upper-band cell the carried rate is 0.86; both lie far below the anchor.
    EXPECT_EQ(RunCells(July(), {2000, -9999.5}).back(), 111.32F);
    EXPECT_EQ(RunCells(July(), {2000, -32768}).back(), 307.12F);
    // -9999.0001 is -9999 in single precision, but the test is on the double.
    for (double elevation : {-9998.99, -9999.0001}) {
        EXPECT_EQ(RunCells(July(), {2000, elevation}).back(),
                  ReferenceAtRate(elevation, 15.0, 1200.0F, 0.86F))
            << elevation;
    }
    // And they set no rate.
    float lapse = 0.0F;
    EXPECT_EQ(CellTemperature(-32768.0, July(), lapse), 15.0F);
    EXPECT_EQ(lapse, 0.0F);
}

// ---------------------------------------------------------------------------------------------
// Rounding to hundredths: exact halves to the even hundredth

TEST(RoundToHundredths, RoundsToTheNearestHundredthWithHalvesToEven) {
    struct Row {
        float value;
        float rounded;
    };
    const Row rows[] = {
        {10.125F, 10.12F},                         // exact tie, even neighbour below
        {10.375F, 10.38F},                         // exact tie, even neighbour above
        {-10.125F, -10.12F},                       // sign does not change the rule
        {-10.375F, -10.38F},                       //
        {0.125F, 0.12F},                           //
        {15.0F, 15.0F},                            //
        {std::nextafter(10.125F, 11.0F), 10.13F},  // just above a tie
        {std::nextafter(10.125F, 10.0F), 10.12F},  // just below a tie
        {12.345F, 12.35F},                         // the single is a little above 12.345
        {9.995F, 9.99F},                           // the single is a little below 9.995
        {0.004F, 0.0F},                            //
        {-14.2399998F, -14.24F},
        {1e30F, 1e30F},  // already a whole number
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
        {-9999.0F, -9999.0F},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RoundToHundredths(row.value), row.rounded) << "value " << row.value;
    }
    EXPECT_EQ(RoundToHundredths(kInf), kInf);
    EXPECT_EQ(RoundToHundredths(-kInf), -kInf);
}

TEST(RoundToHundredths, AgreesWithExactRoundingOverManySingles) {
    std::mt19937 random(20240611U);
    std::uniform_real_distribution<float> magnitude(-100000.0F, 100000.0F);
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 400000; ++i) {
        // Every fourth value is an exact tie between two hundredths: an odd multiple of 1/8.
        float value = magnitude(random);
        if (i % 4 == 0) value = static_cast<float>((std::floor(value * 4.0) + 0.5) / 4.0);
        const float got = RoundToHundredths(value);
        const float want = ReferenceRound(value);
        if (got != want && mismatches++ == 0) {
            char text[128];
            std::snprintf(text, sizeof text, "%.9g gave %.9g, expected %.9g", value, got, want);
            first = text;
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

TEST(CellTemperature, ResultsOnAnExactTieRoundToTheEvenHundredth) {
    // With no rate, the result before rounding is the anchor temperature itself.
    float lapse = 0.0F;
    EXPECT_EQ(CellTemperature(2000.0, Settings(10.125, 1200.0F, 13.0F), lapse), 10.12F);
    EXPECT_EQ(CellTemperature(2000.0, Settings(10.375, 1200.0F, 13.0F), lapse), 10.38F);
    EXPECT_EQ(CellTemperature(2000.0, Settings(-10.125, 1200.0F, 13.0F), lapse), -10.12F);
    // 3075 in July: 15 - 18.75 * 0.86 is -1.125 in single precision.
    lapse = 0.0F;
    EXPECT_EQ(CellTemperature(3075.0, July(), lapse), -1.12F);
}

// ---------------------------------------------------------------------------------------------
// The formula, step by step

TEST(TemperatureAtRate, StepsRunInTheirOrderAndPrecision) {
    // Each of these cells comes out one hundredth off when a step is done differently: the
    // note names the change that shows on it. The anchor station is at 1200.
    struct Row {
        double elevation;
        double anchorTemperature;
        float lapse;
        float expected;
        const char* shows;
    };
    const Row rows[] = {
        {2645.13, 15.0, 1.54F, -7.26F, "difference taken in single precision"},
        {2725.0, 15.0, 0.86F, 1.89F, "multiply and subtract fused"},
        {875.0, 15.0, 1.54F, 20.01F, "correction not stored in single precision (below anchor)"},
        {3375.0, 15.0, 0.86F, -3.70F, "correction not stored in single precision (above anchor)"},
        {3075.0, 15.0, 0.86F, -1.12F, "exact half rounded away from zero"},
        {1425.0, 15.0, 1.54F, 11.53F, "rounding multiplies by 100 in single precision"},
        {-325.0, 15.0, 1.54F, 38.49F, "rounding multiplies by 100 in single precision (below)"},
        {1200.0, 15.0, 0.86F, 15.0F, "cell at the anchor"},
        // Here the correction lies next to a midpoint between two singles.
        {3860.4903687905648, 22.885218, 0.86F, 0.01F, "rate applied before the division"},
        {4206.2740402508771, 25.858957, 0.86F, 0.01F, "division replaced by a product with 0.01"},
        {3429.3898854800732, 19.177753, 0.86F, 0.01F, "division replaced by a product with 0.01"},
        {303.04755771358236, -7.708791, 0.86F, 0.0F, "below the anchor: either of the two above"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TemperatureAtRate(row.elevation, row.anchorTemperature, 1200.0F, row.lapse),
                  row.expected)
            << row.elevation << " at " << row.lapse << ": " << row.shows;
    }
}

TEST(TemperatureAtRate, BranchIsChosenOnTheSingleElevation) {
    // 1199.99999 is 1200 in single precision: the cell is computed as at or above the anchor,
    // with its true double difference, which lifts 0.125 off the tie.
    EXPECT_EQ(TemperatureAtRate(1199.99999, 0.125, 1200.0F, 1.54F), 0.13F);
    float lapse = 0.0F;
    EXPECT_EQ(CellTemperature(1199.99999, Settings(0.125, 1200.0F, 7.0F), lapse), 0.13F);
    EXPECT_EQ(lapse, 1.54F);
    lapse = 0.0F;
    EXPECT_EQ(CellTemperature(1199.99999, July(), lapse), 15.0F);
}

// ---------------------------------------------------------------------------------------------
// Overflow: an infinity of the formula's sign, and the run goes on

TEST(CellTemperature, OverflowGivesAnInfinityOfTheFormulasSign) {
    EXPECT_EQ(RunCells(Settings(1e300, 1200.0F, 7.0F), {900, 1300, 5000}),
              (std::vector<float>{kInf, kInf, kInf}));
    EXPECT_EQ(RunCells(Settings(-1e300, 1200.0F, 7.0F), {900, 1300, 5000}),
              (std::vector<float>{-kInf, -kInf, -kInf}));
    EXPECT_EQ(RunCells(Settings(1e300, 1200.0F, 7.0F), {-9999}).back(), -9999.0F);
    // Far above the anchor it is colder, far below warmer.
    EXPECT_EQ(RunCells(July(), {2000, 1e300}).back(), -kInf);
    EXPECT_EQ(RunCells(July(), {2000, -1e300}).back(), kInf);
    EXPECT_EQ(RunCells(July(), {2000, std::numeric_limits<double>::max()}).back(), -kInf);
    EXPECT_EQ(RunCells(July(), {2000, std::numeric_limits<double>::lowest()}).back(), kInf);
    // With no rate yet the correction is 0 whatever the elevation.
    EXPECT_EQ(RunCells(July(), {1e300}).back(), 15.0F);
    EXPECT_EQ(RunCells(July(), {-1e300}).back(), 15.0F);
}

TEST(CellTemperature, ElevationBeyondSingleRangeWithAFiniteResultIsComputed) {
    // 1e39 has no single value, but its correction (8.6e36) does.
    for (double elevation : {1e39, -1e39}) {
        SCOPED_TRACE("elevation " + std::to_string(elevation));
        const float got = RunCells(July(), {2000, elevation}).back();
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_EQ(got, ReferenceAtRate(elevation, 15.0, 1200.0F, 0.86F));
        EXPECT_NEAR(got, elevation > 0 ? -8.6e36 : 8.6e36, 1e31);
    }
}

TEST(CellTemperature, RunGoesOnAfterAnOverflowWithTheRateUnchanged) {
    const RunSettings settings = July();
    float lapse = 0.0F;
    const float before = CellTemperature(2000.0, settings, lapse);
    EXPECT_EQ(CellTemperature(1e300, settings, lapse), -kInf);
    EXPECT_EQ(lapse, 0.86F);
    EXPECT_EQ(CellTemperature(2000.0, settings, lapse), before);
    EXPECT_EQ(CellTemperature(5000.0, settings, lapse), -17.68F);
}

// ---------------------------------------------------------------------------------------------
// Whole runs against the step-by-step model

TEST(CellTemperature, AgreesWithTheStepByStepModelOverRandomRuns) {
    std::mt19937_64 random(7301U);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const float months[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7, 1, 12, 0, 13, 2.5F};
    const double limits[] = {1000.0, 1500.0, 4500.0};
    const double nudges[] = {-1e-6, -1e-9, 0.0, 1e-9, 1e-6};

    int cells = 0;
    int mismatches = 0;
    std::string report;
    for (int run = 0; run < 400; ++run) {
        const double anchorTemperature =
            pick(2) == 0 ? std::round(uniform(-30, 40) * 10) / 10 : uniform(-60, 60);
        const float anchorElevation = pick(2) == 0
                                          ? static_cast<float>(std::round(uniform(0, 4000)))
                                          : static_cast<float>(uniform(-100, 5000));
        const RunSettings settings = Settings(anchorTemperature, anchorElevation, months[pick(18)]);
        float lapse = 0.0F;
        float referenceLapse = 0.0F;
        for (int i = 0; i < 2500; ++i, ++cells) {
            double elevation = 0;
            switch (pick(6)) {
                case 0:
                    elevation = std::round(uniform(-500, 6000) * 100) / 100;
                    break;
                case 1:
                    elevation = uniform(-11000, 9000);
                    break;
                case 2:
                    elevation = limits[pick(3)] + nudges[pick(5)];
                    break;
                case 3:
                    elevation = anchorElevation + uniform(-1e-3, 1e-3);
                    break;
                case 4:
                    elevation = -9999.0;
                    break;
                default:
                    elevation = std::round(uniform(-100, 6000));
                    break;
            }
            const float got = CellTemperature(elevation, settings, lapse);
            const float want = ReferenceCell(elevation, settings, referenceLapse);
            if ((got != want || lapse != referenceLapse) && mismatches++ < 5) {
                char text[256];
                std::snprintf(
                    text, sizeof text,
                    "\n  anchor %.17g at %.9g, month %g, cell %d elevation %.17g: got %.9g "
                    "(rate %.9g), expected %.9g (rate %.9g)",
                    anchorTemperature, anchorElevation, settings.Month, i, elevation, got, lapse,
                    want, referenceLapse);
                report += text;
            }
            if (elevation != -9999.0) {
                const float rate = kDocumentedRates[pick(12)][pick(2)];
                const float atRate =
                    TemperatureAtRate(elevation, anchorTemperature, anchorElevation, rate);
                const float wantAtRate =
                    ReferenceAtRate(elevation, anchorTemperature, anchorElevation, rate);
                if (atRate != wantAtRate && mismatches++ < 5) {
                    char text[256];
                    std::snprintf(text, sizeof text,
                                  "\n  TemperatureAtRate(%.17g, %.17g, %.9g, %.9g) gave %.9g, "
                                  "expected %.9g",
                                  elevation, anchorTemperature, anchorElevation, rate, atRate,
                                  wantAtRate);
                    report += text;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << cells << " cells:" << report;
}

}  // namespace
}  // namespace zorvale
