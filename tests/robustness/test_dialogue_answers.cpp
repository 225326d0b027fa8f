// The desktop program's calculation run under bad answers: every text box given each awkward
// answer. A refused answer is followed by a notice and the same box again; an accepted one goes
// to the pass. What reaches the pass is read off the grid it writes, compared with the grid of
// a pass given the expected values directly.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "run/run_calculation.h"
#include "scripted_dialogue.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

using zorvale::testing::ScriptedDialogue;
using zorvale::testing::Shown;

enum Box { kTemperature, kElevation, kMonth };
constexpr const char* kBoxNames[] = {"AnchorTemperature", "AnchorElevation", "Month"};

// The answers the other boxes get, and the one a refused box gets on being asked again.
constexpr const char* kGoodAnswers[] = {"15", "1200", "7"};

struct Answer {
    const char* name;
    std::string text;
    // What each box makes of it; none when the box refuses it.
    std::optional<double> temperature;
    std::optional<float> elevation;
    std::optional<float> month;
};

const Answer kAnswers[] = {
    {"Empty", "", {}, {}, {}},
    {"Spaces", "   ", {}, {}, {}},
    {"Letters", "abc", {}, {}, {}},
    // A temperature the box reads but no grid can hold is refused at once.
    {"BeyondSingleRange", "1e39", {}, {}, {}},
    // A month by its name, as the command line takes it.
    {"MonthName", "jul", {}, {}, 7.0F},
    {"NegativeZero", "-0", -0.0, -0.0F, {}},
    {"Fraction", "7.5", 7.5, 7.5F, {}},
    {"Thirteen", "13", 13.0, 13.0F, {}},
    {"HundredThousandNines", std::string(100000, '9'), {}, {}, {}},
    {"SevenWithHundredThousandZeros", "7." + std::string(100000, '0'), 7.0, 7.0F, 7.0F},
};

// Elevations in both lapse bands and outside them, and a no-data cell, so that the anchor
// station and the month each change the grid.
const std::string kDem =
    "ncols 4\nnrows 2\nxllcorner -3.5\nyllcorner 40\ncellsize 1\nNODATA_value -9999\n"
    "1200 100 3000 -9999\n2500 1900 700 4400\n";

std::string PassBytes(const RunSettings& settings) {
    const PassOutcome outcome = GridPass(settings);
    EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    std::string bytes = ReadFileOrThrow(settings.OutputPath);
    fs::remove(settings.OutputPath);
    return bytes;
}

class DialogueAnswer : public ::testing::TestWithParam<std::tuple<Box, Answer>> {
  protected:
    void SetUp() override { WriteFileOrThrow(dem_, kDem); }

    RunSettings Settings(double temperature, float elevation, float month) const {
        RunSettings settings;
        settings.InputPath = dem_.string();
        settings.OutputPath = (tmp_ / "expected.asc").string();
        settings.AnchorTemperature = temperature;
        settings.AnchorElevation = elevation;
        settings.Month = month;
        return settings;
    }

    ScratchFolder tmp_;
    const fs::path dem_ = tmp_ / "dem.asc";
    const fs::path out_ = tmp_ / "t.asc";
};

TEST_P(DialogueAnswer, OnlyAnAcceptedAnswerReachesThePass) {
    const auto& [box, answer] = GetParam();
    const bool accepted = box == kTemperature ? answer.temperature.has_value()
                          : box == kElevation ? answer.elevation.has_value()
                                              : answer.month.has_value();

    std::vector<std::optional<std::string>> script = {dem_.string()};
    for (int b = kTemperature; b <= kMonth; ++b) {
        if (b != box) {
            script.emplace_back(kGoodAnswers[b]);
            continue;
        }
        script.emplace_back(answer.text);
        if (!accepted) script.emplace_back(kGoodAnswers[b]);
    }
    script.emplace_back(out_.string());

    ScriptedDialogue dialogue(script);
    FileChooser open;
    FileChooser save;
    RunCalculation(dialogue, open, save);
    EXPECT_EQ(dialogue.unusedAnswers(), 0U);

    // The boxes in the order shown: three, each asked twice when its first answer was refused,
    // with one notice in between.
    std::vector<std::string> titles;
    std::vector<int> asked;
    for (std::size_t i = 0; i < dialogue.shown.size(); ++i) {
        const Shown& shown = dialogue.shown[i];
        if (shown.kind == Shown::Warning) ADD_FAILURE() << "warning shown: " << shown;
        if (shown.kind != Shown::Text) continue;
        if (titles.empty() || titles.back() != shown.title) {
            titles.push_back(shown.title);
            asked.push_back(0);
        } else {
            ASSERT_GE(i, 2U);
            EXPECT_EQ(dialogue.shown[i - 1].kind, Shown::Message)
                << "a refused answer was not followed by a notice";
            EXPECT_EQ(dialogue.shown[i - 2].kind, Shown::Text);
        }
        ++asked.back();
    }
    std::vector<int> expectedAsks = {1, 1, 1};
    if (!accepted) expectedAsks[box] = 2;
    EXPECT_EQ(asked, expectedAsks);

    double temperature = 15.0;
    float elevation = 1200.0F;
    float month = 7.0F;
    if (accepted && box == kTemperature) temperature = *answer.temperature;
    if (accepted && box == kElevation) elevation = *answer.elevation;
    if (accepted && box == kMonth) month = *answer.month;
    ASSERT_TRUE(fs::exists(out_)) << "the run wrote no grid";
    EXPECT_EQ(ReadFileOrThrow(out_), PassBytes(Settings(temperature, elevation, month)));
}

INSTANTIATE_TEST_SUITE_P(EveryBoxEveryAnswer, DialogueAnswer,
                         ::testing::Combine(::testing::Values(kTemperature, kElevation, kMonth),
                                            ::testing::ValuesIn(kAnswers)),
                         [](const auto& info) {
                             return std::string(kBoxNames[std::get<0>(info.param)]) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The grids compared above tell the values apart: each of the three answers changes the grid.
TEST(DialogueAnswerFixture, EachAnswerChangesTheGrid) {
    ScratchFolder tmp;
    WriteFileOrThrow(tmp / "dem.asc", kDem);
    const auto bytes = [&](double temperature, float elevation, float month) {
        RunSettings settings;
        settings.InputPath = (tmp / "dem.asc").string();
        settings.OutputPath = (tmp / "t.asc").string();
        settings.AnchorTemperature = temperature;
        settings.AnchorElevation = elevation;
        settings.Month = month;
        return PassBytes(settings);
    };
    const std::string base = bytes(15.0, 1200.0F, 7.0F);
    EXPECT_NE(base, bytes(7.5, 1200.0F, 7.0F));
    EXPECT_NE(base, bytes(15.0, 7.5F, 7.0F));
    EXPECT_NE(base, bytes(15.0, 1200.0F, 1.0F));
}

}  // namespace
}  // namespace zorvale::robustness
