// Conversion of the user's typed answers: anchor temperature, anchor elevation and month.

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "calc/numbers/answers.h"
#include "decimal_comma_locale.h"

namespace zorvale {
namespace {

// Feeds typed texts to the three answer parsers and compares each result with an expected value or
// a refusal. The tables hold doubles for all three, so the single-precision results of elevation
// and month are widened before they are compared, which is exact. One list of texts that are not
// numbers goes through every parser. The last test repeats a few conversions under a decimal-comma
// locale, which it must put back before it checks anything.
struct Answer {
    std::string_view text;
    std::optional<double> value;  // none: the answer is refused
};

// Puts quotes around the text in failure messages, so that empty answers and surrounding blanks
// can be seen.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Texts that every number answer refuses.
constexpr std::string_view kNotNumbers[] = {
    "",    "   ",  "\t",   "abc", "7abc",     "abc7", "7 8",   "--7",  "+-7",
    "- 7", "1e",   "e3",   ".",   "-",        "+",    "nan",   "NaN",  "-nan",
    "inf", "-inf", "+inf", "INF", "infinity", "12,5", "1,000", "0x10", "7\xC2\xB0"};

// The limits are those of double: 1e39 is accepted here though it overflows a single.
// 1.7976931348623159e308 is refused because it lies more than half a step above DBL_MAX and so
// rounds to infinity.
TEST(ParseAnchorTemperature, ConvertsDecimalNumbersToDouble) {
    const Answer answers[] = {
        {"850", 850.0},
        {"-3.5", -3.5},
        {"7", 7.0},
        {" 7 ", 7.0},
        {"\t7\t", 7.0},
        {"+7", 7.0},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"0.1", 0.1},
        {".500E+02", 50.0},
        {"15.000000000000002", 15.000000000000002},
        {"1e39", 1e39},
        {"-1e39", -1e39},
        {"1.7976931348623157e308", DBL_MAX},
        {"1e309", std::nullopt},
        {"-1e309", std::nullopt},
        {"1.7976931348623159e308", std::nullopt},
    };
    for (const Answer& answer : answers) {
        // Comparing optionals covers both outcomes: two empty ones are equal, and an empty one
        // never equals a value.
        EXPECT_EQ(ParseAnchorTemperature(answer.text), answer.value) << Quoted(answer.text);
    }
}

// The midpoint case catches double rounding. Its text exceeds 1 + 2^-24 by about 1e-19, far less
// than the step between doubles there, so a detour through double would land on the midpoint
// itself and then round to even, giving 1 instead of the next single.
TEST(ParseAnchorElevation, ConvertsToTheNearestSingle) {
    const Answer answers[] = {
        {"850", 850.0},
        {"1200", 1200.0},
        {"-3.5", -3.5},
        {" 7 ", 7.0},
        {"+7", 7.0},
        {"1e3", 1000.0},
        {".5", 0.5},
        {"0.1", static_cast<double>(0.1F)},
        {"1199.99999", 1200.0},
        // Nearest single to the text itself, not to a double first rounded from it: the text
        // lies just above the midpoint between 1 and the next single.
        {"1.00000005960464477550", static_cast<double>(std::nextafter(1.0F, 2.0F))},
        {"3.4028235e38", static_cast<double>(FLT_MAX)},
        {"1e39", std::nullopt},
        {"-1e39", std::nullopt},
        {"3.4028236e38", std::nullopt},
        {"1e309", std::nullopt},
    };
    for (const Answer& answer : answers) {
        const std::optional<float> got = ParseAnchorElevation(answer.text);
        // Must hold before the values are compared, since the expected one is dereferenced
        // whenever the parser returned something.
        ASSERT_EQ(got.has_value(), answer.value.has_value()) << Quoted(answer.text);
        if (got) {
            EXPECT_EQ(static_cast<double>(*got), *answer.value) << Quoted(answer.text);
        }
    }
}

TEST(Answers, RefuseTextThatIsNotADecimalNumber) {
    for (std::string_view text : kNotNumbers) {
        EXPECT_FALSE(ParseAnchorTemperature(text).has_value()) << Quoted(text);
        EXPECT_FALSE(ParseAnchorElevation(text).has_value()) << Quoted(text);
        EXPECT_FALSE(ParseMonth(text).has_value()) << Quoted(text);
    }
}

// Singles near 7 are about 4.8e-7 apart. 7.0000001 is off by less than half of that and becomes 7,
// while 7.000001 is about two steps away and is refused. Just below 1 the step is about 6e-8, so
// 0.99999999 becomes 1 but 0.9999999 does not.
TEST(ParseMonth, AcceptsOnlyValuesThatAreOneToTwelveInSinglePrecision) {
    const Answer answers[] = {
        {"7", 7.0},
        {"7.0", 7.0},
        {"7.0000001", 7.0},
        {"6.9999999", 7.0},
        {" 7 ", 7.0},
        {"+7", 7.0},
        {"1", 1.0},
        {"12", 12.0},
        {"12.000", 12.0},
        {"1e1", 10.0},
        {"0.99999999", 1.0},
        {"0", std::nullopt},
        {"-0", std::nullopt},
        {"13", std::nullopt},
        {"2.5", std::nullopt},
        {"-7", std::nullopt},
        {"7.000001", std::nullopt},
        {"0.9999999", std::nullopt},
        {"12.5", std::nullopt},
        {"1e39", std::nullopt},
    };
    for (const Answer& answer : answers) {
        const std::optional<float> got = ParseMonth(answer.text);
        ASSERT_EQ(got.has_value(), answer.value.has_value()) << Quoted(answer.text);
        if (got) {
            EXPECT_EQ(static_cast<double>(*got), *answer.value) << Quoted(answer.text);
        }
    }
}

TEST(Answers, ReadAPeriodAndRefuseACommaWhateverTheLocale) {
    const char* chosen = test_support::UseDecimalCommaLocale();
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // All four results are taken while the comma locale is in force; the expectations wait until
    // the C locale is back, so a failing one cannot leave the locale changed for later tests.
    const std::optional<double> temperature = ParseAnchorTemperature("-3.5");
    const std::optional<double> comma = ParseAnchorTemperature("-3,5");
    const std::optional<float> elevation = ParseAnchorElevation("1200.5");
    const std::optional<float> month = ParseMonth("7.0");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(temperature, -3.5) << chosen;
    EXPECT_FALSE(comma.has_value()) << chosen;
    // 1200.5 is exact in single precision, so a parser that stopped at the period would show up as
    // 1200.
    EXPECT_EQ(elevation, 1200.5F) << chosen;
    EXPECT_EQ(month, 7.0F) << chosen;
}

}  // namespace
}  // namespace zorvale
