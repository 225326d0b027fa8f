// How a run ends at its edges: one signal ends a run blocked in a call that looks at no flag
// (a FIFO nobody reads, a pipe that stays silent) with the signal's status and nothing left;
// a grid complete on standard output is a success whatever signal comes after; texts that
// cannot be written are said; and two refusals name the file at fault.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

// The wait status of `child` once it ends, or nothing when it still runs after `limit` (then it
// is killed).
std::optional<int> EndsWithin(pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    WaitForChild(child);
    return std::nullopt;
}

// Whether a thread of `child` is blocked in the system call `number` (SYS_openat, SYS_read),
// as /proc shows it: the moment a test of a blocked call needs, whatever the machine's load.
bool BlockedIn(pid_t child, long number) {
    std::error_code ec;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(child) + "/task", ec)) {
        std::ifstream syscall(task.path() / "syscall");
        long reached = -1;
        if (syscall >> reached && reached == number) return true;
    }
    return false;
}

// Waits until BlockedIn, or the child has ended; a generous limit for a machine that is busy.
bool WaitUntilBlockedIn(pid_t child, long number) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (BlockedIn(child, number)) return true;
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child) {
            return false;  // left for EndsWithin to reap
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct BlockedCase {
    const char* name;
    bool fifoOut;  // else the elevations come from a FIFO whose writer says nothing
    int signal;
};

const BlockedCase kBlocked[] = {
    {"OpeningAFifoNobodyReadsSIGTERM", true, SIGTERM},
    {"OpeningAFifoNobodyReadsSIGINT", true, SIGINT},
    {"ReadingASilentPipeSIGTERM", false, SIGTERM},
    {"ReadingASilentPipeSIGHUP", false, SIGHUP},
};

class BlockedRun : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedRun, OneSignalEndsItWithTheSignalsStatusAndLeavesNothing) {
    const BlockedCase& c = GetParam();
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime holds a signal back from a thread blocked in a call until the
    // call returns, which a FIFO nobody opens or a silent writer never lets it: the plain and
    // AddressSanitizer builds show these cases.
    GTEST_SKIP() << "a ThreadSanitizer build holds the signal back";
#endif
    ScratchFolder tmp;
    const fs::path fifo = tmp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteGeneratedGrid(tmp / "dem.asc", 20, 10, 1);
    // A writer that never writes keeps the reader's read waiting, not at the end of the file.
    const int silentWriter = c.fifoOut ? -1 : open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    const std::set<std::string> before = Entries(tmp.path());
    const std::vector<std::string> args =
        c.fifoOut ? CliArgs(tmp / "dem.asc", fifo) : CliArgs(fifo, tmp / "t.asc");
    ChildSetup setup;
    setup.errorFile = tmp / "stderr.txt";
    const pid_t child = StartProgram(args, setup);
    ASSERT_TRUE(WaitUntilTaking(child, c.signal, std::chrono::seconds(120)));
    // In the blocking call, which the run cannot leave by itself: the open of the FIFO, or the
    // read of the silent pipe.
    ASSERT_TRUE(WaitUntilBlockedIn(child, c.fifoOut ? SYS_openat : SYS_read));
    kill(child, c.signal);
    // A run the signal does not end would wait forever: the limit only has to be far beyond
    // the run's own 0.4 s, on a machine as busy as may be.
    const std::optional<int> status = EndsWithin(child, std::chrono::seconds(60));
    if (silentWriter >= 0) close(silentWriter);
    ASSERT_TRUE(status) << "one signal did not end the run";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal)
        << "wait status " << *status;
    std::set<std::string> after = Entries(tmp.path());
    after.erase("stderr.txt");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedRun, ::testing::ValuesIn(kBlocked),
                         [](const auto& info) { return std::string(info.param.name); });

// A grid whose every byte went to standard output has been written: a cancel that comes after
// the last byte (here at the last report of progress) changes nothing.
TEST(StandardOutput, ACancelAfterTheLastByteLeavesTheRunASuccess) {
    ScratchFolder tmp;
    WriteGeneratedGrid(tmp / "dem.asc", 200, 100, 2);
    RunSettings settings;
    settings.InputPath = (tmp / "dem.asc").string();
    settings.OutputPath = (tmp / "clean.asc").string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;
    ASSERT_EQ(GridPass(settings).status, PassStatus::Written);
    settings.OutputPath = "-";
    const fs::path out = tmp / "stdout.asc";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, 1) != 1) _exit(3);
        std::atomic<bool> cancel{false};
        PassOptions options;
        options.cancel = &cancel;
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            if (done == total) cancel.store(true);
        };
        const PassOutcome outcome = GridPass(settings, options);
        _exit(outcome.status == PassStatus::Written ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(ReadFileOrThrow(out) == ReadFileOrThrow(tmp / "clean.asc"));
}

// The usage and the version into a full disk: a message and exit status 1, not a silent 0.
TEST(TextsShown, IntoAFullDeviceAreSaidToFail) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const RunResult run =
            RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" > /dev/full", ZORVALE_CLI, option});
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_EQ(run.err, std::string("zorvale-cli: standard output: cannot write the ") +
                               (option == std::string("--help") ? "usage" : "version") + "\n");
    }
}

// Refusals that name the file at fault, and how.
TEST(Refusals, NameTheFileAtFault) {
    ScratchFolder tmp;
    WriteGeneratedGrid(tmp / "dem.asc", 20, 10, 1);
    std::string table = "month,lower,upper,rate\n";
    for (int band = 0; band < 255; ++band) {
        table += "7," + std::to_string(band) + "," + std::to_string(band + 1) + ",-0.5\n";
    }
    WriteFileOrThrow(tmp / "lapse.csv", table);
    WriteFileOrThrow(tmp / "sites.csv", "x,y\n5,5\n");
    const std::set<std::string> before = Entries(tmp.path());
    struct Case {
        std::vector<std::string> extra;
        fs::path out;
        std::string said;
    };
    const Case cases[] = {
        {{"--lapse-table", (tmp / "lapse.csv").string()},
         tmp / "t.asc",
         (tmp / "lapse.csv").string() +
             ": line 256, column 1: July has more than 254 bands, the most a month may have"},
        {{"--points", (tmp / "sites.csv").string(), "--picture", (tmp / "sites.csv").string()},
         tmp / "t.csv",
         (tmp / "sites.csv").string() + ": is the sites file; choose another file for the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const RunResult run = RunProgram(CliArgs(tmp / "dem.asc", c.out, c.extra));
        EXPECT_EQ(run.exitCode, 2) << run.Describe();
        EXPECT_EQ(run.err, "zorvale-cli: " + c.said + "\n");
        EXPECT_EQ(Entries(tmp.path()), before);
    }
}

}  // namespace
}  // namespace zorvale::robustness
