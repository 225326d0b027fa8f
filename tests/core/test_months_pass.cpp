// Several months from one elevation grid: every month's grid byte for byte what a run for that
// month alone writes, whatever the thread count; all or nothing on every failure; outputs that
// are one file refused before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/temperature_table.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace zorvale {
namespace {

namespace fs = std::filesystem;

using namespace test_support;

const std::string kFixtures = ZORVALE_FIXTURES;
// In the failure test the month is added to this text, so the earlier grids differ from each other
// and two swapped files would show in the snapshot.
const std::string kOld = "an earlier temperature grid\r\n";

// Holds for 0 to 99: 7 gives '0' and '7', 12 gives '1' and '2'. The tests build the names they
// look for with it too, so both sides must keep the same padding.
std::string TwoDigits(int month) {
    return std::string(1, static_cast<char>('0' + month / 10)) +
           static_cast<char>('0' + month % 10);
}

// The station of the examples, 15 degrees at 1200, and `months` written to folder/t_MM.asc.
MonthsSettings Months(const std::string& dem, const fs::path& folder,
                      const std::vector<int>& months) {
    MonthsSettings settings;
    settings.InputPath = dem;
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    for (const int month : months) {
        // The order asked is kept, and the summaries are expected in that same order. An empty
        // list leaves only the station and the grid, to which a caller appends months with paths
        // of its own.
        settings.months.push_back(
            {static_cast<float>(month), (folder / ("t_" + TwoDigits(month) + ".asc")).string()});
    }
    return settings;
}

std::vector<int> AllMonths() {
    std::vector<int> months(12);
    for (int m = 0; m < 12; ++m) months[m] = m + 1;
    return months;
}

// Names the first differing byte of two large texts instead of printing megabytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    // Equal texts end here. Otherwise the four-iterator mismatch stops at the end of the shorter
    // text, so a text cut short is reported at its own length: "abc" against "abcd" differs at
    // byte 3, and substr(3) of "abc" is an empty string, not an exception.
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const std::size_t offset = static_cast<std::size_t>(at.first - actual.begin());
    return ::testing::AssertionFailure()
           << "written " << actual.size() << " bytes, expected " << expected.size()
           << "; first difference at byte " << offset << ": "
           << ::testing::PrintToString(actual.substr(offset, 40)) << " against "
           << ::testing::PrintToString(expected.substr(offset, 40));
}

// A grid of several megabytes, many blocks long and with cells enough for the table of lines:
// cells in both bands and beyond, stretches of whole blocks without a band cell (the carried
// rate crosses them), no-data cells of both kinds, numbers in every form the reader takes, and
// every separator.
constexpr std::uint64_t kCols = 1000;
constexpr std::uint64_t kRows = 1100;
void WriteLongGrid(const fs::path& file) {
    // The fixed seed gives the same grid each time one build of the test runs, so a difference
    // found once can be found again.
    std::mt19937 random(20261221);
    const auto below = [&](std::uint32_t n) { return random() % n; };
    // Line breaks are drawn like any other separator, so they fall anywhere in a row of the grid.
    // Only the count of cells tells where a row ends.
    const char* const separators[] = {" ", "  ", "\t", ",", "\r\n", "\n", " \r\n"};
    std::string text = "ncols " + std::to_string(kCols) + "\r\nnrows " + std::to_string(kRows) +
                       "\r\nxllcorner -3.5\r\nyllcorner 40\r\ncellsize 0.01\r\n"
                       "NODATA_value -32768\r\n";
    for (std::uint64_t cell = 0; cell < kCols * kRows; ++cell) {
        // Rows 200 to 299 and 500 to 539: no band cell at all, some hundreds of KiB each.
        const std::uint64_t row = cell / kCols;
        const bool outside = (row >= 200 && row < 300) || (row >= 500 && row < 540);
        // Shares per thousand: 4 and 4 of no data, 592 of band cells, 250 low, 100 high and 50
        // with an exponent. In the stretches without band cells the 592 fall through to the next
        // branch, which then takes 842.
        const std::uint32_t kind = below(1000);
        std::string value;
        if (kind < 4) {
            // The header declares -32768, so this is the no-data value that the file itself does
            // not name.
            value = "-9999";
        } else if (kind < 8) {
            value = "-32768";
        } else if (!outside && kind < 600) {
            // From 1000.0 to 4500.9, with one decimal.
            value = std::to_string(1000 + below(3501)) + "." + std::to_string(below(10));
        } else if (kind < 850) {
            value = std::to_string(below(1001));
        } else if (kind < 950) {
            value = std::to_string(4501 + below(2000)) + ".25";
        } else {
            // The digits run on into the exponent form: 12 becomes 125E-1, which is 12.5, and 0
            // becomes 05E-1, which is 0.5 with a leading zero.
            value = std::to_string(below(900)) + "5E-1";
        }
        text += value;
        // The last cell gets a separator too, so the text never ends in a digit.
        text += separators[below(std::size(separators))];
    }
    WriteFile(file, text);
}

