// Writes that fail part way through a grid: a file-size limit and a full file system. The run
// ends with one message and exit status 1, an existing grid stays byte for byte as it was, and
// no temporary file is left.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "support.h"

namespace zorvale::robustness {
namespace {

// A few megabytes of temperatures: 600 x 1000 cells.
constexpr std::uint32_t kCols = 600;
constexpr std::uint32_t kRows = 1000;

// The grid an earlier run left, small enough for the full file system below.
const std::string kPrevious = "ncols 2 \r\nnrows 1 \r\nNODATA_value -9999 \r\n 4.5 \r\n -9999 \r\n";

class FailingWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteGeneratedGrid(dem_, kCols, kRows, 3);
        // The temperature grid must really be larger than the limits below.
        const RunResult whole = RunProgram(CliArgs(dem_, tmp_ / "whole.asc", {"--quiet"}));
        ASSERT_EQ(whole.exitCode, 0) << whole.Describe();
        ASSERT_GT(fs::file_size(tmp_ / "whole.asc"), 4U << 20);
    }

    // Runs the CLI into `folder`, over kPrevious or into no file, with the plain and the
    // parallel pass, and checks the failure the user sees.
    void ExpectFailure(const fs::path& folder, const ChildSetup& setup, const std::string& why) {
        const fs::path out = folder / "t.asc";
        for (const char* threads : {"1", "4"}) {
            for (const bool previous : {false, true}) {
                SCOPED_TRACE(std::string("--threads ") + threads +
                             (previous ? ", over an existing grid" : ", no existing grid"));
                fs::remove(out);
                if (previous) WriteFileOrThrow(out, kPrevious);
                const std::set<std::string> before = Entries(folder);
                const RunResult run = RunProgram(CliArgs(dem_, out, {"--threads", threads}), setup);
                EXPECT_EQ(run.exitCode, 1) << run.Describe();
                EXPECT_EQ(run.err,
                          "zorvale-cli: " + out.string() + ": cannot write: " + why + "\n");
                EXPECT_EQ(Entries(folder), before) << "an output or temporary file was left";
                if (previous) {
                    EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
                }
            }
        }
    }

    ScratchFolder tmp_;
    const fs::path dem_ = tmp_ / "dem.asc";
};

TEST_F(FailingWrite, FileSizeLimitInsideTheHeader) {
    const fs::path folder = tmp_ / "out";
    fs::create_directory(folder);
    ChildSetup setup;
    setup.fileSizeLimit = 40;
    ExpectFailure(folder, setup, std::strerror(EFBIG));
}

TEST_F(FailingWrite, FileSizeLimitPartWayThroughTheCells) {
    const fs::path folder = tmp_ / "out";
    fs::create_directory(folder);
    ChildSetup setup;
    setup.fileSizeLimit = 1 << 20;
    ExpectFailure(folder, setup, std::strerror(EFBIG));
}

// A file system of one megabyte, mounted for the test and gone with it.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        if (geteuid() != 0) {
            why_ = "mounting a file system needs root";
        } else if (mount("zorvale-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         "size=1m,mode=0755") != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

TEST_F(FailingWrite, FullFileSystemPartWayThroughTheCells) {
    const fs::path folder = tmp_ / "small";
    SmallFileSystem small(folder);
    if (!small.mounted()) GTEST_SKIP() << small.whyNot();
    ExpectFailure(folder, {}, std::strerror(ENOSPC));
}

// Twelve months at once: the write that fails in one month's grid leaves every month's earlier
// grid as it was and no temporary file of any month.
void ExpectTwelveMonthsFail(const fs::path& dem, const fs::path& folder, const ChildSetup& setup,
                            const std::string& why) {
    std::vector<std::string> args = CliArgs(dem, folder / "t_{month}.asc", {"--threads", "4"});
    *(std::find(args.begin(), args.end(), "--month") + 1) = "all";
    for (const bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "over earlier grids" : "no earlier grids");
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        if (previous) {
            for (const char* month : {"01", "06", "12"}) {
                WriteFileOrThrow(folder / ("t_" + std::string(month) + ".asc"), kPrevious);
            }
        }
        const std::set<std::string> before = Entries(folder);
        const RunResult run = RunProgram(args, setup);
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_NE(run.err.find(": cannot write: " + why + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(Entries(folder), before) << "an output or temporary file was left";
        if (previous) {
            EXPECT_EQ(ReadFileOrThrow(folder / "t_06.asc"), kPrevious);
        }
    }
}

TEST_F(FailingWrite, FileSizeLimitInTwelveMonths) {
    const fs::path folder = tmp_ / "out";
    fs::create_directory(folder);
    ChildSetup setup;
    setup.fileSizeLimit = 1 << 20;
    ExpectTwelveMonthsFail(dem_, folder, setup, std::strerror(EFBIG));
}

TEST_F(FailingWrite, FullFileSystemInALaterMonth) {
    const fs::path folder = tmp_ / "small";
    SmallFileSystem small(folder);
    if (!small.mounted()) GTEST_SKIP() << small.whyNot();
    // Some 120 KB a month: the first months fit in the megabyte, the later ones do not.
    const fs::path dem = tmp_ / "small-dem.asc";
    WriteGeneratedGrid(dem, 150, 100, 5);
    ExpectTwelveMonthsFail(dem, folder, {}, std::strerror(ENOSPC));
}

}  // namespace
}  // namespace zorvale::robustness
