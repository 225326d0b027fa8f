// A set of months killed between two of its renames into place: the next run that names any
// of those outputs finds the set half renamed, and puts it in place whole (or, when a file of
// it is gone, back as it was) before anything else, says so, and leaves no hidden file. A run
// is told from others by its locks, not its process id: a record whose run is gone is mended
// though its id lives on, and never replaces a newer file; two runs on one set rename one after
// the other; a run on another output in the folder removes what a killed run left but what a
// record still needs. The pass runs in a forked child that stops at a moment of its commit and
// is killed there (or let go).

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calc/grid/commit_hooks.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

const std::string kPrevious = "ncols 1 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n";
const std::vector<int> kMonths = {1, 7, 12};
const std::string kLongStart(240, 'x');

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

    // Starts the pass of `settings` in a child that stops after `renames` renames (0: before its
    // record of the renames is written, every file complete and synced) and gives its id once it
    // is there. `onStop` runs in the child then.
    pid_t StopAt(std::size_t renames, const MonthsSettings& settings,
                 const std::function<void()>& onStop = {}) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            const auto stop = [&] {
                (void)!write(ready[1], "r", 1);
                if (onStop) onStop();
                while (true) pause();
            };
            commit_hooks::beforeRecord = [&] {
                if (renames == 0) stop();
            };
            commit_hooks::betweenRenames = [&](std::size_t renamed) {
                if (renamed == renames) stop();
            };
            GridPassMonths(settings);
            _exit(0);
        }
        close(ready[1]);
        char reached = 0;
        const bool stopped = read(ready[0], &reached, 1) == 1;
        close(ready[0]);
        EXPECT_TRUE(stopped) << "the pass never came to that moment";
        return child;
    }

    // Runs the pass in a child that stops after `renames` renames, and kills it there.
    void KillAfterRenames(std::size_t renames) {
        child_ = StopAt(renames, settings_);
        kill(child_, SIGKILL);
        int status = 0;
        waitpid(child_, &status, 0);
    }

    // The targets' names as a record of the renames gives them.
    static std::string Shown(const std::vector<fs::path>& paths) {
        std::string names;
        for (const fs::path& path : paths) {
            if (!names.empty()) names += ", ";
            names += fs::weakly_canonical(path).string();
        }
        return names;
    }
    std::vector<fs::path> Months(std::size_t from, std::size_t to) const {
        std::vector<fs::path> months;
        for (std::size_t i = from; i < to; ++i) months.push_back(settings_.months[i].path);
        return months;
    }

    // The months under names long enough to be cut in their temporary files' names, all
    // sharing their first 240 bytes.
    void UseLongNames() {
        for (std::size_t i = 0; i < kMonths.size(); ++i) {
            const fs::path now = folder_ / (kLongStart + MonthFile(kMonths[i]));
            fs::rename(settings_.months[i].path, now);
            settings_.months[i].path = now.string();
        }
        before_ = Entries(folder_);
    }

    // How many months hold the new grid, and whether every other one holds the old.
    std::size_t NewMonths() {
        std::size_t fresh = 0;
        for (std::size_t i = 0; i < kMonths.size(); ++i) {
            const std::string now = ReadFileOrThrow(settings_.months[i].path);
            if (now == ReadFileOrThrow(clean_ / MonthFile(kMonths[i]))) {
                ++fresh;
            } else {
                EXPECT_EQ(now, kPrevious) << settings_.months[i].path;
            }
        }
        return fresh;
    }

    // One month into another output in the folder, `name`, as another run writes it.
    void RunAnotherOutput(const std::string& name) {
        RunSettings other;
        other.InputPath = dem_.string();
        other.OutputPath = (folder_ / name).string();
        other.AnchorTemperature = 15.0;
        other.AnchorElevation = 1200.0F;
        other.Month = 7.0F;
        const PassOutcome outcome = GridPass(other);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        before_.insert(name);
    }

    // A later run on the same outputs that fails before it writes anything: its DEM is gone.
    // Gives what it said it mended.
    std::vector<std::string> RunAgainAndFail() {
        MonthsSettings again = settings_;
        again.InputPath = (tmp_ / "missing.asc").string();
        const PassOutcome outcome = GridPassMonths(again);
        EXPECT_EQ(outcome.status, PassStatus::InputError) << outcome.message;
        return outcome.recovered;
    }

    // The months of another station's temperature, as a later run writes them, in `later_`.
    MonthsSettings Later() {
        MonthsSettings later = settings_;
        later.AnchorTemperature = 3.0;
        fs::create_directory(later_);
        MonthsSettings there = later;
        for (MonthOutput& month : there.months) {
            month.path = (later_ / fs::path(month.path).filename()).string();
        }
        const PassOutcome outcome = GridPassMonths(there);
        EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        return later;
    }
    // Whether every month holds the later run's grid.
    bool AllLater() {
        for (const MonthOutput& month : settings_.months) {
            if (ReadFileOrThrow(month.path) !=
                ReadFileOrThrow(later_ / fs::path(month.path).filename())) {
                return false;
            }
        }
        return true;
    }

    ScratchFolder tmp_;
    const fs::path dem_ = tmp_ / "dem.asc";
    const fs::path clean_ = tmp_ / "clean";
    const fs::path folder_ = tmp_ / "out";
    const fs::path later_ = tmp_ / "later";
    MonthsSettings settings_;
    std::set<std::string> before_;
    pid_t child_ = 0;
};