// GoogleTest makes a new object for each test, so no test sees the files of another. The elevation
// grids made here lie beside the output folder, not in it, so a listing of that folder shows only
// what the passes left there.
class MonthsPassTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    // Built from folder_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path outputs_ = folder_ / "out";
    void SetUp() override { fs::create_directory(outputs_); }

    // What GridPass writes for each month alone, by the plain single-threaded pass.
    std::vector<std::string> OneMonthRuns(const std::string& dem, std::vector<PassSummary>& sums) {
        // Month m ends up at index m - 1 of both vectors. The summaries are appended, so the
        // caller must pass an empty vector.
        std::vector<std::string> grids;
        for (int month = 1; month <= 12; ++month) {
            RunSettings one;
            one.InputPath = dem;
            one.OutputPath = (folder_ / "one.asc").string();
            one.AnchorTemperature = 15.0;
            one.AnchorElevation = 1200.0F;
            one.Month = static_cast<float>(month);
            PassOptions options;
            options.threads = 1;
            const PassOutcome outcome = GridPass(one, options);
            // An ASSERT cannot stand in a function that returns a value. After a pass that failed
            // without a summary, at(0) below throws instead of reading past the end.
            EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            grids.push_back(ReadFile(one.OutputPath).value_or("<none>"));
            sums.push_back(outcome.summaries.at(0));
        }
        fs::remove(folder_ / "one.asc");
        return grids;
    }

    // The twelve single runs are made once and serve every thread count. A failed ASSERT here
    // leaves only this function, not the test that called it.
    void ExpectEveryMonthAsAlone(const std::string& dem) {
        std::vector<PassSummary> sums;
        const std::vector<std::string> expected = OneMonthRuns(dem, sums);
        for (const unsigned threads : {1U, 3U, 8U}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            // Emptied for each thread count, so that a grid left by the previous count cannot pass
            // for one written by this one.
            fs::remove_all(outputs_);
            fs::create_directory(outputs_);
            PassOptions options;
            options.threads = threads;
            const PassOutcome outcome = GridPassMonths(Months(dem, outputs_, AllMonths()), options);
            ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            // Must stop the check here, since the loop below indexes the summaries by month.
            ASSERT_EQ(outcome.summaries.size(), 12U);
            EXPECT_EQ(Entries(outputs_).size(), 12U) << "a temporary file was left";
            for (int month = 1; month <= 12; ++month) {
                SCOPED_TRACE("month " + std::to_string(month));
                const auto written =
                    ReadFile(outputs_ / ("t_" + TwoDigits(month) + ".asc")).value_or("");
                EXPECT_TRUE(SameBytes(written, expected[month - 1]));
                const PassSummary& got = outcome.summaries[month - 1];
                const PassSummary& alone = sums[month - 1];
                EXPECT_EQ(got.cells, alone.cells);
                EXPECT_EQ(got.noDataCells, alone.noDataCells);
                // The extremes are compared exactly, without a tolerance: sharing the pass with
                // other months or threads may not change even the last bit.
                EXPECT_EQ(got.lowest, alone.lowest);
                EXPECT_EQ(got.highest, alone.highest);
            }
        }
    }
};

