// Lapse table files: what they may hold, every mistake with its message, and the printed
// built-in table read back.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/model/lapse_table_file.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale {
namespace {

using test_support::ScratchFolder;

// The name that messages begin with. The parser works on text it is given, so no file of this name
// has to exist.
constexpr const char* kName = "rates.csv";

// For text that must be accepted. A refusal is reported with its message, and the empty table
// returned in its place lets the calling test go on without reading an empty optional.
LapseTable Parse(std::string_view text) {
    std::string error;
    const auto table = ParseLapseTable(text, kName, error);
    EXPECT_TRUE(table.has_value()) << error;
    EXPECT_EQ(error, "");
    return table.value_or(LapseTable{});
}

// For text that must be refused. If it is accepted after all, the failure prints the text.
std::string ErrorOf(std::string_view text) {
    std::string error;
    const auto table = ParseLapseTable(text, kName, error);
    EXPECT_FALSE(table.has_value()) << text;
    return error;
}

// Equal in every limit and every bit of every rate.
void ExpectSameBits(const LapseTable& got, const LapseTable& expected) {
    for (std::size_t month = 0; month < 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month + 1));
        // The sizes must match before the bands are indexed. A failed ASSERT leaves only this
        // function, and the calling test goes on.
        ASSERT_EQ(got.months[month].size(), expected.months[month].size());
        for (std::size_t b = 0; b < got.months[month].size(); ++b) {
            const LapseBand& g = got.months[month][b];
            const LapseBand& e = expected.months[month][b];
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.above), std::bit_cast<std::uint64_t>(e.above));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(g.atMost),
                      std::bit_cast<std::uint64_t>(e.atMost));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(g.rate), std::bit_cast<std::uint32_t>(e.rate));
        }
    }
}

TEST(ParseLapseTable, ReadsBandsOfAnyMonthInAnyOrderLowestFirst) {
    // The text mixes what a file may hold: a UTF-8 byte order mark, CRLF and LF line ends,
    // comments with and without indent, an empty line, a header in capitals, months as number,
    // name or three letters in any case, spaces after commas, quoted fields, and a last row
    // without a line end. The # also ends the last hex escape; a hex digit straight after \xBF
    // would be read as part of it.
    const LapseTable table = Parse(
        "\xEF\xBB\xBF# Lapse rates of the valley, degrees per 100 m\r\n"
        "Month,Lower,Upper,Rate\r\n"
        "\r\n"
        "jul, 1500, 4500, 0.86\r\n"
        "  # the lowland\r\n"
        "July,-500,1000,0.65\r\n"
        "7,1000,1500,1.54\r\n"
        "JAN,0,5000,0.5\r\n"
        "\"12\",\"100.5\",200,-0.25\n"
        "12,200,300,0");
    LapseTable expected;
    // The July rows stand in the text with lower limits 1500, -500, 1000 and must come out sorted.
    // Months without rows stay empty.
    expected.months[6] = {{-500, 1000, 0.65F}, {1000, 1500, 1.54F}, {1500, 4500, 0.86F}};
    expected.months[0] = {{0, 5000, 0.5F}};
    expected.months[11] = {{100.5, 200, -0.25F}, {200, 300, 0.0F}};
    ExpectSameBits(table, expected);
}

TEST(ParseLapseTable, HeaderRowIsOptional) {
    // The second text also lacks the final line end, which must make no difference.
    ExpectSameBits(Parse("3,1000,1500,1.53\n"), Parse("month,lower,upper,rate\n3,1000,1500,1.53"));
}

TEST(ParseLapseTable, RatesAreTheSingleNearestTheirTextAndLimitsDoubles) {
    const LapseTable table = Parse(
        "1,1000,1500,0.19\n"
        // Just above the midpoint between 1 and the next single: read through a double first,
        // it would round down to 1.
        "2,1000,1500,1.00000005960464477550\n"
        "3,1000.000001,1500.0000000000002,1e-3\n");
    EXPECT_EQ(table.months[0][0].rate, 0.19F);
    // The text is nearest to the single after 1, about 1.00000012. As a double it would land on
    // the midpoint itself, and that tie rounds to the even neighbour, 1.
    EXPECT_EQ(table.months[1][0].rate, std::nextafter(1.0F, 2.0F));
    // A single could not hold this limit: singles near 1000 lie about 6e-5 apart, so it would
    // become 1000.
    EXPECT_EQ(table.months[2][0].above, 1000.000001);
    // This is the first double above 1500, so even the last bit of a limit has to survive reading.
    EXPECT_EQ(table.months[2][0].atMost, 1500.0000000000002);
    EXPECT_EQ(table.months[2][0].rate, 0.001F);
}

