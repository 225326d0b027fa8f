// Station files: a normals table's months and temperatures, what they may hold and every
// mistake with its message.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calc/model/station_file.h"
#include "calc/numbers/text_file.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale {
namespace {

// Stands in messages as the name of the file; the parser tests below pass the text directly and
// open nothing.
constexpr const char* kName = "station.csv";

// For text that must parse. On an error the message is reported and an empty StationYear returned,
// so the caller's comparison fails too instead of reading an empty optional.
StationYear Parse(std::string_view text) {
    std::string error;
    const auto station = ParseStationFile(text, kName, error);
    EXPECT_TRUE(station.has_value()) << error;
    return station.value_or(StationYear{});
}

// The counterpart for text that must be refused: it reports any text that parses and returns the
// message for comparison.
std::string ErrorOf(std::string_view text) {
    std::string error;
    EXPECT_FALSE(ParseStationFile(text, kName, error).has_value()) << text;
    return error;
}

TEST(ParseStationFile, ReadsTheMonthsInFileOrderWithTheirTemperatures) {
    // The expected station lists its months with their temperatures in file order, then the
    // elevation if the file has one, then the count of a series averaged into normals, which none
    // of these files is.
    struct Case {
        std::string_view text;
        StationYear station;
    };
    // In the semicolon file a comma is the decimal mark, so 1200,5 is 1200.5, and February's NA
    // leaves that month out instead of failing the file. Where months are columns, the header's
    // order counts: July comes before January.
    const Case cases[] = {
        {"month,temperature\n1,-4.1\n2,-2.6\n",
         {{{1, -4.1}, {2, -2.6}}, std::nullopt, std::nullopt}},
        // Columns in any order, names in any case, other columns ignored, names and
        // abbreviations of months, comments, blank lines, CR LF, a byte order mark, quotes.
        {"\xEF\xBB\xBF# Normals 1991-2020, station 4711\r\n"
         "Station,TEMPERATURE,Precipitation,Month\r\n"
         "\r\n"
         "4711,15.0,88,July\r\n"
         "  # winter\r\n"
         "\"4711\",\"-4.1\",40,jan\r\n"
         "4711,14.2,80,AUG\r\n",
         {{{7, 15.0}, {1, -4.1}, {8, 14.2}}, std::nullopt, std::nullopt}},
        {"temperature,month,elevation\n10.6,9,1200\n5.9,10,1200.0\n",
         {{{9, 10.6}, {10, 5.9}}, 1200.0F, std::nullopt}},
        {"month,temperature,elevation\n12,-2.8,  812.5 \n", {{{12, -2.8}}, 812.5F, std::nullopt}},
        {"month,temperature\n07,15.000000000000002\n",
         {{{7, 15.000000000000002}}, std::nullopt, std::nullopt}},
        // A European export: semicolons, decimal commas, other names of the columns, NA.
        {"Monat;Temp (\xC2\xB0"
         "C);H\xC3\xB6he [m]\r\n1;-4,1;1200,5\r\n2;NA;1200,5\r\n7;15;1200,5\r\n",
         {{{1, -4.1}, {7, 15.0}}, 1200.5F, std::nullopt}},
        // Tabs, and the months as columns of one row, in the header's order.
        {"JUL\tjan\tAltitude\n15.0\t-4.1\t900\n", {{{7, 15.0}, {1, -4.1}}, 900.0F, std::nullopt}},
    };
    // Temperatures are compared exactly as doubles, so 15.000000000000002 must not be rounded to
    // 15 or to single precision on the way.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.station) << c.text;
}

TEST(ParseStationFile, AMissingCodeIsNoValueAndASeriesAveragesIntoNormals) {
    TableRules rules;
    // The code is matched by value and not by text: -99.90 in the file counts as -99.9, and
    // February drops out.
    rules.missing = -99.9;
    std::string error;
    EXPECT_EQ(ParseStationFile("month,t\n1,-4.1\n2,-99.90\n3,1.0\n", kName, rules, error),
              (StationYear{{{1, -4.1}, {3, 1.0}}, std::nullopt, std::nullopt}))
        << error;
    // 1991-1995: four years of five are needed; February has three, March's 1990 is outside.
    rules.normals = NormalsPeriod{1991, 1995, 4};
    // January has four usable years, as 1994 holds the missing code, and averages -15 / 4 = -3.75.
    // February has three and is left out. March ignores the 40 of 1990 and averages 6.25 / 5 =
    // 1.25.
    const std::string series =
        "year,month,temperature\n"
        "1991,1,-4.0\n1992,1,-3.5\n1993,1,-4.5\n1994,1,-99.9\n1995,1,-3.0\n"
        "1991,2,-2.0\n1992,2,-99.9\n1993,2,-2.5\n1995,2,-1.0\n"
        "1990,3,40\n1991,3,1.0\n1992,3,2.0\n1993,3,1.5\n1994,3,0.5\n1995,3,1.25\n";
    // The values averaged are multiples of a quarter, so sums and quotients are exact in a double
    // and may be compared for equality.
    EXPECT_EQ(ParseStationFile(series, kName, rules, error),
              (StationYear{
                  {{1, (-4.0 + -3.5 + -4.5 + -3.0) / 4}, {3, (1.0 + 2.0 + 1.5 + 0.5 + 1.25) / 5}},
                  std::nullopt,
                  NormalsCount{*rules.normals, 2, 1}}))
        << error;
}

TEST(ParseStationFile, EveryMistakeIsOneLineNamingTheFileTheLineAndTheColumn) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"", "station.csv: holds no header row (a row naming the month and temperature columns)"},
        {"# only a comment\n\n",
         "station.csv: holds no header row (a row naming the month and temperature columns)"},
        {"month,temperature\n", "station.csv: holds no month below its header row"},
        {"# normals\nmonth,rain\n1,-4.1\n",
         "station.csv: line 2: the header row names no temperature column (temperature, temp, "
         "tmean or tavg; its columns: month, rain)"},
        {"when,temperature,\n1,-4.1,\n",
         "station.csv: line 1: the header row names no month column (month, mon, mth or monat; "
         "its columns: when, temperature, (blank))"},
        {"month,temperature,Month\n1,2,3\n",
         "station.csv: line 1, column 3: a second column for month (the first is column 1)"},
        {"month|temperature\n1|2\n",
         "station.csv: line 1: the header row has one column; is the delimiter '|'? (the columns "
         "are separated by commas, semicolons or tabs)"},
        {"month;temperature\n1;-4.1.5\n",
         "station.csv: line 2, column 2: the temperature of January must be a number within "
         "single precision, found '-4.1.5'"},
        {"month;temperature\n1;-4;1\n",
         "station.csv: line 2, column 3: the row has 3 fields, the header 2"},
        {"month,temperature\n1,-9999\n",
         "station.csv: line 2, column 2: the temperature of January, -9999, lies below absolute "
         "zero (-273.15 C); if it marks a missing value, give --missing -9999"},
        {"year,month,temperature\n1991,1,-4.1\n",
         "station.csv: line 1, column 1: the file is a series of years (a column 'year'); give "
         "--normals FIRST-LAST (--normals 1991-2020, say) to average each month over those "
         "years"},
        {"month,temperature\n1,-4.1\n2\n",
         "station.csv: line 3, column 2: the row has 1 field, the header 2"},
        {"month,temperature\n1,-4,1\n",
         "station.csv: line 2, column 3: the row has 3 fields, the header 2 (the decimal "
         "separator is a period)"},
        {"month,temperature\n13,5\n",
         "station.csv: line 2, column 1: '13' is not a month (1 to 12, an English month name or "
         "its first three letters)"},
        {"temperature,month\n5,Sept\n",
         "station.csv: line 2, column 2: 'Sept' is not a month (1 to 12, an English month name "
         "or its first three letters)"},
        {"month,temperature\n,5\n",
         "station.csv: line 2, column 1: '' is not a month (1 to 12, an English month name or "
         "its first three letters)"},
        {"month,temperature\nMarch,1.0\n# again\nmar,1.1\n",
         "station.csv: line 4, column 1: March is given twice, also on line 2"},
        {"month,temperature\n4,warm\n",
         "station.csv: line 2, column 2: the temperature of April must be a number within single "
         "precision, found 'warm'"},
        {"month,temperature\n4,1e39\n",
         "station.csv: line 2, column 2: the temperature of April must be a number within single "
         "precision, found '1e39'"},
        {"month,temperature\n4,\n5,NA\n", "station.csv: holds no month below its header row"},
        {"month,temperature,elevation\n1,2,1200\n2,3,1250\n",
         "station.csv: line 3, column 3: the elevation 1250 differs from 1200 on line 2 (a "
         "station has one elevation)"},
        {"month,temperature,elevation\n1,2,1200\n2,3,\n",
         "station.csv: line 3, column 3: the elevation is missing"},
        {"month,temperature,elevation\n1,2,high\n",
         "station.csv: line 2, column 3: the elevation must be a number within single precision, "
         "found 'high'"},
        {"month,temperature,elevation\n1,2,1e39\n",
         "station.csv: line 2, column 3: the elevation must be a number within single precision, "
         "found '1e39'"},
        {"month,\"temperature\n", "station.csv: line 1, column 2: a quote is not closed"},
    };
    // The whole message is compared, so a change of wording in the parser has to be repeated in
    // this table.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(StationTemperatures, GivesTheMonthsAskedInTheirOrderOrNamesTheOneMissing) {
    // Goes through the parser, so the station has the form the lookup meets in use: three months,
    // with gaps between them.
    const StationYear station = Parse("month,temperature\n1,-4.1\n7,15\n8,14.2\n");
    EXPECT_EQ(StationMonths(station), (std::vector<int>{1, 7, 8}));
    std::string error;
    // The result follows the order asked, 8 before 1, and not the order of the file.
    EXPECT_EQ(StationTemperatures(station, {8, 1}, kName, error),
              (std::vector<double>{14.2, -4.1}));
    // January and July are there, but one missing month empties the whole result, so a caller
    // cannot take a shortened list for a full one.
    EXPECT_FALSE(StationTemperatures(station, {1, 6, 7}, kName, error).has_value());
    EXPECT_EQ(error, "station.csv: holds no temperature for June, a month asked");
}

