// The desktop program stopped from outside in the middle of a run (a logout's SIGTERM, a closed
// terminal's SIGHUP, Ctrl-C): it ends with 128 + the signal's number and leaves the folder as
// it found it, no hidden temporary file beside the output, an existing output unchanged, for
// an ESRI ASCII grid and a GeoTIFF alike.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale::test_support {
namespace {

namespace fs = std::filesystem;

struct StopCase {
    const char* name;
    int signal;
    const char* output;
};

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

// Waits, up to `limit`, until `condition` holds.
template <typename Condition>
bool Within(std::chrono::seconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Whether the process holds a file of `folder` open besides `dem`: its output, named or not.
bool HoldsAFileIn(pid_t process, const ScratchFolder& folder, const std::string& dem) {
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(folder.path().string()) && target != dem) return true;
    }
    return false;
}

TEST_P(StoppedRun, EndsWithTheSignalsStatusAndLeavesTheFolderAsItWas) {
    const StopCase& c = GetParam();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a ThreadSanitizer build holds the signal back from a blocked read";
#endif
    ScratchFolder tmp;
    const std::string dem = tmp / "dem.asc";
    ASSERT_EQ(mkfifo(dem.c_str(), 0600), 0);
    const std::string out = tmp / c.output;
    WriteFile(out, "an earlier temperature grid\r\n");
    const auto before = tmp.Snapshot();

    const pid_t child = StartProgram({ZORVALE_STOP_PROBE, dem, out});
    // The run gets the grid's header and its first rows, and waits for the rest, which never
    // comes: it is writing its output, a temporary file in the folder, when the signal arrives.
    const int writer = open(dem.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string start =
        "ncols 100\r\nnrows 100000\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n"
        "NODATA_value -9999\r\n";
    std::string row;
    for (int column = 0; column < 100; ++column) row += column == 0 ? "1200.5" : " 1600.25";
    row += "\r\n";
    for (int i = 0; i < 4000; ++i) start += row;
    ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    const bool writing =
        Within(std::chrono::seconds(60), [&] { return HoldsAFileIn(child, tmp, dem); });
    EXPECT_TRUE(writing) << "the run opened no output";

    kill(child, c.signal);
    std::optional<int> status;
    Within(std::chrono::seconds(60), [&] {
        int s = 0;
        if (waitpid(child, &s, WNOHANG) == child) status = s;
        return status.has_value();
    });
    close(writer);
    if (!status) {
        kill(child, SIGKILL);
        WaitForChild(child);
    }
    ASSERT_TRUE(status) << "the signal did not end the run";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + c.signal)
        << "wait status " << *status;
    EXPECT_EQ(tmp.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedRun,
                         ::testing::Values(StopCase{"TermDuringAGeoTiff", SIGTERM, "t.tif"},
                                           StopCase{"HangUpDuringAGeoTiff", SIGHUP, "t.tif"},
                                           StopCase{"InterruptDuringAGeoTiff", SIGINT, "t.tif"},
                                           StopCase{"TermDuringAnAsciiGrid", SIGTERM, "t.asc"},
                                           StopCase{"HangUpDuringAnAsciiGrid", SIGHUP, "t.asc"},
                                           StopCase{"InterruptDuringAnAsciiGrid", SIGINT, "t.asc"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvale::test_support
