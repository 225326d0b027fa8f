// The summary line of a grid written, and the progress bar's line, at a fixed time and width.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/request/run_summary.h"
#include "progress_line.h"

namespace zorvale::cli {
namespace {

TEST(Summary, OrdinaryDecimalsTheTimeAndAHundredColumnsForOrdinaryNames) {
    EXPECT_EQ(SummaryLine("t.asc", "dem.asc", 1, 16000000, 320000, -0.71F, 16.72F, 0.4512),
              "wrote t.asc in 0.45 s: 16000000 cells, 320000 no-data, temperatures -0.71 to "
              "16.72");
    // An ordinary name, the benchmark's 4000 x 4000 grid and a wide range keep within 100
    // columns.
    const std::string example = "zorvale-cli: " + SummaryLine("july.asc", "dem.asc", 1, 16000000,
                                                              320000, -19.34F, 33.48F, 2.5);
    EXPECT_EQ(example,
              "zorvale-cli: wrote july.asc in 2.50 s: 16000000 cells, 320000 no-data, "
              "temperatures -19.34 to 33.48");
    EXPECT_LE(example.size(), 100U);
    // Only band 1 of a raster of several is read: the line says so, naming the raster.
    EXPECT_EQ(SummaryLine("t.tif", "dem.tif", 3, 7, 1, -14.24F, 16.72F, 12.34),
              "wrote t.tif from band 1 of 3 of dem.tif in 12.3 s: 7 cells, 1 no-data, "
              "temperatures -14.24 to 16.72");
    // A grid of no-data cells has no temperatures to give.
    EXPECT_EQ(SummaryLine("t.asc", "dem.asc", 1, 4, 4, 0.0F, 0.0F, 0.0),
              "wrote t.asc in 0.00 s: 4 cells, 4 no-data");
}

TEST(Summary, TemperaturesAndTimesAsTheyAreRead) {
    const std::vector<std::pair<float, const char*>> temperatures = {
        {-0.71F, "-0.71"}, {0.5F, "0.5"},      {15.0F, "15"},   {-14.24F, "-14.24"},
        {-0.0F, "0"},      {1e7F, "10000000"}, {0.01F, "0.01"}, {-9999.0F, "-9999"},
    };
    for (const auto& [value, text] : temperatures) EXPECT_EQ(TemperatureText(value), text);
    const std::vector<std::pair<double, const char*>> times = {
        {0.0, "0.00 s"},       {0.456, "0.46 s"},       {9.994, "9.99 s"},
        {9.996, "10.0 s"},     {59.94, "59.9 s"},       {59.96, "1 min 00 s"},
        {125.4, "2 min 05 s"}, {3599.4, "59 min 59 s"}, {3725.0, "1 h 02 min"},
    };
    for (const auto& [seconds, text] : times) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(Summary, TheCellsWithoutARateAreSaidOnceForTheirMonthsOfferingWhatTheRunTakes) {
    const std::string rest =
        " come before the first cell in a band of the lapse table, in reading order, and take "
        "the station's temperature unchanged; a lapse table with a band for them (--lapse-table)";
    struct Case {
        std::vector<UnratedMonth> months;
        bool canFit;
        std::string line;
    };
    const std::vector<UnratedMonth> twelve(12, {"May", 3});
    const Case cases[] = {
        {{{"", 5}}, false, "5 of 1164 cells" + rest + " or --model layered avoids it"},
        {{{"", 5}},
         true,
         "5 of 1164 cells" + rest +
             ", --model layered or --fit-lapse-rates "
             "avoids it"},
        {{{"July", 5}, {"January", 5}},
         false,
         "July and January: 5 of 1164 cells" + rest + " or --model layered avoids it"},
        {{{"June", 5}, {"July", 5}, {"August", 5}},
         false,
         "June, July and August: 5 of 1164 cells" + rest + " or --model layered avoids it"},
        {{{"January", 5}, {"July", 7}},
         true,
         "5 of 1164 cells in January, 7 in July" + rest +
             ", --model layered or --fit-lapse-rates avoids it"},
        {twelve, false, "every month: 3 of 1164 cells" + rest + " or --model layered avoids it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnratedCellsLine(c.months, 1164, c.canFit), c.line);
    }
}

TEST(ProgressLine, BarPercentageElapsedAndRemainingAtTheTerminalsWidth) {
    struct Case {
        double fraction;
        double elapsed;
        int width;
        std::string line;
    };
    const std::vector<Case> cases = {
        // In the first second the pace is not known yet: no time left is given.
        {0.1, 0.6, 80, "[####....................................]  10%  0:00 elapsed"},
        {0.42, 7.3, 80, "[################........................]  42%  0:07 elapsed, 0:10 left"},
        {0.5, 3725.0, 100,
         "[####################....................]  50%  1:02:05 elapsed, 1:02:05 left"},
        {1.0, 12.0, 80, "[########################################] 100%  0:12 elapsed"},
        // Narrower terminals: a shorter bar, then none, then the text cut, always a column
        // short of the width.
        {0.5, 10.0, 50, "[########.........]  50%  0:10 elapsed, 0:10 left"},
        {0.5, 10.0, 40, " 50%  0:10 elapsed, 0:10 left"},
        {0.5, 10.0, 12, " 50%  0:10 "},
        {0.5, 10.0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string line = ProgressLine(c.fraction, c.elapsed, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(line.size(), static_cast<std::size_t>(c.width));
    }
    EXPECT_EQ(ProgressBytesLine(123456789, 65.0, 80), "123 MB read  1:05 elapsed");
    EXPECT_EQ(ProgressBytesLine(123456789, 65.0, 12), "123 MB read");
}

}  // namespace
}  // namespace zorvale::cli
