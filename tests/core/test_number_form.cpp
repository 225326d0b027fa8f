// The text form of written numbers, and the fast cell writer that must give the same text.

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "calc/numbers/number_form.h"
#include "calc/numbers/temperature_writer.h"
#include "decimal_comma_locale.h"

namespace zorvale {
namespace {

// The tests check the text of a number from two sides. NumberDisplayForm is held to tables of
// literal texts and to Reference, which builds its answer separately from printf's %g.
// WriteTemperature, the route for cells, is then held to NumberDisplayForm through Written, so an
// error in the general form shows up in the first group and a difference between the two writers
// in the second. Inputs run from hand-picked edges over neighbours of powers of ten to fixed-seed
// random bit patterns. Reference relies on the C locale, so a test that changes the locale has to
// put it back.
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInfD = std::numeric_limits<double>::infinity();

// An independent writer: C's %g with 7 (single) or 15 (double) digits in the C locale, then the
// grid file's own touches: sign position, no 0 before the point, uppercase E, trailing blank.
std::string Reference(double value, int precision) {
    if (std::isinf(value)) return value < 0 ? "-inf " : " inf ";
    // The sign is taken here and the digits come from the absolute value, so the two cannot both
    // write a minus. Negative zero has its sign bit set but compares equal to 0, so it gets the
    // blank and reads " 0 ".
    std::string out(1, std::signbit(value) && value != 0 ? '-' : ' ');
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*g", precision, std::fabs(value));
    std::string magnitude = digits;
    // With a start of 0, rfind looks only at the beginning of the text: "0.05" becomes ".05",
    // while "10.38" keeps its zero and a plain "0" has no point to match.
    if (magnitude.rfind("0.", 0) == 0) magnitude.erase(0, 1);
    if (const auto e = magnitude.find('e'); e != std::string::npos) magnitude[e] = 'E';
    return out + magnitude + ' ';
}
std::string Reference(float value) {
    return Reference(static_cast<double>(value), 7);
}
std::string Reference(double value) {
    return Reference(value, 15);
}

// The engine's writers for a temperature: the one for a whole number of hundredths, where the
// float is the one nearest to it, and the general one for everything else.
char* WriteTemperature(char* p, float value) {
    // The product is formed in double, where a float times 100 is exact and even the largest float
    // does not overflow. For 12.35F it is about 1235.00004, which rounds to 1235.
    const double hundredths = RoundHalfEven(static_cast<double>(value) * 100.0);
    // Dividing back shows whether the hundredths stand for this very float. 1235 / 100 narrows to
    // 12.35F again, so the hundredths writer is used; 0.0001F gives 0 hundredths, 0 is not
    // 0.0001F, and the general writer takes it. Not-a-number goes to the general writer too.
    if (ToSingle(hundredths / 100.0) == value && !std::isnan(value)) {
        return WriteHundredths(p, hundredths);
    }
    return WriteGeneralTemperature(p, value);
}

// The writer puts no length anywhere but in the returned end pointer, so the string is built from
// the range and needs no terminating zero. The 32 characters are the limit that
// StaysWithinItsThirtyTwoCharacters checks.
std::string Written(float value) {
    char buffer[32];
    return std::string(buffer, WriteTemperature(buffer, value));
}

// ---------------------------------------------------------------------------------------------
// Single precision (cell temperatures)

TEST(NumberDisplayForm, WritesSinglesAsTheGridFileShowsThem) {
    struct Row {
        float value;
        const char* text;
    };
    // Ties are visible only where the float holds the half exactly, as whole numbers below
    // 16777216 do: 12345675 lies between ...67 and ...68 and goes up to the even 8, 12345665 lies
    // between ...66 and ...67 and stays at the even 6.
    const Row rows[] = {
        {12.35F, " 12.35 "},
        {7.0F, " 7 "},
        {-0.4F, "-.4 "},
        {0.05F, " .05 "},
        {0.0F, " 0 "},
        {-9999.0F, "-9999 "},
        {100.0F, " 100 "},
        {10.38F, " 10.38 "},
        {-14.24F, "-14.24 "},
        {307.12F, " 307.12 "},
        {0.1F, " .1 "},
        {-123456.7F, "-123456.7 "},
        {1000000.0F, " 1000000 "},
        {9999999.0F, " 9999999 "},
        {0.0001F, " .0001 "},
        // seven digits, not the shortest text that reads back
        {1.0000001F, " 1 "},
        {0.99999994F, " .9999999 "},
        {16777216.0F, " 1.677722E+07 "},
        // exponent form from the seventh power of ten up and below the fourth negative one
        {10000000.0F, " 1E+07 "},
        {12345678.0F, " 1.234568E+07 "},
        {12345675.0F, " 1.234568E+07 "},  // exact half: to the even digit
        {12345665.0F, " 1.234566E+07 "},
        {1e10F, " 1E+10 "},
        {0.00001F, " 1E-05 "},
        {0.00001234F, " 1.234E-05 "},
        {-1.5e-7F, "-1.5E-07 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
        {std::numeric_limits<float>::lowest(), "-3.402823E+38 "},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
        // negative zero and the infinities
        {-0.0F, " 0 "},
        {kInfF, " inf "},
        {-kInfF, "-inf "},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NumberDisplayForm(row.value), row.text) << "value " << row.value;
        EXPECT_EQ(Written(row.value), row.text) << "WriteTemperature, value " << row.value;
    }
}

// ---------------------------------------------------------------------------------------------
// Double precision (header values)

TEST(NumberDisplayForm, WritesDoublesWithFifteenDigits) {
    struct Row {
        double value;
        const char* text;
    };
    // Fixed or exponent form is chosen after rounding to 15 digits. 999999999999999.9 rounds up to
    // 1E+15 and so takes an exponent, while 0.0000999999999999999995 rounds up to .0001 and so
    // loses the one its unrounded size would call for. The widened 12.35F shows digits that
    // seven-digit output hides.
    const Row rows[] = {
        {100.0, " 100 "},
        {-9999.0, "-9999 "},
        {45.125, " 45.125 "},
        {-94.19815654374, "-94.19815654374 "},
        {-32768.0, "-32768 "},
        {30.0, " 30 "},
        {0.000277777777777778, " .000277777777777778 "},
        {0.1, " .1 "},
        {0.1 + 0.2, " .3 "},
        {1.0 / 3.0, " .333333333333333 "},
        {static_cast<double>(12.35F), " 12.3500003814697 "},
        {999999999999999.0, " 999999999999999 "},
        {999999999999999.9, " 1E+15 "},  // rounds up into the next power of ten
        {0.99999999999999994, " 1 "},
        {0.0000999999999999999995, " .0001 "},
        {1e15, " 1E+15 "},
        {1e21, " 1E+21 "},
        {123456789012345678.0, " 1.23456789012346E+17 "},
        {1e100, " 1E+100 "},
        {0.0001, " .0001 "},
        {0.00001, " 1E-05 "},
        {-2.5e-300, "-2.5E-300 "},
        {std::numeric_limits<double>::max(), " 1.79769313486232E+308 "},
        {0.0, " 0 "},
        {-0.0, " 0 "},
        {kInfD, " inf "},
        {-kInfD, "-inf "},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NumberDisplayForm(row.value), row.text) << "value " << row.value;
    }
}

// Integers keep all their digits and never take an exponent: 100000000 stays as it is, where a
// float of that size would read 1E+08. The smallest long long is listed because its magnitude,
// 9223372036854775808, does not fit the type, so simply negating it would overflow.
TEST(NumberDisplayForm, WritesWholeNumbersAsTheirDigits) {
    struct Row {
        long long value;
        const char* text;
    };
    const Row rows[] = {
        {100, " 100 "},
        {3, " 3 "},
        {0, " 0 "},
        {-5, "-5 "},
        {32768, " 32768 "},
        {100000000, " 100000000 "},
        {2147483647, " 2147483647 "},
        {std::numeric_limits<long long>::max(), " 9223372036854775807 "},
        {std::numeric_limits<long long>::min(), "-9223372036854775808 "},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NumberDisplayForm(row.value), row.text) << "value " << row.value;
    }
}

