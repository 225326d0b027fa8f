// A run killed with SIGKILL in the middle of a large grid: the grid an earlier run wrote stays
// byte for byte as it was, and nothing of the killed run outlives the next run to the same
// output. On Linux the temporary file has no name until it is complete, so a kill leaves
// nothing at all; a named temporary file (where there are no unnamed ones) is removed by the
// next run. A run interrupted by Ctrl-C, a closed terminal or SIGTERM, once or twice, leaves
// the earlier grid and nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/grid/platform_files.h"
#include "support.h"
#include "tests/support/pass_requests.h"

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

    // How much `child` has written into files it holds open in the output folder, named or
    // not: the system shows an unnamed file as "folder/#123 (deleted)".
    std::uintmax_t WrittenInFolder(pid_t child) {
        const std::string folder = fs::weakly_canonical(folder_).string() + "/";
        std::uintmax_t written = 0;
        std::error_code ec;
        const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
        for (fs::directory_iterator fd(fds, ec); !ec && fd != fs::directory_iterator();
             fd.increment(ec)) {
            std::error_code link;
            if (fs::read_symlink(fd->path(), link).string().rfind(folder, 0) != 0) continue;
            struct stat file {};
            if (stat(fd->path().c_str(), &file) == 0) written += file.st_size;
        }
        return written;
    }

    // Waits until the child writes into the output folder and what it wrote grows. False when
    // the child ends first or nothing grows for two minutes.
    bool WaitUntilWriting(pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::uintmax_t seen = 0;
        bool grew = false;
        while (!grew && std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == child) break;  // it ended by itself
            const std::uintmax_t size = WrittenInFolder(child);
            if (seen != 0 && size > seen) grew = true;
            if (seen == 0) seen = size;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return grew;
    }

    // Kills `child` with SIGKILL once it writes, and reaps it. Fails when the child ends first.
    void KillWhileWriting(pid_t child) {
        const bool grew = WaitUntilWriting(child);
        kill(child, SIGKILL);
        const int status = WaitForChild(child);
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
        return stale;
    }

    // After the next run: the right grid, and nothing else beside it.
    void ExpectOnlyTheCleanGrid() {
        EXPECT_EQ(ReadFileOrThrow(out_), Clean());
        EXPECT_EQ(Entries(folder_), before_) << "a file of the killed run outlived the next run";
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
    // Its temporary file had no name: nothing at all is left.
    EXPECT_EQ(ExpectPreviousKept(), std::set<std::string>{});

    const RunResult next = RunProgram(CliArgs(Dem(), out_, {"--threads", GetParam(), "--quiet"}));
    EXPECT_EQ(next.exitCode, 0) << next.Describe();
    EXPECT_EQ(next.err, "");
    ExpectOnlyTheCleanGrid();
}

INSTANTIATE_TEST_SUITE_P(Threads, KilledCli, ::testing::Values("1", "4"),
                         [](const auto& info) { return std::string("Threads") + info.param; });

// What an interrupted run leaves: the earlier grid, and not one file more.
void ExpectOnlyThePreviousGrid(const fs::path& folder, const fs::path& out,
                               const std::set<std::string>& before) {
    EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
    EXPECT_EQ(Entries(folder), before);
}

// The exit status of a child that ended by itself, or a description of what ended it.
std::string ExitOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return "wait status " + std::to_string(waitStatus);
}

std::string Status(int code) {
    return "exit status " + std::to_string(code);
}

