// Interrupts that come while a set of months is put in place, with zorvale-cli's own handlers
// and its watchdog. One rule: before the record of the renames is complete the run stops and
// nothing changes, not even by a later run; once it is complete the renames end first (one
// interrupt or several, however long the renames take), the run ends as it would have, and
// says it was interrupted. The pass runs in a child held at that moment while the interrupts
// come.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calc/grid/commit_hooks.h"
#include "cli/signals.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

const std::string kPrevious = "ncols 1 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n";

// The settings of the months in `folder`: dem.asc into out/t0.asc, out/t1.asc, out/t2.asc.
MonthsSettings MonthsIn(const fs::path& folder, const fs::path& out) {
    MonthsSettings settings;
    settings.InputPath = (folder / "dem.asc").string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.months = {{1.0F, (out / "t0.asc").string()},
                       {7.0F, (out / "t1.asc").string()},
                       {12.0F, (out / "t2.asc").string()}};
    return settings;
}

void WaitForFile(const fs::path& file) {
    while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits until `file` holds `text` (the child writes it as it runs).
[[maybe_unused]] void WaitForText(const fs::path& file, const std::string& text) {
    while (!fs::exists(file) || ReadFileOrThrow(file).find(text) == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

constexpr const char* kChildFolder = "ZORVALE_TEST_RENAMES_CHILD";

// The child's part, in a program of its own (this one, started again), so that it has the
// program's handlers and watchdog from its start: the pass, held after its first rename until
// the parent says "go".
TEST(HeldAmongRenames, ChildPart) {
    const char* folder = std::getenv(kChildFolder);
    if (folder == nullptr) GTEST_SKIP() << "run by the tests below";
    const fs::path here = folder;
    commit_hooks::betweenRenames = [&](std::size_t renamed) {
        if (renamed != 1) return;
        WriteFileOrThrow(here / "ready", "");
        WaitForFile(here / "go");
    };
    PassOptions options;
    options.cancel = &cli::InterruptRequested();
    const PassOutcome outcome = GridPassMonths(MonthsIn(here, here / "out"), options);
    _exit(outcome.status == PassStatus::Written ? 0 : 1);
}

class InterruptedAmongRenames : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedAmongRenames, EveryMonthIsPutInPlaceAndTheRunSaysItWasInterrupted) {
    const int interrupts = GetParam();
    ScratchFolder tmp;
    const fs::path folder = tmp / "out";
    fs::create_directory(folder);
    fs::create_directory(tmp / "clean");
    WriteGeneratedGrid(tmp / "dem.asc", 60, 40, 5);
    const MonthsSettings clean = MonthsIn(tmp.path(), tmp / "clean");
    ASSERT_EQ(GridPassMonths(clean).status, PassStatus::Written);
    const MonthsSettings settings = MonthsIn(tmp.path(), folder);
    for (const MonthOutput& month : settings.months) WriteFileOrThrow(month.path, kPrevious);
    const std::set<std::string> before = Entries(folder);

    ChildSetup setup;
    setup.errorFile = tmp / "stderr.txt";
    setenv(kChildFolder, tmp.path().c_str(), 1);
    const pid_t child = StartProgram(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=HeldAmongRenames.ChildPart"},
        setup);
    unsetenv(kChildFolder);
    WaitForFile(tmp / "ready");
    for (int i = 0; i < interrupts; ++i) kill(child, SIGINT);
        // The interrupt has been taken once the run says so; "go" before it could let the run end
        // before its handler ran on a busy machine. ThreadSanitizer's runtime holds the handler
        // back while the thread the signal came to waits in a call (the watchdog, on its
        // semaphore), which only "go" ends: there the run says so later, before it ends.
#if !defined(__SANITIZE_THREAD__)
    WaitForText(tmp / "stderr.txt", "interrupted while the files are put in place");
#endif
    // Then longer than the watchdog gives a run to stop by itself, so that a watchdog that
    // stopped a run among its renames would show. A busy machine can only make this wait
    // shorter in the child's time than meant (the test then passes without that proof), never
    // make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    WriteFileOrThrow(tmp / "go", "");
    const int status = WaitForChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    for (std::size_t i = 0; i < clean.months.size(); ++i) {
        EXPECT_TRUE(ReadFileOrThrow(settings.months[i].path) ==
                    ReadFileOrThrow(clean.months[i].path))
            << settings.months[i].path << " is not the new month";
    }
    EXPECT_EQ(Entries(folder), before) << "a hidden file was left";
    EXPECT_EQ(ReadFileOrThrow(tmp / "stderr.txt"),
              "zorvale-cli: interrupted while the files are put in place; they are all put in "
              "place first\n");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptedAmongRenames, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Times"; });

constexpr const char* kRecordChildFolder = "ZORVALE_TEST_RECORD_CHILD";
constexpr const char* kRecordChildMoment = "ZORVALE_TEST_RECORD_MOMENT";

// The child's part: the pass, held just before its record of the renames is written ("before":
// every file complete and synced) or just after ("after"), until an interrupt has come.
TEST(HeldAtTheRecord, ChildPart) {
    const char* folder = std::getenv(kRecordChildFolder);
    const char* moment = std::getenv(kRecordChildMoment);
    if (folder == nullptr || moment == nullptr) GTEST_SKIP() << "run by the tests below";
    const fs::path here = folder;
    const auto hold = [&] {
        WriteFileOrThrow(here / "ready", "");
        while (!cli::InterruptRequested().load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    (std::string(moment) == "before" ? commit_hooks::beforeRecord : commit_hooks::afterRecord) =
        hold;
    PassOptions options;
    options.cancel = &cli::InterruptRequested();
    const PassOutcome outcome = GridPassMonths(MonthsIn(here, here / "out"), options);
    _exit(outcome.status == PassStatus::Cancelled ? 130
          : outcome.status == PassStatus::Written ? 0
                                                  : 1);
}

class InterruptedAtTheRecord : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedAtTheRecord, TheRunStopsAndNoRunAfterItChangesAnything) {
    ScratchFolder tmp;
    const fs::path folder = tmp / "out";
    fs::create_directory(folder);
    WriteGeneratedGrid(tmp / "dem.asc", 60, 40, 5);
    MonthsSettings settings = MonthsIn(tmp.path(), folder);
    for (const MonthOutput& month : settings.months) WriteFileOrThrow(month.path, kPrevious);
    const std::set<std::string> before = Entries(folder);

    setenv(kRecordChildFolder, tmp.path().c_str(), 1);
    setenv(kRecordChildMoment, GetParam(), 1);
    const pid_t child = StartProgram(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=HeldAtTheRecord.ChildPart"});
    unsetenv(kRecordChildFolder);
    unsetenv(kRecordChildMoment);
    WaitForFile(tmp / "ready");
    kill(child, SIGINT);
    const int status = WaitForChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "wait status " << status;
    const auto expectEveryEarlierMonth = [&] {
        for (const MonthOutput& month : settings.months) {
            EXPECT_EQ(ReadFileOrThrow(month.path), kPrevious) << month.path;
        }
        EXPECT_EQ(Entries(folder), before) << "a hidden file was left";
    };
    expectEveryEarlierMonth();
    // A later run on the outputs that fails at once finds nothing to put in place.
    settings.InputPath = (tmp / "missing.asc").string();
    EXPECT_EQ(GridPassMonths(settings).status, PassStatus::InputError);
    expectEveryEarlierMonth();
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedAtTheRecord, ::testing::Values("before", "after"),
                         [](const auto& info) {
                             return std::string(info.param) == "before" ? "WhileSyncing"
                                                                        : "WithTheRecordWritten";
                         });

}  // namespace
}  // namespace zorvale::robustness