TEST(ParseLapseTable, EveryMistakeIsOneLineNamingTheFileTheLineAndTheColumn) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // With a wrong number of fields the column is the first one missing or the first too many: 4
    // for three fields, 5 for five. An overlap points at the lower limit, column 2, when that
    // limit is not below the earlier band's (1400 or 1000 against 1000), otherwise at the upper
    // limit, column 3 (500 to 1200). A header counts as one only before the first band; later its
    // 'month' is read as a month and refused.
    const Case cases[] = {
        {"7,1000,1500\n",
         "rates.csv: line 1, column 4: a band is a row month,lower,upper,rate; this row has 3 "
         "fields"},
        {"7\n",
         "rates.csv: line 1, column 2: a band is a row month,lower,upper,rate; this row "
         "has 1 field"},
        {"7,1000,1500,0,65\n",
         "rates.csv: line 1, column 5: a band is a row month,lower,upper,rate; this row has 5 "
         "fields (the decimal separator is a period)"},
        {"# rates\n\n13,1000,1500,0.5\n",
         "rates.csv: line 3, column 1: '13' is not a month (1 to 12, an English month name or "
         "its first three letters)"},
        {"Jly,1000,1500,0.5\n",
         "rates.csv: line 1, column 1: 'Jly' is not a month (1 to 12, an English month name or "
         "its first three letters)"},
        {"7,abc,1500,0.5\n",
         "rates.csv: line 1, column 2: the lower limit must be a number, found 'abc'"},
        {"7,1000,,0.5\n",
         "rates.csv: line 1, column 3: the upper limit must be a number, found ''"},
        {"7,1000,inf,0.5\n",
         "rates.csv: line 1, column 3: the upper limit must be a number, found 'inf'"},
        {"7,1000,1500,1e39\n",
         "rates.csv: line 1, column 4: the rate must be a number within single precision, found "
         "'1e39'"},
        {"7,1000,1500,nan\n",
         "rates.csv: line 1, column 4: the rate must be a number within single precision, found "
         "'nan'"},
        {"7,1500,1000,0.5\n",
         "rates.csv: line 1, column 3: the upper limit 1000 must be above the lower limit 1500"},
        {"7,1000,1000,0.5\n",
         "rates.csv: line 1, column 3: the upper limit 1000 must be above the lower limit 1000"},
        {"7,1000,1500,1.54\r\n# next\r\njul,1400,2000,0.86\r\n",
         "rates.csv: line 3, column 2: the band (1400, 2000] of July overlaps the band (1000, "
         "1500] on line 1"},
        {"7,1000,1500,1.54\n7,500,1200,0.86\n",
         "rates.csv: line 2, column 3: the band (500, 1200] of July overlaps the band (1000, "
         "1500] on line 1"},
        {"7,1000,1500,1.54\n7,0,5000,0.86\n",
         "rates.csv: line 2, column 3: the band (0, 5000] of July overlaps the band (1000, 1500] "
         "on line 1"},
        {"7,1000,1500,1.54\n7,1000,1500,1.54\n",
         "rates.csv: line 2, column 2: the band (1000, 1500] of July overlaps the band (1000, "
         "1500] on line 1"},
        {"month,lower,rate,upper\n7,1000,1500,0.5\n",
         "rates.csv: line 1, column 3: the header row must be month,lower,upper,rate"},
        {"month,lower,upper\n",
         "rates.csv: line 1, column 4: the header row must be month,lower,upper,rate"},
        {"month,lower,upper,rate,note\n",
         "rates.csv: line 1, column 5: the header row must be month,lower,upper,rate"},
        {"7,1000,1500,0.5\nmonth,lower,upper,rate\n",
         "rates.csv: line 2, column 1: 'month' is not a month (1 to 12, an English month name "
         "or its first three letters)"},
        {"7,\"1000,1500,0.5\n", "rates.csv: line 1, column 2: a quote is not closed"},
        {"\"7\"x,1000,1500,0.5\n",
         "rates.csv: line 1, column 1: text after the closing quote of a field"},
        {"", "rates.csv: holds no band (rows month,lower,upper,rate)"},
        {"# nothing yet\nmonth,lower,upper,rate\n\n",
         "rates.csv: holds no band (rows month,lower,upper,rate)"},
    };
    // The whole message is compared, so any change to its wording has to be made here too.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(ParseLapseTable, SameBandInTwoMonthsAndBandsThatMeetAreNoOverlap) {
    // In January 1000 and 1500 each end one band and begin the next. As a band leaves out its
    // lower limit, no elevation is in two bands, whatever the order of the rows.
    const LapseTable table = Parse("1,1000,1500,1\n2,1000,1500,1\n1,1500,4500,2\n1,0,1000,3\n");
    EXPECT_EQ(table.months[0].size(), 3U);
    EXPECT_EQ(table.months[1].size(), 1U);
}