TEST_F(MonthsPassTest, EveryMonthOfTheFixturesIsWhatARunOfThatMonthAloneWrites) {
    for (const char* fixture : {"seven_cells.asc", "west_of_greenwich.asc"}) {
        SCOPED_TRACE(fixture);
        ExpectEveryMonthAsAlone(kFixtures + "/" + fixture);
    }
}

TEST_F(MonthsPassTest, EveryMonthOfAGridOfManyBlocksIsWhatARunOfThatMonthAloneWrites) {
    const std::string dem = folder_.File("long.asc");
    WriteLongGrid(dem);
    // More than 4194304 bytes.
    ASSERT_GT(fs::file_size(dem), 4U << 20);
    // With 1100000 cells the grid reaches the size from which the table counts as worthwhile.
    // Should that limit rise above this, the test fails here instead of quietly no longer covering
    // the table.
    ASSERT_GE(kCols * kRows, TemperatureTable::kWorthForCells);
    ExpectEveryMonthAsAlone(dem);
}

TEST_F(MonthsPassTest, MonthsComeInTheOrderAskedEachWithItsOwnSummary) {
    const std::string dem = kFixtures + "/seven_cells.asc";
    // Out of calendar order, so that summaries sorted by month would be noticed.
    const PassOutcome outcome = GridPassMonths(Months(dem, outputs_, {12, 1, 7}));
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    ASSERT_EQ(outcome.summaries.size(), 3U);
    // December, January and July give different highs for the 1000-unit cell after 4600.
    EXPECT_EQ(outcome.summaries[0].highest, 16.16F);
    EXPECT_EQ(outcome.summaries[1].highest, 16.24F);
    // A cell at 1000 lies 200 below the station: 15 + 200 * 0.0086 = 16.72. The lowest comes from
    // 4600, which is 3400 above it: 15 - 3400 * 0.0086 = -14.24.
    EXPECT_EQ(outcome.summaries[2].highest, 16.72F);
    EXPECT_EQ(outcome.summaries[2].lowest, -14.24F);
    // A set sorts its names, so this shows which files exist and no others. The order of the
    // months is shown by the summaries above.
    EXPECT_EQ(Entries(outputs_), (std::set<std::string>{"t_01.asc", "t_07.asc", "t_12.asc"}));
}

TEST_F(MonthsPassTest, AMonthWithoutRatesBesideOthersIsWhatItsRunAloneWrites) {
    // 13 selects no row of the table: every cell gets the station's temperature, whatever the
    // bands of the cells before it, which the other months follow.
    const std::string dem = folder_.File("long.asc");
    WriteLongGrid(dem);
    std::vector<std::string> alone;
    for (const float month : {7.0F, 13.0F}) {
        RunSettings one;
        one.InputPath = dem;
        one.OutputPath = folder_.File("one.asc");
        one.AnchorTemperature = 15.0;
        one.AnchorElevation = 1200.0F;
        one.Month = month;
        ASSERT_EQ(GridPass(one).status, PassStatus::Written);
        // July is at index 0 and 13 at index 1, as the comparisons below expect. The file is read
        // before the next month replaces it.
        alone.push_back(ReadFile(one.OutputPath).value_or(""));
    }
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        MonthsSettings settings = Months(dem, outputs_, {7});
        settings.months.push_back({13.0F, (outputs_ / "t_13.asc").string()});
        PassOptions options;
        options.threads = threads;
        const PassOutcome outcome = GridPassMonths(settings, options);
        ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        EXPECT_TRUE(SameBytes(ReadFile(outputs_ / "t_07.asc").value_or(""), alone[0]));
        EXPECT_TRUE(SameBytes(ReadFile(outputs_ / "t_13.asc").value_or(""), alone[1]));
    }
}