TEST_P(KilledAmongRenames, TheNextRunPutsTheWholeSetInPlaceAndLeavesNoHiddenFile) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    KillAfterRenames(renames);
    if (HasFatalFailure()) return;
    // The kill did split the set: some months new, the others old, hidden files beside them.
    EXPECT_EQ(NewMonths(), renames);
    EXPECT_NE(Entries(folder_), before_);

    EXPECT_EQ(
        RunAgainAndFail(),
        std::vector<std::string>{"finished the interrupted run of PID " + std::to_string(child_) +
                                 ": wrote months " + Shown(Months(renames, kMonths.size()))});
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
    EXPECT_EQ(RunAgainAndFail(), std::vector<std::string>{"undid the interrupted run of PID " +
                                                          std::to_string(child_) +
                                                          ", as a file of it was gone: put back " +
                                                          Shown(Months(0, renames))});
    EXPECT_EQ(NewMonths(), 0U) << "the set is mixed after the next run";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

// The process id of the killed run lives on (ids come round; in a container a run is often
// process 1): here the run's process stays, having let go of everything it held. The next run
// mends the set all the same, and nothing of it is left to replace a newer set later.
TEST_P(KilledAmongRenames, ARunWhoseProcessIdLivesOnIsMendedAndNeverReplayedLater) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    const pid_t child = StopAt(renames, settings_, [] {
        for (int fd = 3; fd < 1024; ++fd) close(fd);
    });
    const MonthsSettings later = Later();
    const PassOutcome outcome = GridPassMonths(later);
    EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    EXPECT_EQ(outcome.recovered.size(), 1U);
    EXPECT_TRUE(AllLater());
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // The process gone at last, one month run into the set leaves the others as they are.
    MonthsSettings one = later;
    one.months.resize(1);
    EXPECT_EQ(GridPassMonths(one).status, PassStatus::Written);
    EXPECT_TRUE(AllLater()) << "a month went back to the killed run's grid";
    EXPECT_EQ(Entries(folder_), before_);
}

// In a container a run is often process 1, whose id is always alive there and outside: killed
// among its renames, it is mended all the same. (The child makes a namespace of process ids,
// where the system lets it, and runs the pass as its first process.)
TEST_P(KilledAmongRenames, ARunThatWasProcess1InAContainerIsMendedToo) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    int ready[2];
    int first[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(first), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(first[0]);
        if (unshare(CLONE_NEWPID) != 0) _exit(77);
        const pid_t run = fork();
        if (run == 0) {
            commit_hooks::betweenRenames = [&](std::size_t renamed) {
                if (renamed != renames) return;
                (void)!write(ready[1], "r", 1);
                while (true) pause();
            };
            GridPassMonths(settings_);
            _exit(0);
        }
        (void)!write(first[1], &run, sizeof run);
        int status = 0;
        waitpid(run, &status, 0);
        _exit(0);
    }
    close(ready[1]);
    close(first[1]);
    pid_t run = 0;
    const bool started = read(first[0], &run, sizeof run) == sizeof run;
    char reached = 0;
    const bool stopped = started && read(ready[0], &reached, 1) == 1;
    close(ready[0]);
    close(first[0]);
    if (stopped) kill(run, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!started && WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no namespace of process ids can be made here";
    }
    ASSERT_TRUE(stopped) << "the pass never came between those renames";
    EXPECT_EQ(RunAgainAndFail(),
              std::vector<std::string>{"finished the interrupted run of PID 1: wrote months " +
                                       Shown(Months(renames, kMonths.size()))});
    EXPECT_EQ(NewMonths(), kMonths.size()) << "the set is mixed after the next run";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