TEST(ReadStationFile, ReadsTheFileAndNamesItInMessages) {
    test_support::ScratchFolder folder;
    const std::string path = folder.File("normals.csv");
    std::string error;
    // The file has not been written yet. The words after "cannot open:" are the system's own for a
    // missing file, in the wording POSIX systems use.
    EXPECT_FALSE(ReadStationFile(path, error).has_value());
    EXPECT_EQ(error, path + ": cannot open: No such file or directory");

    // The same path now exists with a bad temperature, and the message starts with the full path
    // where the parser tests had kName.
    test_support::WriteFile(path, "month,temperature\n1,x\n");
    EXPECT_FALSE(ReadStationFile(path, error).has_value());
    EXPECT_EQ(error, path +
                         ": line 2, column 2: the temperature of January must be a number "
                         "within single precision, found 'x'");

    test_support::WriteFile(path, "month,temperature\n1,-4.1\n");
    // error still holds the text of the failure before, so success has to be judged by the
    // returned value.
    EXPECT_EQ(ReadStationFile(path, error), (StationYear{{{1, -4.1}}, std::nullopt, std::nullopt}));

    // A directory is reported as one that cannot be opened, although some systems let it be opened
    // and fail at the first read.
    EXPECT_FALSE(ReadStationFile(folder.path().string(), error).has_value());
    EXPECT_EQ(error, folder.path().string() + ": cannot open: Is a directory");
}

TEST(ReadStationFile, RefusesAFileTooLargeForATableWithoutReadingItAll) {
    // Though it starts as a station file does, a file larger than any table is refused by its
    // size, as a grid named by mistake would be.
    test_support::ScratchFolder folder;
    const std::string path = folder.File("dem.asc");
    std::string text = "month,temperature\n";
    while (text.size() <= kLargestTextFile) text += "1,1\n";
    test_support::WriteFile(path, text);
    std::string error;
    EXPECT_FALSE(ReadStationFile(path, error).has_value());
    // The message about the size, and not one about a repeated month, shows that the file was
    // refused before its rows were looked at.
    EXPECT_EQ(error, path + ": larger than 16 MiB, too large for a table");
}

}  // namespace
}  // namespace zorvale
