// --anchor-temperature with one value or one per month asked.

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

#include "calc/numbers/anchor_temperatures.h"

namespace zorvale {
namespace {

// Clears the error before calling ParseAnchorTemperatures, so the text a test compares afterwards
// comes from that call even when several calls share one string. The tests hold its two forms
// apart: a lone value is repeated for each month asked, while a list must give one value per month
// and has each value checked against single precision. ParseTemperatureWithinSingle is then tried
// directly at the edge of that range.
std::optional<std::vector<double>> Parse(std::string_view text, std::size_t months,
                                         std::string& error) {
    error.clear();
    return ParseAnchorTemperatures(text, months, error);
}

TEST(ParseAnchorTemperatures, OneValueGoesToEveryMonthReadAsAlways) {
    std::string error;
    EXPECT_EQ(Parse("15", 1, error), (std::vector<double>{15.0}));
    EXPECT_EQ(Parse(" -3.5 ", 3, error), (std::vector<double>{-3.5, -3.5, -3.5}));
    // A lone value keeps the reading it has always had, single range or not.
    EXPECT_EQ(Parse("1e39", 2, error), (std::vector<double>{1e39, 1e39}));
    // A lone value that cannot be read is reported without a position, unlike a value in a list.
    EXPECT_FALSE(Parse("warm", 12, error).has_value());
    EXPECT_EQ(error, "--anchor-temperature must be a number, found 'warm'");
}

TEST(ParseAnchorTemperatures, ListGivesEachMonthAskedItsOwnInOrder) {
    std::string error;
    EXPECT_EQ(
        Parse("-4.1,-2.6,1.0,5.2,9.8,13.1,15.0,14.2,10.6,5.9,1.1,-2.8", 12, error),
        (std::vector<double>{-4.1, -2.6, 1.0, 5.2, 9.8, 13.1, 15.0, 14.2, 10.6, 5.9, 1.1, -2.8}));
    // 15.000000000000002 is the double next above 15, so a list value that passed through single
    // precision on its way would come back as 15 and fail here.
    EXPECT_EQ(Parse(" 15.000000000000002 , +7,1e3", 3, error),
              (std::vector<double>{15.000000000000002, 7.0, 1000.0}));
    EXPECT_EQ(Parse("3.4e38,-3.4e38", 2, error), (std::vector<double>{3.4e38, -3.4e38}));
}

TEST(ParseAnchorTemperatures, MistakesInAListAreOneLineEach) {
    struct Case {
        std::string_view text;
        std::size_t months;
        std::string_view message;
    };
    // In the cases about an empty or unreadable value the count of fields, empty ones included,
    // matches the months, so the count message cannot hide them: '1,2,' is three fields for 3
    // months. Positions count from 1. The 1e39 refused here is accepted when it stands alone.
    const Case cases[] = {
        {"1,2,3", 12,
         "--anchor-temperature gives 3 temperatures for 12 months asked (give one, or one per "
         "month)"},
        {"1,2", 1,
         "--anchor-temperature gives 2 temperatures for 1 month asked (give one, or one per "
         "month)"},
        {"1,,3", 3, "--anchor-temperature: temperature 2 of the list is empty (in '1,,3')"},
        {"1,2,", 3, "--anchor-temperature: temperature 3 of the list is empty (in '1,2,')"},
        {",1", 2, "--anchor-temperature: temperature 1 of the list is empty (in ',1')"},
        {"1,2,3,4,1e39", 5,
         "--anchor-temperature: temperature 5 must be a number within single precision, found "
         "'1e39'"},
        {"1,-3.5e38", 2,
         "--anchor-temperature: temperature 2 must be a number within single precision, found "
         "'-3.5e38'"},
        {"1, 2,5 ,nan", 4,
         "--anchor-temperature: temperature 4 must be a number within single precision, found "
         "'nan'"},
        {"1,12,5", 2,
         "--anchor-temperature gives 3 temperatures for 2 months asked (give one, or one per "
         "month)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, c.months, error).has_value()) << c.text;
        EXPECT_EQ(error, c.message);
    }
}

TEST(ParseTemperatureWithinSingle, RefusesWhatSinglePrecisionCannotHold) {
    EXPECT_EQ(ParseTemperatureWithinSingle("3.4028235e38"), 3.4028235e38);
    // Above FLT_MAX but nearer to it than to the next power: still a finite single.
    EXPECT_EQ(ParseTemperatureWithinSingle("3.40282356e38"), 3.40282356e38);
    // Halfway between FLT_MAX and 2^128 lies about 3.40282357e38. The value above is below it and
    // rounds down to FLT_MAX; this one is past it and would round to infinity.
    EXPECT_FALSE(ParseTemperatureWithinSingle("3.4028236e38").has_value());
    EXPECT_FALSE(ParseTemperatureWithinSingle("1e39").has_value());
    EXPECT_FALSE(ParseTemperatureWithinSingle("").has_value());
    EXPECT_FALSE(ParseTemperatureWithinSingle("inf").has_value());
}

}  // namespace
}  // namespace zorvale