// --- All or nothing ---------------------------------------------------------------------------

TEST_F(MonthsPassTest, AFailureLeavesEveryOutputAsItWasAndNoTemporaryFile) {
    const std::string dem = folder_.File("long.asc");
    WriteLongGrid(dem);
    const std::string text = ReadFile(dem).value_or("");
    // The same grid with a bad cell near its end, after many blocks of every month are written.
    const std::string bad = folder_.File("bad.asc");
    // Six bytes, the 20th to the 15th from the end, are replaced by six others, so the size stays
    // the same. The spaces make 12x5 a value of its own, whatever number the cut falls in.
    WriteFile(bad, text.substr(0, text.size() - 20) + " 12x5 " + text.substr(text.size() - 14));
    const std::string shortened = folder_.File("short.asc");
    // A cell takes at most 10 bytes with its separator, so about a hundred cells or more are gone
    // while the header still promises them.
    WriteFile(shortened, text.substr(0, text.size() - 1000));

    // The entries below are filled by position. The three flags are neighbours of one type, so
    // changing their order here would compile and silently change what each case does.
    struct Failure {
        const char* name;
        std::string dem;
        std::vector<int> months;
        bool lastFolderMissing = false;  // the last month's output is in no existing folder
        bool cancelDuring = false;
        bool cancelBefore = false;
        PassStatus status;
        std::string message;  // empty: not checked here
    };
    // Months with an earlier grid and months without.
    const std::vector<int> kSome = {1, 3, 7, 12};
    const std::vector<Failure> failures = {
        {"a bad cell near the end", bad, kSome, false, false, false, PassStatus::InputError, ""},
        {"the data end before the last cell", shortened, kSome, false, false, false,
         PassStatus::InputError, ""},
        {"a month's folder missing",
         dem,
         {1, 2, 3},
         true,
         false,
         false,
         PassStatus::OutputError,
         (outputs_ / "missing" / "t_03.asc").string() +
             ": cannot create the temperature grid: the folder " + (outputs_ / "missing").string() +
             " does not exist"},
        {"cancelled during the pass", dem, kSome, false, true, false, PassStatus::Cancelled,
         "Cancelled: nothing was written."},
        {"cancelled before it starts", dem, kSome, false, false, true, PassStatus::Cancelled,
         "Cancelled: nothing was written."},
    };
    for (const Failure& f : failures) {
        for (const unsigned threads : {1U, 3U, 8U}) {
            SCOPED_TRACE(std::string(f.name) + ", threads " + std::to_string(threads));
            // Earlier grids for some months, none for the others.
            fs::remove_all(outputs_);
            fs::create_directory(outputs_);
            // Of the months in kSome, 1, 7 and 12 have an earlier grid that must survive and 3 has
            // none, so no file may appear for it. Month 2 is not asked for there and must stay
            // untouched as well.
            for (const int month : {1, 2, 7, 12}) {
                WriteFile(outputs_ / ("t_" + TwoDigits(month) + ".asc"),
                          kOld + "month " + TwoDigits(month));
            }
            // Taken once the earlier grids are in place, and compared after the pass: a changed,
            // lost or added file fails the test.
            const auto before = folder_.Snapshot();
            MonthsSettings settings = Months(f.dem, outputs_, f.months);
            if (f.lastFolderMissing) {
                // The last month is 3 in this case, and the path must match the one in the
                // expected message. The folder is never created.
                settings.months.back().path = (outputs_ / "missing" / "t_03.asc").string();
            }
            // New for each run: the callback below sets it and nothing clears it, so a shared flag
            // would cancel the runs that follow. The pass gets its address, so it must outlive the
            // call.
            std::atomic<bool> cancel{f.cancelBefore};
            PassOptions options;
            options.threads = threads;
            options.cancel = &cancel;
            if (f.cancelDuring) {
                options.progress = [&](std::uint64_t done, std::uint64_t total) {
                    // Half way through: several months of a pass that reads the grid per month
                    // are done by then, and in any pass many blocks are written.
                    if (done * 2 >= total) cancel = true;
                };
            }
            const PassOutcome outcome = GridPassMonths(settings, options);
            EXPECT_EQ(outcome.status, f.status) << outcome.message;
            if (!f.message.empty()) {
                EXPECT_EQ(outcome.message, f.message);
            }
            // A pass that wrote nothing hands back no summaries either, not even for months it had
            // worked through.
            EXPECT_TRUE(outcome.summaries.empty());
            EXPECT_EQ(folder_.Snapshot(), before);
        }
    }
}

