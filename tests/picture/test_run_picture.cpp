// The picture of a run, as the pass makes it on the way to the grids: the stations of a network
// marked, its file, the model, the lapse table and the unit named, and the maps the same
// whatever the threads and the road the cells take (the one-month sweep of text, the sweep of
// several months, values).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/stations/stations_file.h"
#include "file_bytes.h"
#include "picture_probe.h"
#include "scratch_folder.h"

namespace zorvale::testing {
namespace {

using test_support::ReadFile;
using test_support::ScratchFolder;
using test_support::WriteFile;

// `columns` x `rows` cells of 100 m from (500000, 4000000), rising eastward over low ground
// with no data now and then: enough text for several blocks when large.
std::string Dem(int columns, int rows) {
    std::string text = "ncols " + std::to_string(columns) + "\nnrows " + std::to_string(rows) +
                       "\nxllcorner 500000\nyllcorner 4000000\ncellsize 100\nNODATA_value -9999\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int i = r * columns + c;
            char field[32];
            if (i % 89 == 3) {
                std::snprintf(field, sizeof field, "-9999");
            } else {
                std::snprintf(field, sizeof field, "%d.%d", 200 + (c * 37 + r * 11) % 2600, i % 10);
            }
            text += field;
            text += c + 1 == columns ? '\n' : ' ';
        }
    }
    return text;
}

// The cells of an ESRI ASCII grid written: the numbers after its six header lines.
std::vector<float> CellsOf(const std::string& grid) {
    std::vector<float> cells;
    std::size_t at = 0;
    for (int line = 0; line < 6; ++line) at = grid.find('\n', at) + 1;
    const char* p = grid.c_str() + at;
    char* end = nullptr;
    for (float value = std::strtof(p, &end); end != p; value = std::strtof(p, &end)) {
        cells.push_back(value);
        p = end;
    }
    return cells;
}

// The grid of a month: `prefix` and its number, in .asc.
std::string GridName(const char* prefix, float month) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d.asc", prefix, static_cast<int>(month));
    return name;
}

const char* const kStations =
    "name,x,y,elevation,jan,jul\n"
    "Low,500150,4000850,250,4.0,21.0\n"
    "Mid,501050,4000450,900,0.5,16.5\n"
    "High,501850,4000150,2100,-6.0,9.0\n"
    "Away,900000,4000500,500,2.0,19.0\n";

class RunPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dem_, Dem(20, 10));
        std::string error;
        auto network = ParseStationsFile(kStations, "net.csv", std::nullopt, error);
        ASSERT_TRUE(network) << error;
        network_ = std::make_shared<const StationNetwork>(std::move(*network));
    }

    PassRequest Stations(std::vector<float> months) const {
        PassRequest request;
        request.elevations = dem_;
        request.months = std::move(months);
        for (const float month : request.months) {
            request.outputs.push_back(folder_.File(GridName("t", month)));
        }
        request.stations = network_;
        request.stationsFile = "net.csv";
        request.keepPicture = true;
        return request;
    }

    ScratchFolder folder_;
    const std::string dem_ = folder_.File("dem.asc");
    std::shared_ptr<const StationNetwork> network_;
};

TEST_F(RunPictureTest, ARunOfStationsMarksThoseOnTheGridAndNamesItsFileModelTableAndUnit) {
    PassRequest request = Stations({1, 7});
    request.fitLapseRates = true;
    request.temperatureUnit = TemperatureUnit::Fahrenheit;
    const PassOutcome outcome = GridPass(request);
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    ASSERT_NE(outcome.picture, nullptr);
    const Picture& picture = *outcome.picture;

    std::vector<std::string> marked;
    for (const StationMark& station : picture.caption.stations) marked.push_back(station.name);
    EXPECT_EQ(marked, (std::vector<std::string>{"Low", "Mid", "High"})) << "Away is off the grid";
    const std::vector<std::string> texts = Texts(picture);
    EXPECT_EQ(texts.front(), "Stations: net.csv");
    for (const char* said :
         {"Model: banded; lapse table: fitted from net.csv", "\u00B0F", "Low", "Mid", "High"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), said), texts.end()) << said;
    }
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "\u00B0C"), texts.end());
    // The coordinates of the grid along the frame: its west edge and a tick 500 m on.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "500000"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "4001000"), texts.end()) << "its north edge";
}

