// Elevations in feet: the conversion to metres, the station's elevation, a DEM in feet against
// the same DEM in metres, the units rasters declare and the warning for a DEM that may be in
// feet.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_model.h"
#include "calc/model/lapse_table.h"
#include "calc/model/layered_model.h"

namespace zorvale {
namespace {

// The exact metres of a whole number of feet, as decimal text: feet x 3048, four decimals.
std::string ExactMetres(long long feet) {
    const long long tenThousandths = feet * 3048;
    const long long magnitude = std::llabs(tenThousandths);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%04lld", tenThousandths < 0 ? "-" : "",
                  magnitude / 10000, magnitude % 10000);
    return text;
}

TEST(FeetToMetres, GivesTheDoubleNearestTheExactMetres) {
    EXPECT_EQ(FeetToMetres(1250.0), 381.0);
    EXPECT_EQ(FeetToMetres(625.0), 190.5);
    EXPECT_EQ(FeetToMetres(1.0), 0.3048);
    EXPECT_EQ(FeetToMetres(29029.0), 8848.0392);
    for (long long feet = -2000; feet <= 40000; ++feet) {
        const std::string text = ExactMetres(feet);
        double nearest = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), nearest);
        ASSERT_EQ(FeetToMetres(static_cast<double>(feet)), nearest) << text;
    }
}

TEST(UsSurveyFeetToMetres, GivesTheDoubleNearestTheExactMetres) {
    // The nearest doubles to feet x 1200 / 3937, worked out in exact fractions.
    const std::pair<double, double> cases[] = {
        {1.0, 0.3048006096012192},
        {3937.0, 1200.0},
        {1968.5, 600.0},
        {10000.0, 3048.006096012192},
        {12345.6, 3762.946405892812},
        {29029.0, 8848.056896113792},
        {-282.0, -85.95377190754381},
        {14505.5, 4421.285242570485},
    };
    for (const auto& [feet, metres] : cases) {
        EXPECT_EQ(UsSurveyFeetToMetres(feet), metres) << feet;
        EXPECT_EQ(CellElevationInMetres(feet, ElevationUnit::UsSurveyFoot), metres) << feet;
    }
    // Two millionths longer than the foot: 29029 ft is 1.7 cm more.
    EXPECT_EQ(CellElevationInMetres(29029.0, ElevationUnit::Foot), 8848.0392);
    EXPECT_EQ(ParseAnchorElevationIn("3937", ElevationUnit::UsSurveyFoot), 1200.0F);
    EXPECT_EQ(ParseAnchorElevationIn("10000", ElevationUnit::UsSurveyFoot),
              static_cast<float>(3048.006096012192));
}

TEST(ParseAnchorElevationIn, FeetAreConvertedInDoubleAndRoundedToSingleOnce) {
    EXPECT_EQ(ParseAnchorElevationIn("1200", ElevationUnit::Metre), 1200.0F);
    EXPECT_EQ(ParseAnchorElevationIn("1199.99999", ElevationUnit::Metre), 1200.0F);
    EXPECT_EQ(ParseAnchorElevationIn("3125", ElevationUnit::Foot), 952.5F);
    EXPECT_EQ(ParseAnchorElevationIn(" 4000 ", ElevationUnit::Foot), static_cast<float>(1219.2));
    // Beyond single precision in feet, within it in metres: the metres are what count.
    EXPECT_EQ(ParseAnchorElevationIn("1.1e39", ElevationUnit::Foot),
              static_cast<float>(1.1e39 * 3048.0 / 10000.0));
    EXPECT_FALSE(ParseAnchorElevationIn("1.2e39", ElevationUnit::Foot).has_value());
    EXPECT_FALSE(ParseAnchorElevationIn("1e39", ElevationUnit::Metre).has_value());
    EXPECT_FALSE(ParseAnchorElevationIn("high", ElevationUnit::Foot).has_value());
    EXPECT_FALSE(ParseAnchorElevationIn("", ElevationUnit::Foot).has_value());
}