TEST_F(MonthsPassTest, OutputsThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
    const std::string dem = folder_.File("dem.asc");
    // A copy in the scratch folder, because the links and the paths below lead to it. A pass that
    // wrongly wrote through one of them would then spoil the copy and not the fixture.
    WriteFile(dem, ReadFile(kFixtures + "/seven_cells.asc").value_or(""));
    fs::create_directory(outputs_ / "01");
    // A relative link is resolved from the folder that holds it, so out/02 leads to out/01, and
    // ../dem.asc below leads from out to the copied grid.
    fs::create_directory_symlink("01", outputs_ / "02");
    fs::create_symlink("../dem.asc", outputs_ / "t_05.asc");
    WriteFile(outputs_ / "01" / "t.asc", kOld);
    const auto before = folder_.Snapshot();

    const auto monthsAt = [&](std::vector<std::pair<int, std::string>> outputs) {
        MonthsSettings settings = Months(dem, outputs_, {});
        for (const auto& [month, path] : outputs) {
            settings.months.push_back({static_cast<float>(month), path});
        }
        return settings;
    };
    const std::string out = outputs_.string();
    struct Collision {
        const char* name;
        MonthsSettings settings;
        std::string message;
    };
    // The messages repeat the paths as they were given, not resolved. In the second case neither
    // file exists, so comparing existing files could not tell that they are one. In the third only
    // the middle month collides, and the whole run is refused.
    const std::vector<Collision> collisions = {
        {"a folder that links to another month's",
         monthsAt({{1, out + "/01/t.asc"}, {2, out + "/02/t.asc"}}),
         out + "/01/t.asc and " + out +
             "/02/t.asc are the same file; each month needs a file "
             "of its own"},
        {"one path spelt two ways, not yet existing",
         monthsAt({{3, out + "/t_x.asc"}, {4, out + "/01/../t_x.asc"}}),
         out + "/t_x.asc and " + out +
             "/01/../t_x.asc are the same file; each month needs a "
             "file of its own"},
        {"a month's output that links to the elevation grid", Months(dem, outputs_, {4, 5, 6}),
         out + "/t_05.asc: is the elevation grid itself; choose another file for the "
               "temperatures"},
        {"a month's output that is the elevation grid by another name",
         monthsAt({{1, out + "/a.asc"}, {2, out + "/../dem.asc"}}),
         out + "/../dem.asc: is the elevation grid itself; choose another file for the "
               "temperatures"},
    };
    for (const Collision& c : collisions) {
        SCOPED_TRACE(c.name);
        const PassOutcome outcome = GridPassMonths(c.settings);
        EXPECT_EQ(outcome.status, PassStatus::SameFile);
        EXPECT_EQ(outcome.message, c.message);
        // One snapshot serves every case, since none of them may change the folder.
        EXPECT_EQ(folder_.Snapshot(), before);
    }
}

}  // namespace
}  // namespace zorvale