TEST_F(RunPictureTest, ARunOfOneStationMarksNoneAndNamesItsTable) {
    PassRequest request;
    request.elevations = dem_;
    request.months = {7};
    request.anchorTemperatures = {20.0};
    request.anchorElevation = 500.0F;
    request.outputs = {folder_.File("t.asc")};
    request.model = ModelKind::Layered;
    request.keepPicture = true;
    const PassOutcome outcome = GridPass(request);
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    ASSERT_NE(outcome.picture, nullptr);
    EXPECT_TRUE(outcome.picture->caption.stations.empty());
    const std::vector<std::string> texts = Texts(*outcome.picture);
    EXPECT_EQ(texts.at(1), "Anchor station: 20 at elevation 500");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Model: layered; lapse table: built-in"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\u00B0C"), texts.end()) << "by default";
}

// The cells reduced by the threads that sweep them, block by block: the same maps on one
// thread and on several, on the one-month sweep and on the sweep of several months, and the
// maps of the cells the grids hold.
TEST_F(RunPictureTest, TheMapsAreTheSameOnAnyThreadsAndAnyRoad) {
    WriteFile(dem_, Dem(700, 400));  // some 2 MB of text: several blocks
    const auto run = [&](std::vector<float> months, unsigned threads, double temperature = 12.5) {
        PassRequest request;
        request.elevations = dem_;
        request.months = std::move(months);
        request.anchorTemperatures.assign(request.months.size(), temperature);
        request.anchorElevation = 800.0F;
        for (const float month : request.months) {
            request.outputs.push_back(folder_.File(GridName("r", month)));
        }
        request.options.threads = threads;
        request.keepPicture = true;
        const PassOutcome outcome = GridPass(request);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        return outcome.picture;
    };
    const auto alone = run({7}, 1);
    const auto threaded = run({7}, 6);
    ASSERT_TRUE(alone && threaded);
    EXPECT_EQ(threaded->maps[0].bytes, alone->maps[0].bytes);
    // The maps of the cells the grids hold: temperatures of every day, and those beyond what
    // the one-month sweep keeps in two bytes.
    const auto mapOf = [&](const std::string& grid, const PictureCaption& caption) {
        const std::vector<float> cells = CellsOf(ReadFile(folder_ / grid).value_or(""));
        PictureBuilder builder(700, 400, kDefaultPictureSide, caption, -9999.0F);
        builder.Add(0, cells.data(), cells.size());
        return builder.Finish().maps[0].bytes;
    };
    const auto near = [](const std::vector<std::uint8_t>& got,
                         const std::vector<std::uint8_t>& want) {
        // Sums of the same cells in another grouping may differ in their last bit.
        std::size_t apart = got.size() == want.size() ? 0 : got.size() + want.size();
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
            apart += std::abs(got[i] - want[i]) > 1;
        }
        return apart;
    };
    EXPECT_EQ(near(alone->maps[0].bytes, mapOf("r7.asc", alone->caption)), 0U);
    const auto hot = run({7}, 6, 400.0);
    ASSERT_TRUE(hot);
    EXPECT_GT(hot->scale.highest, 400.0);
    EXPECT_EQ(near(hot->maps[0].bytes, mapOf("r7.asc", hot->caption)), 0U);
    const auto months = run({1, 7}, 6);
    ASSERT_TRUE(months);
    // July's map of a page is smaller; its scale is January's and July's.
    const std::vector<float> july = CellsOf(ReadFile(folder_ / "r7.asc").value_or(""));
    const std::vector<float> january = CellsOf(ReadFile(folder_ / "r1.asc").value_or(""));
    ASSERT_EQ(july.size(), 700U * 400U);
    PictureBuilder builder(700, 400, kDefaultPictureSide, months->caption, -9999.0F);
    builder.Add(0, january.data(), january.size());
    builder.Add(1, july.data(), july.size());
    const Picture expected = builder.Finish();
    for (std::size_t m = 0; m < 2; ++m) {
        const std::vector<std::uint8_t>& got = months->maps[m].bytes;
        const std::vector<std::uint8_t>& want = expected.maps[m].bytes;
        ASSERT_EQ(got.size(), want.size());
        // Sums of the same cells in another grouping may differ in their last bit.
        std::size_t apart = 0;
        for (std::size_t i = 0; i < got.size(); ++i) apart += std::abs(got[i] - want[i]) > 1;
        EXPECT_EQ(apart, 0U) << "month " << m;
    }
}

}  // namespace
}  // namespace zorvale::testing