// The sign position is the only thing between a key and its number, so a negative value touches
// the key. Between two numbers, the trailing blank of the first and the sign blank of the second
// make two blanks.
TEST(AppendNumberDisplayForm, AppendsToWhatIsThere) {
    std::string line = "cellsize";
    AppendNumberDisplayForm(line, 30.0);
    EXPECT_EQ(line, "cellsize 30 ");
    line = "xllcorner";
    AppendNumberDisplayForm(line, -94.19815654374);
    EXPECT_EQ(line, "xllcorner-94.19815654374 ");
    AppendNumberDisplayForm(line, 12.35F);
    EXPECT_EQ(line, "xllcorner-94.19815654374  12.35 ");
}

TEST(NumberDisplayForm, UsesAPeriodWhateverTheLocale) {
    const char* chosen = test_support::UseDecimalCommaLocale();
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The texts are collected while the comma locale is active and compared only after it is
    // reset. The locale belongs to the whole process, and Reference's snprintf would write a comma
    // in later tests if it stayed.
    const std::string single = NumberDisplayForm(12.35F);
    const std::string written = Written(-0.4F);
    const std::string dbl = NumberDisplayForm(45.125);
    const std::string exponent = NumberDisplayForm(0.00001234F);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(single, " 12.35 ") << chosen;
    EXPECT_EQ(written, "-.4 ") << chosen;
    EXPECT_EQ(dbl, " 45.125 ") << chosen;
    EXPECT_EQ(exponent, " 1.234E-05 ") << chosen;
}

