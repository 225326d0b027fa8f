// Memory that runs out on a thread of the pass and stays out there: the pass still ends with
// its one message ("not enough memory"), made before memory ran out, rather than in an abort
// while it words the failure. The allocator of this program fails every allocation of a thread
// that the test starves; the pass runs in a forked child, so that an abort shows as a signal.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "calc/engine/fault_hooks.h"
#include "support.h"
#include "tests/support/pass_requests.h"

namespace {
thread_local bool starved = false;

void* Allocate(std::size_t size, std::size_t alignment) {
    if (starved) throw std::bad_alloc();
    if (size == 0) size = 1;
    void* block =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace zorvale::robustness {
namespace {

using fault_hooks::Site;

struct StarvedCase {
    const char* name;
    Site site;
    int nth;
};

const StarvedCase kStarved[] = {
    {"Reader", Site::Reader, 2},
    {"Worker", Site::Worker, 3},
};

class StarvedThread : public ::testing::TestWithParam<StarvedCase> {};

TEST_P(StarvedThread, EndsThePassWithOneMessageAndNoAbort) {
    if (kReservesAddressSpace) GTEST_SKIP() << "the sanitizer has an allocator of its own";
    const StarvedCase& c = GetParam();
    ScratchFolder tmp;
    // Some 15 MB of cells: a pass with threads, and blocks enough for each of them.
    WriteGeneratedGrid(tmp / "dem.asc", 1500, 1500, 3);
    RunSettings settings;
    settings.InputPath = (tmp / "dem.asc").string();
    settings.OutputPath = (tmp / "t.asc").string();
    settings.AnchorTemperature = 15.0;
    settings.AnchorElevation = 1200.0F;
    settings.Month = 7.0F;
    const std::string expected =
        settings.OutputPath + ": not enough memory; the temperature grid was not written";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::thread::id main = std::this_thread::get_id();
        int reached = 0;
        fault_hooks::hook = [&](Site site) {
            if (site != c.site || std::this_thread::get_id() == main || ++reached != c.nth) {
                return;
            }
            starved = true;
            throw std::bad_alloc();
        };
        PassOptions options;
        options.threads = 4;
        const PassOutcome outcome = GridPass(settings, options);
        const bool right = outcome.status == PassStatus::OutputError && outcome.message == expected;
        _exit(right ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "another outcome";
    EXPECT_EQ(Entries(tmp.path()), std::set<std::string>{"dem.asc"});
}

INSTANTIATE_TEST_SUITE_P(Sites, StarvedThread, ::testing::ValuesIn(kStarved),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvale::robustness
