// A pass that runs out of threads or memory: fewer threads still write the right grid; memory
// that runs out ends the pass with one message, an existing grid kept byte for byte and no
// temporary file left. Failures are injected where the engine meets the system, and zorvale-cli
// is run under address-space ceilings as a user would with `ulimit -v`.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/engine/fault_hooks.h"
#include "calc/engine/grid_pass.h"
#include "reference_pass.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace zorvale::robustness {
namespace {

using fault_hooks::Site;

const std::string kPrevious = "an earlier temperature grid\r\n";

// Makes the pass fail at the `nth` time it reaches `site` (and every time after, when `onward`),
// for as long as it lives.
class InjectedFailure {
  public:
    InjectedFailure(Site site, int nth, bool onward, std::function<void()> fail) {
        fault_hooks::hook = [=, this](Site reached) {
            if (reached != site) return;
            const int count = ++reached_;
            if (count == nth || (onward && count > nth)) fail();
        };
    }
    ~InjectedFailure() { fault_hooks::hook = nullptr; }

  private:
    std::atomic<int> reached_{0};
};

enum class Ends { Written, OutOfMemory, Stopped };

struct FailureCase {
    const char* name;
    Site site;
    int nth;
    bool onward;
    bool memory;  // std::bad_alloc; else another exception
    Ends ends;
};

const FailureCase kFailures[] = {
    {"FirstThreadStartFails", Site::ThreadStart, 1, false, false, Ends::Written},
    {"ThirdThreadStartFails", Site::ThreadStart, 3, false, false, Ends::Written},
    {"NoThreadStarts", Site::ThreadStart, 1, true, false, Ends::Written},
    {"NoThreadStartsForLackOfMemory", Site::ThreadStart, 1, true, true, Ends::Written},
    {"ReaderOutOfMemoryAtOnce", Site::Reader, 1, false, true, Ends::OutOfMemory},
    {"ReaderOutOfMemoryLater", Site::Reader, 4, false, true, Ends::OutOfMemory},
    {"WorkerOutOfMemory", Site::Worker, 3, false, true, Ends::OutOfMemory},
    {"WriterOutOfMemory", Site::Writer, 2, false, true, Ends::OutOfMemory},
    {"WorkerThrowsSomethingElse", Site::Worker, 2, false, false, Ends::Stopped},
};

class PassFailure : public ::testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override {
        // About 3 MB of cells: a few blocks, enough for every thread to have work.
        WriteGeneratedGrid(dem_, 600, 1000, 7);
        settings_.InputPath = dem_.string();
        settings_.OutputPath = (tmp_ / "reference.asc").string();
        settings_.AnchorTemperature = 15.0;
        settings_.AnchorElevation = 1200.0F;
        settings_.Month = 7.0F;
        ASSERT_EQ(test_support::ReferenceGridPass(settings_).status, PassStatus::Written);
        reference_ = ReadFileOrThrow(settings_.OutputPath);
        settings_.OutputPath = out_.string();
    }

    ScratchFolder tmp_;
    const fs::path dem_ = tmp_ / "dem.asc";
    const fs::path out_ = tmp_ / "t.asc";
    RunSettings settings_;
    std::string reference_;
};