TEST(ReadLapseTableFile, ReadsTheFileAndNamesItInMessages) {
    ScratchFolder folder;
    const std::string path = folder.File("valley.csv");
    std::string error;
    EXPECT_FALSE(ReadLapseTableFile(path, error).has_value());
    EXPECT_EQ(error, path + ": cannot open: No such file or directory");

    // The first row is good, yet the one bad row refuses the whole file. The same error string is
    // used again, so the new message must replace the old one, not follow it.
    test_support::WriteFile(path, "7,1000,1500,1.54\n7,x,2,3\n");
    EXPECT_FALSE(ReadLapseTableFile(path, error).has_value());
    EXPECT_EQ(error, path + ": line 2, column 2: the lower limit must be a number, found 'x'");

    test_support::WriteFile(path, "7,1000,1500,1.54\n");
    const auto table = ReadLapseTableFile(path, error);
    // Has to stop the test on failure, since the next line reads through the optional.
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->months[6], (MonthBands{{1000, 1500, 1.54F}}));
}

// ---------------------------------------------------------------------------------------------
// The printed table

TEST(LapseTableText, BuiltInTableIsWrittenAsItsFixtureShows) {
    const auto fixture =
        test_support::ReadFile(std::string(ZORVALE_FIXTURES) + "/builtin_lapse_table.csv");
    ASSERT_TRUE(fixture.has_value());
    // The text must match the fixture exactly, so a change to the built-in rates or to the printed
    // format needs a new fixture as well.
    EXPECT_EQ(LapseTableText(BuiltInLapseTable()), *fixture);
}

TEST(LapseTableText, PrintedBuiltInTableReadsBackAsTheBuiltInTable) {
    const LapseTable& builtIn = BuiltInLapseTable();
    const LapseTable table = Parse(LapseTableText(builtIn));
    // Equality alone would let -0.0 pass for 0.0; the bit comparison after it does not, and it
    // names the month that differs.
    EXPECT_EQ(table, builtIn);
    ExpectSameBits(table, builtIn);

    // Every month gives the same temperatures, cell for cell, from a run over elevations that
    // cross every limit, with the rate carried as it is.
    std::vector<double> elevations;
    // Steps of 0.5 are exact in a double, so the loop lands on 1000, 1500, 4500 and the final 5200
    // without drift.
    for (double e = -300.0; e <= 5200.0; e += 0.5) elevations.push_back(e);
    for (double limit : {1000.0, 1500.0, 4500.0}) {
        elevations.push_back(std::nextafter(limit, 0.0));
        elevations.push_back(std::nextafter(limit, 1e9));
    }
    std::mt19937_64 random(12);
    // In rising order the cells up to 1000 would only ever carry the starting rate 0. Shuffled,
    // they follow cells of both bands and so test the carried rate as well.
    std::shuffle(elevations.begin(), elevations.end(), random);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        RunSettings settings;
        settings.AnchorTemperature = 14.3;
        settings.AnchorElevation = 812.5F;
        settings.Month = static_cast<float>(month);
        // Each month is a run of its own, so both carried rates begin at 0 again.
        float builtInLapse = 0.0F;
        float readLapse = 0.0F;
        for (double elevation : elevations) {
            const float expected = CellTemperature(elevation, settings, builtIn, builtInLapse);
            const float got = CellTemperature(elevation, settings, table, readLapse);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                << elevation;
        }
    }
}

TEST(LapseTableText, AnyTableReadsBackBitForBit) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> start(-1000.0, 1000.0);
    // The least width, 1e-9, is far above the spacing of doubles at these elevations, so above +
    // width is always greater than above and no band comes out empty or reversed.
    std::uniform_real_distribution<double> width(1e-9, 2000.0);
    std::uniform_real_distribution<float> rate(-3.0F, 3.0F);
    LapseTable table;
    for (auto& bands : table.months) {
        double above = start(random);
        for (int b = 0; b < 4; ++b) {
            const double atMost = above + width(random);
            bands.push_back({above, atMost, rate(random)});
            // Where bands meet, the next one starts from the very same double, so both limits
            // print alike and reading them back finds neither a gap nor an overlap.
            above = b == 1 ? atMost + width(random) : atMost;  // a gap after the second band
        }
    }
    table.months[4][0].rate = 1e-40F;  // below the normal singles
    // Equal to 0.0 under ==, so only the bit comparison notices if the sign is lost in the text.
    table.months[5][0].rate = -0.0F;
    // Lowering the lowest band's lower limit keeps the bands in order and apart, while the text
    // has to carry a number of very large magnitude.
    table.months[6][0].above = -1e300;
    // The bands were built lowest first, the order the parser returns, so they can be compared one
    // by one.
    ExpectSameBits(Parse(LapseTableText(table)), table);
}

}  // namespace
}  // namespace zorvale