class InterruptedCli : public KilledRun,
                       public ::testing::WithParamInterface<std::tuple<int, const char*>> {
  protected:
    const fs::path said_ = tmp_ / "stderr.txt";

    pid_t StartWriting() {
        ChildSetup setup;
        setup.errorFile = said_;
        return StartProgram(CliArgs(Dem(), out_, {"--threads", std::get<1>(GetParam())}), setup);
    }

    // Twelve months into the output folder, over earlier grids of three of them, from
    // elevations with a .prj: twelve grids and twelve .prj files being written.
    pid_t StartWritingTwelveMonths() {
        for (const char* month : {"01", "06", "12"}) {
            WriteFileOrThrow(folder_ / ("t_" + std::string(month) + ".asc"), kPrevious);
        }
        before_ = Entries(folder_);
        const fs::path dem = tmp_ / "dem.asc";
        fs::create_hard_link(Dem(), dem);
        WriteFileOrThrow(tmp_ / "dem.prj", "PROJCS[\"a place\"]");
        std::vector<std::string> args =
            CliArgs(dem, folder_ / "t_{month}.asc", {"--threads", std::get<1>(GetParam())});
        *(std::find(args.begin(), args.end(), "--month") + 1) = "all";
        ChildSetup setup;
        setup.errorFile = said_;
        return StartProgram(args, setup);
    }
    void ExpectEveryEarlierGrid() {
        EXPECT_EQ(Entries(folder_), before_) << "a temporary file was left, or a grid written";
        for (const char* month : {"01", "06", "12"}) {
            EXPECT_EQ(ReadFileOrThrow(folder_ / ("t_" + std::string(month) + ".asc")), kPrevious);
        }
    }
};

TEST_P(InterruptedCli, StopsWithTheSignalsStatusAndLeavesThePreviousGrid) {
    const int signal = std::get<0>(GetParam());
    const pid_t child = StartWriting();
    const bool writing = WaitUntilWriting(child);
    kill(child, signal);
    const int status = WaitForChild(child);
    ASSERT_TRUE(writing) << "no temporary file grew in the output folder";
    EXPECT_EQ(ExitOf(status), Status(128 + signal));
    EXPECT_EQ(ReadFileOrThrow(said_), "zorvale-cli: interrupted; nothing was written\n");
    ExpectOnlyThePreviousGrid(folder_, out_, before_);
}

// While it lives, the children a test starts do not report threads left running at their end.
// In the ThreadSanitizer build such a report would come from a program that ends at once on
// purpose, and it would change the program's exit status.
class ThreadLeaksNotReported {
  public:
    ThreadLeaksNotReported() {
        if (const char* options = std::getenv("TSAN_OPTIONS")) before_ = options;
        const std::string options = before_ ? *before_ + ":" : std::string();
        setenv("TSAN_OPTIONS", (options + "report_thread_leaks=0").c_str(), 1);
    }
    ~ThreadLeaksNotReported() {
        if (before_) {
            setenv("TSAN_OPTIONS", before_->c_str(), 1);
        } else {
            unsetenv("TSAN_OPTIONS");
        }
    }
    ThreadLeaksNotReported(const ThreadLeaksNotReported&) = delete;
    ThreadLeaksNotReported& operator=(const ThreadLeaksNotReported&) = delete;

  private:
    std::optional<std::string> before_;
};

// What a program said on standard error, less the note AddressSanitizer adds when a program
// ends at once from a signal handler on a thread whose stack it cannot see: that note comes
// from the test build's runtime, not from the program.
std::string WithoutSanitizerNotes(const std::string& said) {
    constexpr std::string_view kNote =
        "WARNING: ASan is ignoring requested __asan_handle_no_return";
    std::string kept;
    std::size_t skip = 0;  // lines of a note still to drop
    std::size_t start = 0;
    while (start < said.size()) {
        std::size_t end = said.find('\n', start);
        end = end == std::string::npos ? said.size() : end + 1;
        const std::string_view line(said.data() + start, end - start);
        if (line.rfind("==", 0) == 0 && line.find(kNote) != std::string_view::npos) {
            skip = 3;  // the warning, "False positive error reports may follow", the link
        }
        if (skip != 0) {
            --skip;
        } else {
            kept.append(line);
        }
        start = end;
    }
    return kept;
}

// A second interrupt before the run could notice the first: the run is stopped while it writes,
// so that both are waiting for it when it goes on.
TEST_P(InterruptedCli, ASecondInterruptStopsAtOnceAndLeavesThePreviousGrid) {
    const int second = std::get<0>(GetParam());
    const int first = second == SIGINT ? SIGTERM : SIGINT;
    const ThreadLeaksNotReported endsWithThreadsRunning;
    const pid_t child = StartWriting();
    const bool writing = WaitUntilWriting(child);
    kill(child, SIGSTOP);
    int stopped = 0;
    waitpid(child, &stopped, WUNTRACED);
    kill(child, first);
    kill(child, second);
    kill(child, SIGCONT);
    const int status = WaitForChild(child);
    ASSERT_TRUE(writing) << "no temporary file grew in the output folder";
    ASSERT_TRUE(WIFSTOPPED(stopped)) << ExitOf(stopped);
    // The two come in an order of the system's choosing; the one that comes second decides.
    EXPECT_TRUE(ExitOf(status) == Status(128 + first) || ExitOf(status) == Status(128 + second))
        << ExitOf(status);
    EXPECT_EQ(WithoutSanitizerNotes(ReadFileOrThrow(said_)),
              "zorvale-cli: interrupted again; stopped at once, nothing was written\n");
    ExpectOnlyThePreviousGrid(folder_, out_, before_);
}

