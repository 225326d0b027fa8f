// A run killed with SIGKILL in the middle of a large grid: the grid an earlier run wrote stays
// byte for byte as it was, and the temporary file the killed run leaves behind neither disturbs
// the next run to the same output nor is taken for a grid.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "support.h"

namespace zorvale::robustness {
namespace {

// Some 60 MB of elevations: long enough to be caught in the middle.
constexpr std::uint32_t kCols = 3000;
constexpr std::uint32_t kRows = 3000;

const std::string kPrevious = "ncols 1 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n";

class KilledRun : public ::testing::Test {
  protected:
    // The grid and what a clean run makes of it, once for the test program.
    static void SetUpTestSuite() {
        shared_ = new ScratchFolder;
        WriteGeneratedGrid(Dem(), kCols, kRows, 11);
        const RunResult clean = RunProgram(CliArgs(Dem(), *shared_ / "clean.asc", {"--quiet"}));
        ASSERT_EQ(clean.exitCode, 0) << clean.Describe();
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    static fs::path Dem() { return *shared_ / "dem.asc"; }
    static std::string Clean() { return ReadFileOrThrow(*shared_ / "clean.asc"); }

    void SetUp() override {
        fs::create_directory(folder_);
        WriteFileOrThrow(out_, kPrevious);
        before_ = Entries(folder_);
    }

    // Waits until a new file appears in the output folder and grows, then sends `child` the
    // signal and reaps it; gives its wait status, and whether a file grew before it.
    std::pair<int, bool> SignalWhileWriting(pid_t child, int signal) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::uintmax_t seen = 0;
        bool grew = false;
        while (!grew && std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == child) break;  // it ended by itself
            for (const std::string& name : Entries(folder_)) {
                if (before_.count(name) != 0) continue;
                std::error_code ec;
                const std::uintmax_t size = fs::file_size(folder_ / name, ec);
                if (ec) continue;
                if (seen != 0 && size > seen) grew = true;
                if (seen == 0) seen = size;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, signal);
        return {WaitForChild(child), grew};
    }

    // Kills `child` with SIGKILL while it writes. Fails when the child ends first.
    void KillWhileWriting(pid_t child) {
        const auto [status, grew] = SignalWhileWriting(child, SIGKILL);
        ASSERT_TRUE(grew) << "no temporary file grew in the output folder";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended before it could be killed (wait status " << status << ")";
    }

    // After the kill: the earlier grid untouched, and what was left beside it.
    std::set<std::string> ExpectPreviousKept() {
        EXPECT_EQ(ReadFileOrThrow(out_), kPrevious);
        std::set<std::string> stale;
        for (const std::string& name : Entries(folder_)) {
            if (before_.count(name) == 0) stale.insert(name);
        }
        EXPECT_FALSE(stale.empty()) << "the killed run left no temporary file to step over";
        return stale;
    }

    // After the next run: the right grid, and no file left but those the killed run left.
    void ExpectCleanGridDespite(const std::set<std::string>& stale) {
        EXPECT_EQ(ReadFileOrThrow(out_), Clean());
        for (const std::string& name : Entries(folder_)) {
            EXPECT_TRUE(before_.count(name) != 0 || stale.count(name) != 0)
                << name << " was left by the run after the killed one";
        }
    }

    static ScratchFolder* shared_;
    ScratchFolder tmp_;
    const fs::path folder_ = tmp_ / "out";
    const fs::path out_ = folder_ / "t.asc";
    std::set<std::string> before_;
};

ScratchFolder* KilledRun::shared_ = nullptr;

class KilledCli : public KilledRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledCli, KeepsThePreviousGridAndTheNextRunWritesTheRightOne) {
    const pid_t child = StartProgram(CliArgs(Dem(), out_, {"--threads", GetParam()}));
    KillWhileWriting(child);
    if (HasFatalFailure()) return;
    const std::set<std::string> stale = ExpectPreviousKept();

    const RunResult next = RunProgram(CliArgs(Dem(), out_, {"--threads", GetParam(), "--quiet"}));
    EXPECT_EQ(next.exitCode, 0) << next.Describe();
    EXPECT_EQ(next.err, "");
    ExpectCleanGridDespite(stale);
}

// Ctrl-C in the middle of twelve months: exit status 130, and every month's earlier grid as it
// was, with no temporary file of any month left.
TEST_P(KilledCli, InterruptedTwelveMonthsLeaveEveryEarlierGridAndNoTemporaryFile) {
    for (const char* month : {"01", "06", "12"}) {
        WriteFileOrThrow(folder_ / ("t_" + std::string(month) + ".asc"), kPrevious);
    }
    before_ = Entries(folder_);
    std::vector<std::string> args =
        CliArgs(Dem(), folder_ / "t_{month}.asc", {"--threads", GetParam()});
    *(std::find(args.begin(), args.end(), "--month") + 1) = "all";
    const pid_t child = StartProgram(args);
    const auto [status, grew] = SignalWhileWriting(child, SIGINT);
    ASSERT_TRUE(grew) << "no temporary file grew in the output folder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "wait status " << status;
    EXPECT_EQ(Entries(folder_), before_);
    for (const char* month : {"01", "06", "12"}) {
        EXPECT_EQ(ReadFileOrThrow(folder_ / ("t_" + std::string(month) + ".asc")), kPrevious);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, KilledCli, ::testing::Values("1", "4"),
                         [](const auto& info) { return std::string("Threads") + info.param; });

// The desktop program runs the same pass in its own process.
TEST_F(KilledRun, GridPassKilledInAChildKeepsThePreviousGrid) {
    RunSettings settings;
    settings.InputPath = Dem().string();
    settings.OutputPath = out_.string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const PassOutcome outcome = GridPass(settings);
        _exit(outcome.status == PassStatus::Written ? 0 : 1);
    }
    KillWhileWriting(child);
    if (HasFatalFailure()) return;
    const std::set<std::string> stale = ExpectPreviousKept();

    const PassOutcome next = GridPass(settings);
    EXPECT_EQ(next.status, PassStatus::Written) << next.message;
    ExpectCleanGridDespite(stale);
}

}  // namespace
}  // namespace zorvale::robustness
