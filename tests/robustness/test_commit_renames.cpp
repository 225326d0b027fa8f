// A set of months killed between two of its renames into place: the next run that names any
// of those outputs finds the set half renamed, and puts it in place whole (or, when a file of
// it is gone, back as it was) before anything else, with no hidden file left. The pass runs in
// a forked child that stops between two renames and is killed there.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "calc/grid/commit_hooks.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

const std::string kPrevious = "ncols 1 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n";
const std::vector<int> kMonths = {1, 7, 12};

std::string MonthFile(int month) {
    return "t_" + std::string(month < 10 ? "0" : "") + std::to_string(month) + ".asc";
}

class KilledAmongRenames : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        WriteGeneratedGrid(dem_, 60, 40, 5);
        settings_.InputPath = dem_.string();
        settings_.AnchorTemperature = 15.0;
        settings_.AnchorElevation = 1200.0F;
        fs::create_directory(clean_);
        fs::create_directory(folder_);
        for (const int month : kMonths) {
            settings_.months.push_back(
                {static_cast<float>(month), (clean_ / MonthFile(month)).string()});
        }
        const PassOutcome clean = GridPassMonths(settings_);
        ASSERT_EQ(clean.status, PassStatus::Written) << clean.message;
        for (std::size_t i = 0; i < kMonths.size(); ++i) {
            settings_.months[i].path = (folder_ / MonthFile(kMonths[i])).string();
            WriteFileOrThrow(settings_.months[i].path, kPrevious);
        }
        before_ = Entries(folder_);
    }

    // Runs the pass in a child that stops after `renames` renames, and kills it there.
    void KillAfterRenames(std::size_t renames) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            commit_hooks::betweenRenames = [&](std::size_t renamed) {
                if (renamed != renames) return;
                (void)!write(ready[1], "r", 1);
                while (true) pause();
            };
            GridPassMonths(settings_);
            _exit(0);
        }
        close(ready[1]);
        char reached = 0;
        const bool stopped = read(ready[0], &reached, 1) == 1;
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(stopped) << "the pass never came between those renames";
    }

    // How many months hold the new grid, and whether every other one holds the old.
    std::size_t NewMonths() {
        std::size_t fresh = 0;
        for (const int month : kMonths) {
            const std::string now = ReadFileOrThrow(folder_ / MonthFile(month));
            if (now == ReadFileOrThrow(clean_ / MonthFile(month))) {
                ++fresh;
            } else {
                EXPECT_EQ(now, kPrevious) << MonthFile(month);
            }
        }
        return fresh;
    }

    // A later run on the same outputs that fails before it writes anything: its DEM is gone.
    void RunAgainAndFail() {
        MonthsSettings again = settings_;
        again.InputPath = (tmp_ / "missing.asc").string();
        const PassOutcome outcome = GridPassMonths(again);
        EXPECT_EQ(outcome.status, PassStatus::InputError) << outcome.message;
    }

    ScratchFolder tmp_;
    const fs::path dem_ = tmp_ / "dem.asc";
    const fs::path clean_ = tmp_ / "clean";
    const fs::path folder_ = tmp_ / "out";
    MonthsSettings settings_;
    std::set<std::string> before_;
};

TEST_P(KilledAmongRenames, TheNextRunPutsTheWholeSetInPlaceAndLeavesNoHiddenFile) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    KillAfterRenames(renames);
    if (HasFatalFailure()) return;
    // The kill did split the set: some months new, the others old, hidden files beside them.
    EXPECT_EQ(NewMonths(), renames);
    EXPECT_NE(Entries(folder_), before_);

    RunAgainAndFail();
    EXPECT_EQ(NewMonths(), kMonths.size()) << "the set is mixed after the next run";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

// A temporary file of the set gone (removed by hand): the set cannot be finished, and is put
// back as it was from the hidden copies of the old months.
TEST_P(KilledAmongRenames, ASetThatCannotBeFinishedIsPutBackWhole) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    KillAfterRenames(renames);
    if (HasFatalFailure()) return;
    for (const std::string& name : Entries(folder_)) {
        if (name.starts_with(".t_12.asc.zorvale-") && name.ends_with(".tmp")) {
            fs::remove(folder_ / name);
        }
    }
    RunAgainAndFail();
    EXPECT_EQ(NewMonths(), 0U) << "the set is mixed after the next run";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

INSTANTIATE_TEST_SUITE_P(Renames, KilledAmongRenames, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param) + "Renames";
                         });

}  // namespace
}  // namespace zorvale::robustness