// ---------------------------------------------------------------------------------------------
// Against the %g reference

TEST(NumberDisplayForm, SinglesAgreeWithTheReferenceAroundEveryPowerOfTen) {
    for (int exponent = -45; exponent <= 38; ++exponent) {
        const float power = static_cast<float>(std::pow(10.0, exponent));
        float value = power;
        // Stepping stops at zero: from 1e-45F, the smallest denormal, the first step gives 0 and
        // the others stay there. The nine values that follow otherwise run from four below the
        // power to four above it.
        for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0F);
        for (int step = 0; step < 9; ++step, value = std::nextafter(value, kInfF)) {
            ASSERT_EQ(NumberDisplayForm(value), Reference(value)) << std::hexfloat << value;
            ASSERT_EQ(NumberDisplayForm(-value), Reference(-value)) << std::hexfloat << -value;
        }
        // The last representable values before the seventh digit carries into the next power.
        const float carry = static_cast<float>(9.9999995 * std::pow(10.0, exponent - 1));
        // For exponent 8 the carry is 99999995, and the nearest float is 99999992, which reads
        // 9.999999E+07. The next float up is 100000000 and reads 1E+08, so the three values
        // straddle the change of exponent.
        for (float near : {std::nextafter(carry, 0.0F), carry, std::nextafter(carry, kInfF)}) {
            ASSERT_EQ(NumberDisplayForm(near), Reference(near)) << std::hexfloat << near;
        }
    }
}

TEST(NumberDisplayForm, DoublesAgreeWithTheReferenceAroundEveryPowerOfTen) {
    for (int exponent = -323; exponent <= 308; ++exponent) {
        // Parsing the decimal text gives the double for the power without the rounding error pow
        // could add. The float test can use pow because narrowing to single absorbs such an error.
        const double power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
        double value = power;
        for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 9; ++step, value = std::nextafter(value, kInfD)) {
            ASSERT_EQ(NumberDisplayForm(value), Reference(value)) << std::hexfloat << value;
            ASSERT_EQ(NumberDisplayForm(-value), Reference(-value)) << std::hexfloat << -value;
        }
    }
}

TEST(NumberDisplayForm, AgreesWithTheReferenceForRandomBitPatterns) {
    // The seed is fixed and the standard defines this generator's sequence, so a failing pattern
    // comes back on the next run.
    std::mt19937_64 random(0x5eed2024U);
    int checked = 0;
    for (int i = 0; i < 300000; ++i) {
        const auto bits = random();
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isnan(single)) {
            ASSERT_EQ(NumberDisplayForm(single), Reference(single)) << std::hexfloat << single;
            ++checked;
        }
        const double dbl = std::bit_cast<double>(bits);
        if (!std::isnan(dbl)) {
            ASSERT_EQ(NumberDisplayForm(dbl), Reference(dbl)) << std::hexfloat << dbl;
        }
    }
    // Roughly one single pattern in 256 is not-a-number, which leaves about 298,800 of 300,000.
    // The bound guards against a loop that skips its comparisons; the doubles are not counted.
    EXPECT_GT(checked, 290000);
}

TEST(NumberDisplayForm, TwoDecimalTemperaturesAgreeWithTheReference) {
    // Every hundredth up to a thousand degrees, then a sample up to a hundred thousand.
    for (int k = -100000; k <= 100000; ++k) {
        // The division is done in double, since integers would cut 1235 / 100 to 12. It is the
        // same arithmetic WriteTemperature uses to divide back.
        const float value = static_cast<float>(static_cast<double>(k) / 100);
        ASSERT_EQ(NumberDisplayForm(value), Reference(value)) << "k " << k;
    }
    // 997 shares no factor with 100, so the samples pass through every pair of final digits
    // instead of repeating a few.
    for (int k = -10000000; k <= 10000000; k += 997) {
        const float value = static_cast<float>(static_cast<double>(k) / 100);
        ASSERT_EQ(NumberDisplayForm(value), Reference(value)) << "k " << k;
    }
}