TEST(ElevationUnit, DemInFeetGivesTheTemperaturesOfTheSameDemInMetres) {
    // Multiples of 312.5 ft are multiples of 95.25 m exactly, so both runs see the same metres.
    const auto station = ParseAnchorElevationIn("3125", ElevationUnit::Foot);
    ASSERT_EQ(station, 952.5F);
    RunSettings settings;
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = *station;
    for (int month = 1; month <= 12; ++month) {
        settings.Month = static_cast<float>(month);
        const LayeredModel layered(settings, BuiltInLapseTable());
        float feetLapse = 0.0F;
        float metreLapse = 0.0F;
        for (int k = -3; k <= 60; ++k) {
            const double feet = k * 312.5;
            const double metres = k * 95.25;
            const double converted = CellElevationInMetres(feet, ElevationUnit::Foot);
            ASSERT_EQ(converted, metres);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(CellTemperature(converted, settings, feetLapse)),
                      std::bit_cast<std::uint32_t>(CellTemperature(metres, settings, metreLapse)));
            EXPECT_EQ(layered.CellTemperature(converted), layered.CellTemperature(metres));
        }
    }
    EXPECT_EQ(CellElevationInMetres(1234.5, ElevationUnit::Metre), 1234.5);
}

TEST(ElevationUnit, OptionAndRasterUnitTypesNameTheirUnits) {
    EXPECT_EQ(ParseElevationUnit("m"), ElevationUnit::Metre);
    EXPECT_EQ(ParseElevationUnit("ft"), ElevationUnit::Foot);
    for (const char* text : {"", "M", "FT", "feet", "metre", "km"}) {
        EXPECT_FALSE(ParseElevationUnit(text).has_value()) << text;
    }
    for (const char* unit : {"m", "M", "metre", "Metre", "meter", "metres", "meters", " m "}) {
        EXPECT_EQ(RasterUnitType(unit), ElevationUnit::Metre) << unit;
    }
    for (const char* unit :
         {"ft", "FT", "foot", "Foot", "feet", "international foot", "International Feet"}) {
        EXPECT_EQ(RasterUnitType(unit), ElevationUnit::Foot) << unit;
    }
    // GDAL names the unit of EPSG:6360 (NAVD88 height in US feet) "US survey foot"; ESRI's
    // formats say "Foot_US".
    for (const char* unit : {"US survey foot", "us survey foot", " US survey feet ", "foot_us",
                             "Foot_US", "ft_us", "ft-us", "US-ft", "US foot", "survey foot"}) {
        EXPECT_EQ(RasterUnitType(unit), ElevationUnit::UsSurveyFoot) << unit;
    }
    for (const char* unit : {"", "km", "dm", "Clarke's foot", "foot_british", "fathom"}) {
        EXPECT_FALSE(RasterUnitType(unit).has_value()) << unit;
    }
    EXPECT_EQ(UnitName(ElevationUnit::UsSurveyFoot), "US survey feet");
    EXPECT_EQ(UnitName(ElevationUnit::Foot), "feet");
}

TEST(ElevationUnit, HighestCellAbove9000MetresMayBeInFeet) {
    EXPECT_FALSE(MayBeInFeet(8848.86));
    EXPECT_FALSE(MayBeInFeet(9000.0));
    EXPECT_TRUE(MayBeInFeet(std::nextafter(9000.0, 1e9)));
    EXPECT_TRUE(MayBeInFeet(29029.0));
    EXPECT_EQ(FeetWarning("dem.tif", 29029.0),
              "warning: dem.tif: the highest cell is 29029 m, higher than any land on earth; are "
              "its elevations in feet? (--elevation-unit ft)");
    // The height to a tenth of a metre, a whole one without its ".0".
    const struct {
        double highest;
        const char* shown;
    } cases[] = {
        {9000.5, "9000.5"}, {13743.4384765625, "13743.4"}, {29028.96, "29029"},
        {15000.0, "15000"}, {1.0e7 + 0.3, "10000000.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeetWarning("dem.asc", c.highest),
                  std::string("warning: dem.asc: the highest cell is ") + c.shown +
                      " m, higher than any land on earth; are its elevations in feet? "
                      "(--elevation-unit ft)");
    }
}

}  // namespace
}  // namespace zorvale
