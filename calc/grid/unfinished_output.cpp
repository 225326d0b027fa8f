#include "calc/grid/unfinished_output.h"

#include <atomic>
#include <cstring>

namespace zorvale {
namespace {

enum Slot : int { kFree, kBusy, kRecorded };

// Fixed storage rather than a std::string: a signal handler may read it at any moment.
char recordedPath[4096];
std::atomic<int> slot{kFree};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

bool RecordUnfinishedOutput(const std::string& path) {
    if (path.size() >= sizeof recordedPath) return false;
    int expected = kFree;
    if (!slot.compare_exchange_strong(expected, kBusy)) return false;
    std::memcpy(recordedPath, path.c_str(), path.size() + 1);
    slot.store(kRecorded);
    return true;
}

void ForgetUnfinishedOutput() {
    slot.store(kFree);
}

const char* UnfinishedOutputPath() {
    return slot.load() == kRecorded ? recordedPath : nullptr;
}

}  // namespace zorvale
