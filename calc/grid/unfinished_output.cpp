#include "calc/grid/unfinished_output.h"

#include <atomic>
#include <cstring>

namespace zorvale {
namespace {

enum State : int { kFree, kBusy, kRecorded };

// Fixed storage rather than std::strings: a signal handler may read it at any moment.
struct Place {
    char path[4096];
    std::atomic<int> state{kFree};
};
Place places[kUnfinishedOutputs];
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int RecordUnfinishedOutput(const std::string& path) {
    if (path.size() >= sizeof places[0].path) return -1;
    for (int i = 0; i < kUnfinishedOutputs; ++i) {
        int expected = kFree;
        if (!places[i].state.compare_exchange_strong(expected, kBusy)) continue;
        std::memcpy(places[i].path, path.c_str(), path.size() + 1);
        places[i].state.store(kRecorded);
        return i;
    }
    return -1;
}

void ForgetUnfinishedOutput(int place) {
    if (place >= 0 && place < kUnfinishedOutputs) places[place].state.store(kFree);
}

const char* UnfinishedOutputPath(int place) {
    if (place < 0 || place >= kUnfinishedOutputs) return nullptr;
    return places[place].state.load() == kRecorded ? places[place].path : nullptr;
}

}  // namespace zorvale
