// The parts of several stations that stand alone: which coordinate systems are geographic,
// the least-squares lapse rate and its R squared, and the inverse-distance weighting.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/grid/geographic_system.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/inverse_distance.h"

namespace {

using namespace zorvale;

TEST(GeographicSystem, TellsDegreesFromAProjection) {
    const struct {
        const char* text;
        bool geographic;
    } cases[] = {
        {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]", true},
        {"\xEF\xBB\xBF  GEOGCS[\"x\"]", true},
        {"GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]", true},
        {"PROJCS[\"WGS_1984_UTM_Zone_16N\",GEOGCS[\"GCS_WGS_1984\"]]", false},
        {"PROJCRS[\"WGS 84 / UTM zone 16N\",BASEGEOGCRS[\"WGS 84\"]]", false},
        {"Projection    GEOGRAPHIC\nDatum  WGS84\nUnits  DD\n", true},
        {"Projection    UTM\nZone 16\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsGeographicSystem(c.text), c.geographic) << c.text;
    }
}

TEST(FittedRate, IsMinusAHundredTimesTheSlopeWithItsRSquared) {
    // 20, 14 and 8 degrees at 0, 1000 and 2000 m: 0.6 degrees per 100 m, a perfect line.
    const auto exact =
        FitLapseRate({{0, 0, 0.0F, 20.0}, {0, 0, 1000.0F, 14.0}, {0, 0, 2000.0F, 8.0}});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->rate, 0.6F);
    EXPECT_EQ(exact->rSquared, 1.0);
    // Off the line: slope -0.005 (0.5 per 100 m), residuals 0.5, -1, 0.5 of a spread of 56.
    const auto scattered =
        FitLapseRate({{0, 0, 0.0F, 20.5}, {0, 0, 1000.0F, 14.0}, {0, 0, 2000.0F, 10.5}});
    ASSERT_TRUE(scattered);
    EXPECT_EQ(scattered->rate, 0.5F);
    EXPECT_DOUBLE_EQ(scattered->rSquared, 1.0 - 1.5 / 51.5);
    // Too few, or no spread of elevation: nothing to fit.
    EXPECT_FALSE(FitLapseRate({{0, 0, 0.0F, 20.0}, {0, 0, 1000.0F, 14.0}}));
    EXPECT_TRUE(FitLapseRate({{0, 0, 0.0F, 20.0}, {0, 0, 1000.0F, 14.0}}, 2));
    EXPECT_FALSE(FitLapseRate({{0, 0, 500.0F, 20.0}, {0, 0, 500.0F, 14.0}, {0, 0, 500.0F, 8.0}}));
}

TEST(InverseDistance, WeightsByTheInverseSquareAndTakesAStationAtTheCell) {
    // Stations at distances 1 and 3 from the origin: weights 1 and 1/9, so 9/10 and 1/10, each
    // times the inverse of their sum.
    const InverseDistance weighting({{1, 0, 0.0F, 10.0}, {0, 3, 0.0F, 20.0}}, 2.0,
                                    DistanceKind::Planar);
    const auto temperature = [](const StationPoint& s) {
        return static_cast<float>(s.temperature);
    };
    EXPECT_EQ(weighting.Combine(0, 0, temperature),
              static_cast<float>((1.0 * (1.0 / (1.0 + 1.0 / 9.0))) * 10.0 +
                                 ((1.0 / 9.0) * (1.0 / (1.0 + 1.0 / 9.0))) * 20.0));
    EXPECT_EQ(weighting.Combine(1, 0, temperature), 10.0F);
    EXPECT_EQ(weighting.Combine(0, 3, temperature), 20.0F);
    // Any power keeps the weights within range: a station a thousand times nearer wins.
    const InverseDistance steep({{1, 0, 0.0F, 10.0}, {1000, 0, 0.0F, 20.0}}, 200.0,
                                DistanceKind::Planar);
    EXPECT_EQ(steep.Combine(0, 0, temperature), 10.0F);
}

TEST(InverseDistance, MeasuresGreatCirclesOnTheMeanEarth) {
    const InverseDistance sphere({{0, 0, 0.0F, 0.0}}, 2.0, DistanceKind::GreatCircle);
    // A quarter of a meridian, and a degree of longitude at 60 degrees north (half of one on the
    // equator).
    EXPECT_NEAR(std::sqrt(sphere.SquaredDistance(0, 90, 0)), 6371008.8 * std::numbers::pi / 2,
                1e-6);
    const InverseDistance north({{0, 60, 0.0F, 0.0}}, 2.0, DistanceKind::GreatCircle);
    const double equator = std::sqrt(sphere.SquaredDistance(1, 0, 0));
    EXPECT_NEAR(std::sqrt(north.SquaredDistance(1, 60, 0)) / equator, 0.5, 1e-4);
}

}  // namespace
