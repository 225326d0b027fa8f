// A pass that runs out of threads or memory: fewer threads still write the right grid; memory
// that runs out ends the pass with one message, an existing grid kept byte for byte and no
// temporary file left. Failures are injected where the engine meets the system, and zorvale-cli
// is run under address-space ceilings as a user would with `ulimit -v`.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <random>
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

// Each road under a ladder of ceilings, finest where runs used to fail above a ceiling that
// passed: once a ceiling leaves room for the run, every higher one does too, with the right
// bytes; below, the run ends with one line and exit status 1 (or, for the raster companion,
// the system loader's own refusal). Runs that started as many threads as the ceiling left room
// for, and then ran out of memory on those threads, made a run with several stations pass under
// 160 MB and fail under 180 and 200, and GeoTIFF into GeoTIFF pass under 220 MB and fail under
// 260 to 300; without a cap on the allocator's arenas, each thread reserved address space of its
// own once the ceiling allowed it. The ladders start where the system can map the program at
// all: under less than its own size (some 7 MB, static) the kernel ends the exec with SIGSEGV.
struct CeilingRoad {
    const char* name;
    bool raster;  // through zorvale-cli-raster, which GDAL's libraries must fit beside
    std::vector<rlim_t> mebibytes;
};

const CeilingRoad kCeilingRoads[] = {
    {"AsciiGridEightThreads", false, {8, 9, 10, 11, 12, 16, 20, 30, 45, 60, 100, 200}},
    {"FourThousandStationsFifteenThreads",
     false,
     {20, 30, 40, 60, 80, 100, 120, 140, 160, 170, 180, 190, 200, 210, 220, 260, 320}},
    {"GeoTiffEightThreads",
     true,
     {160, 180, 200, 220, 240, 260, 280, 300, 320, 340, 400, 500, 600, 800, 1200}},
};

class CeilingLadder : public ::testing::TestWithParam<CeilingRoad> {};

TEST_P(CeilingLadder, ARunThatPassesUnderACeilingPassesUnderEveryHigherOne) {
    if (kReservesAddressSpace) GTEST_SKIP() << "the sanitizer reserves more than any ceiling";
    const CeilingRoad& road = GetParam();
    ScratchFolder tmp;
    std::vector<std::string> args;
    fs::path out = tmp / "t.asc";
    if (road.raster) {
        WriteGeneratedGrid(tmp / "dem.asc", 3000, 3000, 13);
        const RunResult made = RunProgram(CliArgs(tmp / "dem.asc", tmp / "dem.tif", {"--quiet"}));
        if (made.exitCode != 0) GTEST_SKIP() << "no GeoTIFF here: " << made.Describe();
        out = tmp / "t.tif";
        args = CliArgs(tmp / "dem.tif", out, {"--quiet", "--threads", "8"});
    } else if (std::string(road.name).find("Stations") != std::string::npos) {
        // 4,000 stations on an 800 x 800 grid of cells of 0.001 degrees: each thread keeps
        // every station's weights of a batch of cells, some 2 MB.
        WriteGeneratedGrid(tmp / "dem.asc", 800, 800, 17);
        std::string stations = "name,x,y,elevation,jul\n";
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 4000; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "S%d,%.5f,%.5f,%.1f,%.1f\n", i,
                          -120.5 + 0.8 * unit(random), 35.25 + 0.8 * unit(random),
                          4000 * unit(random), -5 + 30 * unit(random));
            stations += line;
        }
        WriteFileOrThrow(tmp / "stations.csv", stations);
        args = {ZORVALE_CLI,  "--quiet",
                "--dem",      (tmp / "dem.asc").string(),
                "--stations", (tmp / "stations.csv").string(),
                "--month",    "7",
                "--threads",  "15",
                "--out",      out.string()};
    } else {
        WriteGeneratedGrid(tmp / "dem.asc", 1500, 1500, 11);  // some 15 MB
        args = CliArgs(tmp / "dem.asc", out, {"--quiet", "--threads", "8"});
    }
    const RunResult whole = RunProgram(args);
    ASSERT_EQ(whole.exitCode, 0) << whole.Describe();
    const std::string expected = ReadFileOrThrow(out);
    std::optional<rlim_t> passedAt;
    for (const rlim_t mib : road.mebibytes) {
        SCOPED_TRACE("ulimit -v " + std::to_string(mib * 1024));
        WriteFileOrThrow(out, kPrevious);
        const std::set<std::string> before = Entries(tmp.path());
        ChildSetup setup;
        setup.addressSpaceLimit = mib * 1024 * 1024;
        const RunResult run = RunProgram(args, setup);
        ASSERT_EQ(run.signal, 0) << run.Describe();
        EXPECT_EQ(Entries(tmp.path()), before) << "a temporary file was left";
        if (run.exitCode == 0) {
            if (!passedAt) passedAt = mib;
            EXPECT_TRUE(ReadFileOrThrow(out) == expected) << "the grid written differs";
            continue;
        }
        if (passedAt)
            ADD_FAILURE() << "failed above a ceiling of " << *passedAt << " MiB that passed";
        EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
        if (road.raster && run.exitCode == 127) {
            EXPECT_NE(run.err.find("error while loading shared libraries"), std::string::npos)
                << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    EXPECT_TRUE(passedAt) << "no ceiling of the ladder left room for the run";
}

INSTANTIATE_TEST_SUITE_P(Roads, CeilingLadder, ::testing::ValuesIn(kCeilingRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvale::robustness
