// The pass under a run's own lapse table, the layered model and elevations in feet: every grid
// is the one the reference pass writes given the same model, for every thread count.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/lapse_table_file.h"
#include "calc/model/month_names.h"
#include "file_bytes.h"
#include "reference_pass.h"
#include "scratch_folder.h"

namespace zorvale {
namespace {

using test_support::ReadFileOrThrow;
using test_support::ReferenceGridPass;
using test_support::ReferenceModel;
using test_support::ScratchFolder;
using test_support::WriteFileOrThrow;

// A grid of 300 x 200 cells (large enough for the table of lines and for several blocks) of
// elevations from -50 to 5000 in varied notation, long runs outside every band, and no-data.
std::string VariedGrid() {
    // The standard fixes the sequence of std::mt19937, so a given build draws the same grid in
    // each run and a failure can be repeated. No expectation rests on a particular value, since
    // the engine and the reference pass read the same file.
    std::mt19937 random(20261221);
    std::string text =
        "ncols 300\nnrows 200\nxllcorner 0\nyllcorner 0\ncellsize 30\n"
        "NODATA_value -9999\n";
    // Rows 0 to 14 of each 40 are lowland, a stretch of 15 x 300 = 4500 cells. The no-data draw is
    // tested first, so about 2 cells in 100 break that stretch up.
    for (int row = 0; row < 200; ++row) {
        for (int column = 0; column < 300; ++column) {
            const unsigned pick = random() % 100;
            if (pick < 2) {
                text += "-9999";
            } else if (row % 40 < 15) {
                text += std::to_string(100 + random() % 800);  // lowland, below every band
            } else if (pick < 50) {
                text += std::to_string(random() % 5000) + "." + std::to_string(random() % 10);
            } else {
                // The fraction is appended without leading zeros: a draw of 50 after 1200 gives
                // 1200.50, a draw of 7 gives 1200.7. It has one to three digits and may end in a
                // zero.
                text += std::to_string(random() % 5000) + "." + std::to_string(random() % 1000);
            }
            text += column + 1 == 300 ? "\r\n" : " ";
        }
    }
    return text;
}

// Uses EXPECT_TRUE because ASSERT_TRUE cannot leave a function that returns a value. On a parse
// error the test is marked failed and goes on with an empty table instead of reading an empty
// optional.
LapseTable Table(const std::string& csv) {
    std::string error;
    const auto table = ParseLapseTable(csv, "table.csv", error);
    EXPECT_TRUE(table.has_value()) << error;
    return table.value_or(LapseTable{});
}

// A lowland band below the built-in ones, July's bands with a gap, and a month of one band.
const std::string kUserTable =
    "month,lower,upper,rate\n"
    "jul,0,1000,0.65\n"
    "jul,1000,1500,1.54\n"
    "jul,1500,4500,0.86\n"
    "jan,-100,800,0.31\n"
    "jan,1200,2000,0.52\n"
    "jan,2600,6000,0.7\n"
    "mar,500,3000,1.1\n";

// GoogleTest builds a new fixture for each test and SetUp writes the grid again, so a test may
// overwrite dem_ without changing what another test reads.
class RunModelsTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFileOrThrow(dem_, VariedGrid()); }

    // Each month's grid of one run of the engine, after checking it against the reference pass
    // of that month alone.
    void ExpectAsTheReference(PassRequest request, const ReferenceModel& model) {
        // The caller must describe the same table, model and unit in request and in model, as
        // neither is derived from the other. Both thread counts write to the same names, so each
        // run is compared before the next one replaces its grids.
        for (const unsigned threads : {1U, 3U}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            request.options.threads = threads;
            // The outputs match the months index for index. Without the clearing, the second
            // thread count would add its names to those of the first.
            request.outputs.clear();
            for (std::size_t i = 0; i < request.months.size(); ++i) {
                std::string name = std::to_string(i);
                name.append(".asc");
                request.outputs.push_back(folder_.File(name));
            }
            const PassOutcome outcome = GridPass(request);
            // A failed ASSERT leaves this helper only; the test that called it carries on.
            ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            for (std::size_t i = 0; i < request.months.size(); ++i) {
                SCOPED_TRACE("month " + std::to_string(request.months[i]));
                RunSettings settings;
                settings.InputPath = dem_;
                settings.OutputPath = folder_.File("reference.asc");
                settings.AnchorTemperature = request.anchorTemperatures[i];
                settings.AnchorElevation = request.anchorElevation;
                settings.Month = request.months[i];
                // The reference takes one month per call, so its summaries[0] stands against the
                // engine's summaries[i] below.
                const PassOutcome reference = ReferenceGridPass(settings, {}, model);
                ASSERT_EQ(reference.status, PassStatus::Written) << reference.message;
                // EXPECT_TRUE on the comparison keeps a mismatch from printing two grids of 60000
                // cells, as EXPECT_EQ would.
                EXPECT_TRUE(ReadFileOrThrow(request.outputs[i]) ==
                            ReadFileOrThrow(settings.OutputPath));
                EXPECT_EQ(outcome.summaries[i].noDataCells, reference.summaries[0].noDataCells);
                EXPECT_EQ(outcome.summaries[i].lowest, reference.summaries[0].lowest);
                EXPECT_EQ(outcome.summaries[i].highest, reference.summaries[0].highest);
            }
        }
    }