// ---------------------------------------------------------------------------------------------
// The fast cell writer gives the same text

TEST(WriteTemperature, MatchesNumberDisplayFormForEveryTwoDecimalValue) {
    char buffer[32];
    std::string expected;
    int mismatches = 0;
    std::string first;
    // Up to 100000 degrees a float is at most about 0.0039 from its hundredth, or 0.39 after
    // multiplying by 100. That rounds back to k, so this loop exercises the hundredths writer
    // throughout.
    for (int k = -10000000; k <= 10000000; ++k) {
        const float value = static_cast<float>(static_cast<double>(k) / 100);
        char* end = WriteTemperature(buffer, value);
        expected.clear();
        AppendNumberDisplayForm(expected, value);
        // The counter is raised only when the texts differ, because && stops before it otherwise.
        // It is still 0 only at the first difference, so one message is kept however many values
        // fail.
        if (std::string_view(buffer, static_cast<std::size_t>(end - buffer)) != expected &&
            mismatches++ == 0) {
            first = "k " + std::to_string(k) + ": \"" + std::string(buffer, end) +
                    "\", expected \"" + expected + "\"";
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << first;
}

TEST(WriteTemperature, MatchesNumberDisplayFormForHundredthsBeyondSevenDigits) {
    // From 100000 degrees on, hundredths no longer fit seven digits.
    auto check = [](long long k) {
        // The text must follow the float, not the hundredths. For k = 10012345 the float is
        // 100123.453125, which gives 100123.5 in seven digits, while rounding 100123.45 half to
        // even would give 100123.4.
        const float value = static_cast<float>(static_cast<double>(k) / 100);
        // A failed ASSERT leaves only the lambda, so the loops below go on with the next k.
        ASSERT_EQ(Written(value), NumberDisplayForm(value)) << "k " << k;
        ASSERT_EQ(Written(-value), NumberDisplayForm(-value)) << "k " << -k;
    };
    for (long long k = 10000000; k <= 10100000; ++k) check(k);
    // Growing k by a ten-thousandth each time spreads about 115,000 samples evenly over five
    // powers of ten.
    for (double k = 1e7; k < 1e12; k *= 1.0001) check(static_cast<long long>(k));
}

TEST(WriteTemperature, MatchesNumberDisplayFormForRandomBitPatterns) {
    std::mt19937 random(20240611U);
    for (int i = 0; i < 2000000; ++i) {
        // The generator's result type may be wider than 32 bits, and bit_cast needs equal sizes,
        // hence the cast. Texts are compared, not floats, so not-a-number needs no exception here.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // Not-a-number never comes from the model, but the two must still agree on it.
        ASSERT_EQ(Written(value), NumberDisplayForm(value)) << std::hexfloat << value;
    }
}

TEST(WriteTemperature, MatchesNumberDisplayFormForSpecialValues) {
    const float specials[] = {0.0F,
                              -0.0F,
                              kInfF,
                              -kInfF,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              -9999.0F,
                              -3.402823e38F,
                              -1.17549435e-38F};
    for (float value : specials) {
        EXPECT_EQ(Written(value), NumberDisplayForm(value)) << std::hexfloat << value;
    }
}

TEST(WriteTemperature, StaysWithinItsThirtyTwoCharacters) {
    // The longest texts: a minus, seven digits, a point and an exponent.
    const float values[] = {-1.234567e-38F, -std::numeric_limits<float>::denorm_min(),
                            -3.402823e38F, -1.1754942e-38F, -kInfF};
    for (float value : values) {
        // The buffer is twice the allowed size, so a writer that runs over lands in the '#' half,
        // where it can be seen. The end pointer alone would miss characters written beyond it.
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        char* end = WriteTemperature(buffer, value);
        EXPECT_LE(end - buffer, 32);
        EXPECT_EQ(std::string(buffer + 32, sizeof buffer - 32), std::string(32, '#'))
            << "wrote past its 32 characters for " << value;
        EXPECT_EQ(std::string(buffer, end), NumberDisplayForm(value));
    }
}

}  // namespace
}  // namespace zorvale