// A record that outlived the mending of its set (one that could not be removed) names files
// that later runs have replaced since: read again, it replaces none of them.
TEST_P(KilledAmongRenames, ARecordReadAgainNeverReplacesANewerFile) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    KillAfterRenames(renames);
    if (HasFatalFailure()) return;
    const fs::path saved = tmp_ / "saved";
    fs::create_directory(saved);
    std::set<std::string> left;
    for (const std::string& name : Entries(folder_)) {
        if (before_.count(name) != 0) continue;
        left.insert(name);
        fs::create_hard_link(folder_ / name, saved / name);
    }
    RunAgainAndFail();
    const MonthsSettings later = Later();
    EXPECT_EQ(GridPassMonths(later).status, PassStatus::Written);
    for (const std::string& name : left) fs::create_hard_link(saved / name, folder_ / name);

    MonthsSettings one = later;
    one.months.resize(1);
    const PassOutcome outcome = GridPassMonths(one);
    EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    EXPECT_TRUE(AllLater()) << "a month went back to the killed run's grid";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
    ASSERT_EQ(outcome.recovered.size(), 1U);
    EXPECT_EQ(outcome.recovered[0], "left the interrupted run of PID " + std::to_string(child_) +
                                        " undone; kept the newer " +
                                        Shown(Months(0, kMonths.size())));
}

// Whether `child` waits for a lock (the system lists it so in /proc/locks) or has ended: what a
// second run does, on a build without locks, while the first is stopped.
bool WaitsForALockOrEnded(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if (info.si_pid == child) return true;
        std::string pid = " ";
        pid += std::to_string(child);
        pid += ' ';
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A run stopped between its renames holds the set: a second run on the same months waits for
// it, and puts its own set in place after it, whole.
TEST_P(KilledAmongRenames, ASecondRunWaitsForTheFirstsRenamesAndPutsItsSetInPlaceWhole) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    const MonthsSettings later = Later();
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        close(ready[0]);
        close(go[1]);
        commit_hooks::betweenRenames = [&](std::size_t renamed) {
            if (renamed != renames) return;
            char byte = 0;
            (void)!write(ready[1], "r", 1);
            (void)!read(go[0], &byte, 1);
        };
        _exit(GridPassMonths(settings_).status == PassStatus::Written ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    char reached = 0;
    const bool stopped = read(ready[0], &reached, 1) == 1;
    close(ready[0]);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        close(go[1]);
        _exit(GridPassMonths(later).status == PassStatus::Written ? 0 : 1);
    }
    const bool waited = WaitsForALockOrEnded(second);
    close(go[1]);
    int firstStatus = 0;
    int secondStatus = 0;
    waitpid(first, &firstStatus, 0);
    waitpid(second, &secondStatus, 0);
    ASSERT_TRUE(stopped) << "the first run never came between those renames";
    EXPECT_TRUE(waited);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
    EXPECT_TRUE(AllLater()) << "the set is part one run's, part the other's";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file was left";
}

INSTANTIATE_TEST_SUITE_P(Renames, KilledAmongRenames, ::testing::Values(1, 2),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param) + "Renames";
                         });

// Names long enough to be cut share the start of their temporary files' names: a run on another
// output whose name starts the same leaves the killed set's files alone, for the set's next run.
TEST_P(KilledAmongRenames, ARunOnAnotherLongNameLeavesTheKilledSetToBeMended) {
    UseLongNames();
    KillAfterRenames(static_cast<std::size_t>(GetParam()));
    if (HasFatalFailure()) return;
    RunAnotherOutput(kLongStart + "_other.asc");
    RunAgainAndFail();
    EXPECT_EQ(NewMonths(), kMonths.size()) << "the set is mixed after the next run";
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

// zorvale-cli says what it mended before anything else, even with --quiet and when the run
// itself fails.
TEST_P(KilledAmongRenames, TheCliSaysWhatItMendedFirst) {
    const std::size_t renames = static_cast<std::size_t>(GetParam());
    KillAfterRenames(renames);
    if (HasFatalFailure()) return;
    std::vector<std::string> args =
        CliArgs(tmp_ / "missing.asc", folder_ / "t_{month}.asc", {"--quiet"});
    *(std::find(args.begin(), args.end(), "--month") + 1) = "1,7,12";
    const RunResult run = RunProgram(args);
    EXPECT_EQ(run.exitCode, 1) << run.Describe();
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "zorvale-cli: finished the interrupted run of PID " + std::to_string(child_) +
                  ": wrote months " + Shown(Months(renames, kMonths.size())) + "\n");
    EXPECT_EQ(NewMonths(), kMonths.size());
    EXPECT_EQ(Entries(folder_), before_);
}