    // Both vectors need the same length, since temperatures are looked up by the index of the
    // month. The outputs stay empty for the caller to fill.
    PassRequest Request(std::vector<float> months, std::vector<double> temperatures) const {
        PassRequest request;
        request.elevations = dem_;
        request.anchorElevation = 120.0F;
        request.months = std::move(months);
        request.anchorTemperatures = std::move(temperatures);
        return request;
    }

    // Must stay declared before dem_, whose initialiser calls folder_.File: members are
    // initialised in the order of their declaration.
    ScratchFolder folder_;
    const std::string dem_ = folder_.File("dem.asc");
};

TEST_F(RunModelsTest, AUsersTableOfAnyBandsPerMonthGivesTheReferenceGrids) {
    const auto table = std::make_shared<const LapseTable>(Table(kUserTable));
    // The months are out of calendar order, and month 2 has no row in kUserTable, so a month
    // without bands is compared as well.
    PassRequest request = Request({7, 1, 3, 2}, {26.0, -4.1, 1.0, -2.6});
    request.lapseTable = table;
    ExpectAsTheReference(request, {table.get(), ModelKind::Banded, ElevationUnit::Metre});
}

TEST_F(RunModelsTest, TheBuiltInTableReadBackGivesByteIdenticalGridsInEveryMonth) {
    std::string error;
    const auto printed =
        ParseLapseTable(LapseTableText(BuiltInLapseTable()), "built-in.csv", error);
    ASSERT_TRUE(printed.has_value()) << error;
    PassRequest builtIn = Request({}, {});
    PassRequest readBack = Request({}, {});
    for (int month = 1; month <= 12; ++month) {
        for (PassRequest* request : {&builtIn, &readBack}) {
            request->months.push_back(static_cast<float>(month));
            request->anchorTemperatures.push_back(15.0);
            // The address tells the two requests apart, giving b1.asc to b12.asc and r1.asc to
            // r12.asc in the one folder.
            std::string name(request == &builtIn ? "b" : "r");
            name.append(std::to_string(month)).append(".asc");
            request->outputs.push_back(folder_.File(name));
        }
    }
    readBack.lapseTable = std::make_shared<const LapseTable>(*printed);
    ASSERT_EQ(GridPass(builtIn).status, PassStatus::Written);
    ASSERT_EQ(GridPass(readBack).status, PassStatus::Written);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(MonthName(month));
        EXPECT_TRUE(ReadFileOrThrow(builtIn.outputs[month - 1]) ==
                    ReadFileOrThrow(readBack.outputs[month - 1]));
    }
}

TEST_F(RunModelsTest, TheLayeredModelGivesTheReferenceGrids) {
    const auto table = std::make_shared<const LapseTable>(Table(kUserTable));
    for (const bool builtIn : {true, false}) {
        SCOPED_TRACE(builtIn ? "built-in table" : "user's table");
        // 13 is not a calendar month, yet the helper demands that the engine write a grid for it
        // and that the grid equal the reference's.
        PassRequest request = Request({7, 1, 13}, {26.0, -4.1, 5.0});
        request.model = ModelKind::Layered;
        // For the built-in table lapseTable stays unset, which pairs with the nullptr handed to
        // the reference model below.
        if (!builtIn) request.lapseTable = table;
        ExpectAsTheReference(
            request, {builtIn ? nullptr : table.get(), ModelKind::Layered, ElevationUnit::Metre});
    }
}

TEST_F(RunModelsTest, ElevationsInFeetAreTakenInMetres) {
    PassRequest request = Request({7, 2}, {26.0, -2.6});
    request.elevationUnit = ElevationUnit::Foot;
    ExpectAsTheReference(request, {nullptr, ModelKind::Banded, ElevationUnit::Foot});

    // 625 ft is 190.5 m and 4920 ft 1499.616 m: the grid in feet writes what its metres write.
    WriteFileOrThrow(dem_,
                     "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                     "625 4920 -9999\n");
    // The third cell is -9999 in both files, so a no-data value scaled like an elevation, to
    // -3047.6952, would show up as a difference between the outputs.
    const std::string metres = folder_.File("metres.asc");
    WriteFileOrThrow(metres,
                     "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                     "190.5 1499.616 -9999\n");
    PassRequest inFeet = Request({7}, {26.0});
    inFeet.elevationUnit = ElevationUnit::Foot;
    inFeet.outputs = {folder_.File("feet.asc")};
    PassRequest inMetres = Request({7}, {26.0});
    inMetres.elevations = metres;
    inMetres.outputs = {folder_.File("m.asc")};
    ASSERT_EQ(GridPass(inFeet).status, PassStatus::Written);
    ASSERT_EQ(GridPass(inMetres).status, PassStatus::Written);
    EXPECT_EQ(ReadFileOrThrow(inFeet.outputs[0]), ReadFileOrThrow(inMetres.outputs[0]));
}

}  // namespace
}  // namespace zorvale