TEST_P(InterruptedCli, TwelveMonthsStopWithTheSignalsStatusAndLeaveEveryEarlierGrid) {
    const int signal = std::get<0>(GetParam());
    const pid_t child = StartWritingTwelveMonths();
    const bool writing = WaitUntilWriting(child);
    kill(child, signal);
    const int status = WaitForChild(child);
    ASSERT_TRUE(writing) << "no temporary file grew in the output folder";
    EXPECT_EQ(ExitOf(status), Status(128 + signal));
    EXPECT_EQ(ReadFileOrThrow(said_), "zorvale-cli: interrupted; nothing was written\n");
    ExpectEveryEarlierGrid();
}

// A second interrupt removes the temporary file of every month, not only the first's.
TEST_P(InterruptedCli, ASecondInterruptStopsTwelveMonthsAtOnceAndLeavesNoTemporaryFile) {
    const int second = std::get<0>(GetParam());
    const int first = second == SIGINT ? SIGTERM : SIGINT;
    const ThreadLeaksNotReported endsWithThreadsRunning;
    const pid_t child = StartWritingTwelveMonths();
    const bool writing = WaitUntilWriting(child);
    kill(child, SIGSTOP);
    int stopped = 0;
    waitpid(child, &stopped, WUNTRACED);
    kill(child, first);
    kill(child, second);
    kill(child, SIGCONT);
    const int status = WaitForChild(child);
    ASSERT_TRUE(writing) << "no temporary file grew in the output folder";
    EXPECT_TRUE(ExitOf(status) == Status(128 + first) || ExitOf(status) == Status(128 + second))
        << ExitOf(status);
    EXPECT_EQ(WithoutSanitizerNotes(ReadFileOrThrow(said_)),
              "zorvale-cli: interrupted again; stopped at once, nothing was written\n");
    ExpectEveryEarlierGrid();
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCli,
                         ::testing::Combine(::testing::Values(SIGINT, SIGHUP, SIGTERM),
                                            ::testing::Values("1", "4")),
                         [](const auto& info) {
                             const int signal = std::get<0>(info.param);
                             const std::string name = signal == SIGINT   ? "SIGINT"
                                                      : signal == SIGHUP ? "SIGHUP"
                                                                         : "SIGTERM";
                             return name + "Threads" + std::get<1>(info.param);
                         });

// The desktop program runs the same pass in its own process; where the system has no unnamed
// files, the killed pass leaves its named temporary file, and the next pass removes it.
class KilledGridPass : public KilledRun, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledGridPass, KeepsThePreviousGridAndLeavesNothingAfterTheNextPass) {
    const bool unnamed = GetParam();
    RunSettings settings;
    settings.InputPath = Dem().string();
    settings.OutputPath = out_.string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::AllowUnnamedFiles(unnamed);
        const PassOutcome outcome = GridPass(settings);
        _exit(outcome.status == PassStatus::Written ? 0 : 1);
    }
    KillWhileWriting(child);
    if (HasFatalFailure()) return;
    const std::set<std::string> stale = ExpectPreviousKept();
    if (unnamed) {
        EXPECT_EQ(stale, std::set<std::string>{});
    } else {
        ASSERT_EQ(stale.size(), 1U);
        EXPECT_TRUE(stale.begin()->starts_with(".t.asc.zorvale-" + std::to_string(child) + "-"))
            << *stale.begin();
    }

    const PassOutcome next = GridPass(settings);
    EXPECT_EQ(next.status, PassStatus::Written) << next.message;
    ExpectOnlyTheCleanGrid();
}

INSTANTIATE_TEST_SUITE_P(Temporaries, KilledGridPass, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
}  // namespace zorvale::robustness