// Killed while its files are synced, before any record of the renames: the run leaves hidden
// temporary files only, which a run of any output in that folder removes, once nobody holds them.
class KilledWhileSyncing : public KilledAmongRenames {};

TEST_F(KilledWhileSyncing, ARunOfAnotherOutputInTheFolderRemovesWhatWasLeft) {
    const pid_t held = StopAt(0, settings_);
    const std::set<std::string> live = Entries(folder_);
    RunAnotherOutput("other.asc");
    EXPECT_EQ(Entries(folder_).size(), live.size() + 1) << "a live run's file was removed";
    kill(held, SIGKILL);
    int status = 0;
    waitpid(held, &status, 0);
    ASSERT_GT(live.size(), before_.size() - 1) << "the run left no temporary file to remove";
    for (const std::string& name : live) {
        if (before_.count(name) == 0) {
            EXPECT_TRUE(name.ends_with(".tmp")) << name;
        }
    }

    RunAnotherOutput("another.asc");
    EXPECT_EQ(NewMonths(), 0U);
    EXPECT_EQ(Entries(folder_), before_) << "a hidden file outlived the next run";
}

// A record that cannot be removed once its set is mended (its folder no longer takes changes)
// stops the run with a line naming it, rather than stay to be read again by every later run.
TEST_F(KilledWhileSyncing, ARecordThatCannotBeRemovedStopsTheRun) {
    // January in a folder of its own, which will take no more changes once it is renamed.
    const fs::path other = tmp_ / "other";
    fs::create_directory(other);
    fs::rename(settings_.months[0].path, other / MonthFile(kMonths[0]));
    settings_.months[0].path = (other / MonthFile(kMonths[0])).string();
    before_ = Entries(folder_);
    KillAfterRenames(1);
    if (HasFatalFailure()) return;
    fs::permissions(other, fs::perms::owner_all, fs::perm_options::remove);
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::add);
    // Root may change any folder: the run then goes as an unprivileged user, who owns the rest.
    if (geteuid() == 0) {
        fs::permissions(tmp_.path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(other, fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        OpenToUnprivileged(folder_);
        for (const std::string& name : Entries(folder_)) OpenToUnprivileged(folder_ / name);
    }
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(said[0]);
        if (geteuid() == 0 && (setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)) {
            _exit(77);
        }
        MonthsSettings again = settings_;
        again.InputPath = (tmp_ / "missing.asc").string();
        const PassOutcome outcome = GridPassMonths(again);
        const std::string line = outcome.message + "\n";
        (void)!write(said[1], line.data(), line.size());
        _exit(outcome.status == PassStatus::OutputError ? 0 : 1);
    }
    close(said[1]);
    std::string line;
    char byte = 0;
    while (read(said[0], &byte, 1) == 1) line += byte;
    close(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    fs::permissions(other, fs::perms::owner_write, fs::perm_options::add);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become a user";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    const std::string record = ".zorvale-commit.zorvale-" + std::to_string(child_) + "-";
    EXPECT_TRUE(line.starts_with(fs::weakly_canonical(other).string() + "/" + record)) << line;
    EXPECT_NE(line.find(": cannot remove the record of the interrupted run of PID " +
                        std::to_string(child_) + ": "),
              std::string::npos)
        << line;
    EXPECT_EQ(NewMonths(), kMonths.size());

    // Once it can be, the next run removes it and what is left beside it, and changes nothing.
    EXPECT_EQ(RunAgainAndFail(), std::vector<std::string>{});
    EXPECT_EQ(NewMonths(), kMonths.size());
    EXPECT_EQ(Entries(folder_), before_);
    EXPECT_EQ(Entries(other), std::set<std::string>{MonthFile(kMonths[0])});
}

}  // namespace
}  // namespace zorvale::robustness