TEST_P(PassFailure, EndsWithTheRightGridOrOneMessageAndTheOldGrid) {
    const FailureCase& c = GetParam();
    for (const unsigned threads : {1U, 2U, 4U}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        WriteFileOrThrow(out_, kPrevious);
        const std::set<std::string> before = Entries(tmp_.path());
        PassOutcome outcome;
        {
            const InjectedFailure failure(c.site, c.nth, c.onward, [memory = c.memory] {
                if (memory) throw std::bad_alloc();
                throw std::runtime_error("a fault of the test");
            });
            PassOptions options;
            options.threads = threads;
            outcome = GridPass(settings_, options);
        }
        EXPECT_EQ(Entries(tmp_.path()), before) << "a temporary file was left";
        // On one thread there are no threads to start, and the pass writes the grid.
        if (c.ends == Ends::Written || (threads == 1 && c.site == Site::ThreadStart)) {
            EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            EXPECT_TRUE(ReadFileOrThrow(out_) == reference_) << "the grid written differs";
            continue;
        }
        EXPECT_EQ(outcome.status, PassStatus::OutputError);
        EXPECT_EQ(outcome.message,
                  out_.string() +
                      (c.ends == Ends::OutOfMemory ? ": not enough memory"
                                                   : ": stopped: a fault of the test") +
                      "; the temperature grid was not written");
        EXPECT_EQ(ReadFileOrThrow(out_), kPrevious);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The same failures in a pass over several months, which has a writer thread for every month
// after the first: the right grid of every month, or one message and every old grid kept.
TEST_P(PassFailure, SeveralMonthsEndWithEveryRightGridOrOneMessageAndEveryOldGrid) {
    const FailureCase& c = GetParam();
    const std::vector<int> asked = {1, 7, 12};
    std::vector<std::string> references;
    MonthsSettings months;
    months.InputPath = settings_.InputPath;
    months.AnchorTemperature = settings_.AnchorTemperature;
    months.AnchorElevation = settings_.AnchorElevation;
    for (const int month : asked) {
        RunSettings one = settings_;
        one.Month = static_cast<float>(month);
        one.OutputPath = (tmp_ / "reference.asc").string();
        ASSERT_EQ(test_support::ReferenceGridPass(one).status, PassStatus::Written);
        references.push_back(ReadFileOrThrow(one.OutputPath));
        months.months.push_back(
            {one.Month, (tmp_ / ("t_" + std::to_string(month) + ".asc")).string()});
    }
    for (const unsigned threads : {1U, 2U, 4U}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        for (const MonthOutput& month : months.months) WriteFileOrThrow(month.path, kPrevious);
        const std::set<std::string> before = Entries(tmp_.path());
        PassOutcome outcome;
        {
            const InjectedFailure failure(c.site, c.nth, c.onward, [memory = c.memory] {
                if (memory) throw std::bad_alloc();
                throw std::runtime_error("a fault of the test");
            });
            PassOptions options;
            options.threads = threads;
            outcome = GridPassMonths(months, options);
        }
        EXPECT_EQ(Entries(tmp_.path()), before) << "a temporary file was left";
        if (c.ends == Ends::Written || (threads == 1 && c.site == Site::ThreadStart)) {
            EXPECT_EQ(outcome.status, PassStatus::Written) << outcome.message;
            for (std::size_t i = 0; i < asked.size(); ++i) {
                EXPECT_TRUE(ReadFileOrThrow(months.months[i].path) == references[i])
                    << "the grid of month " << asked[i] << " differs";
            }
            continue;
        }
        EXPECT_EQ(outcome.status, PassStatus::OutputError);
        EXPECT_EQ(outcome.message,
                  std::string(c.ends == Ends::OutOfMemory ? "not enough memory"
                                                          : "stopped: a fault of the test") +
                      "; no temperature grid was written");
        for (const MonthOutput& month : months.months) {
            EXPECT_EQ(ReadFileOrThrow(month.path), kPrevious);
        }
    }
}

// zorvale-cli under address-space ceilings from too small to start a single thread to enough
// for every thread: the right grid and exit status 0, or one line and exit status 1, and never
// a signal. A run that cannot have the threads it asks for makes do with fewer.
TEST(AddressSpaceCeiling, GivesTheRightGridOrOneLineAndKeepsTheOldGrid) {
    if (kReservesAddressSpace) GTEST_SKIP() << "the sanitizer reserves more than any ceiling";
    ScratchFolder tmp;
    const fs::path dem = tmp / "dem.asc";
    const fs::path out = tmp / "t.asc";
    WriteGeneratedGrid(dem, 1500, 1500, 11);  // some 15 MB, beyond the one-thread size
    const RunResult whole = RunProgram(CliArgs(dem, tmp / "whole.asc", {"--quiet"}));
    ASSERT_EQ(whole.exitCode, 0) << whole.Describe();
    const std::string expected = ReadFileOrThrow(tmp / "whole.asc");
    fs::remove(tmp / "whole.asc");
    int written = 0;
    for (const rlim_t kib : {10000, 20000, 30000, 45000, 60000, 80000, 100000, 150000, 300000}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        WriteFileOrThrow(out, kPrevious);
        const std::set<std::string> before = Entries(tmp.path());
        ChildSetup setup;
        setup.addressSpaceLimit = kib * 1024;
        const RunResult run = RunProgram(CliArgs(dem, out, {"--quiet", "--threads", "8"}), setup);
        ASSERT_EQ(run.signal, 0) << run.Describe();
        EXPECT_EQ(Entries(tmp.path()), before) << "a temporary file was left";
        if (run.exitCode == 0) {
            ++written;
            EXPECT_TRUE(ReadFileOrThrow(out) == expected) << "the grid written differs";
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.Describe();
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
        }
    }
    // Enough memory for the whole pass is reached.
    EXPECT_GT(written, 0);
}

// GeoTIFF into GeoTIFF with eight threads under ceilings from too small to plenty: once a
// ceiling leaves room for the run, every higher one does too. Without a cap on the allocator's
// arenas, each thread reserved address space of its own once the ceiling allowed it, and runs
// that passed under 500 MB failed under 600 MB.
TEST(AddressSpaceCeiling, ARunThatPassesUnderACeilingPassesUnderEveryHigherOne) {
    if (kReservesAddressSpace) GTEST_SKIP() << "the sanitizer reserves more than any ceiling";
    ScratchFolder tmp;
    WriteGeneratedGrid(tmp / "dem.asc", 3000, 3000, 13);
    const RunResult made = RunProgram(CliArgs(tmp / "dem.asc", tmp / "dem.tif", {"--quiet"}));
    if (made.exitCode != 0) GTEST_SKIP() << "no GeoTIFF here: " << made.Describe();
    bool passed = false;
    for (const rlim_t mib : {200, 300, 400, 500, 600, 800, 1200}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(mib * 1024));
        ChildSetup setup;
        setup.addressSpaceLimit = mib * 1024 * 1024;
        const RunResult run = RunProgram(
            CliArgs(tmp / "dem.tif", tmp / "t.tif", {"--quiet", "--threads", "8"}), setup);
        ASSERT_EQ(run.signal, 0) << run.Describe();
        if (passed) {
            EXPECT_EQ(run.exitCode, 0) << run.Describe();
        }
        passed = passed || run.exitCode == 0;
    }
    EXPECT_TRUE(passed);
}

}  // namespace
}  // namespace zorvale::robustness
