/*
 * Keeps a table of temporary file paths and the stage of the run's commit, both shared between the
 * writing code and a signal handler. A place is claimed, its path copied in, and only then marked
 * recorded; RemoveUnfinishedOutputs walks the chain and acts on recorded places alone. The stage
 * moves on an interrupt by compare-and-exchange, so whichever of the interrupt and the commit
 * changes it first decides what the other sees.
 */
#include "calc/grid/unfinished_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "calc/grid/platform_files.h"

namespace zorvale {
namespace {

// kBusy means that a place is taken but its path is not yet fit to read; the handler skips it.
enum State : int { kFree, kBusy, kRecorded };

// Fixed storage rather than std::strings: a signal handler may read it at any moment.
struct Place {
    char path[4096];
    std::atomic<int> state{kFree};
};
static_assert(std::atomic<int>::is_always_lock_free);

// The places, in blocks chained one after the other. A block is added, never removed, so that
// the handler can walk the chain while a run adds to it.
struct Block {
    explicit Block(std::size_t n, int first) : places(new Place[n]), size(n), firstPlace(first) {}
    std::unique_ptr<Place[]> places;
    const std::size_t size;
    const int firstPlace;
    std::atomic<Block*> next{nullptr};
};
static_assert(std::atomic<Block*>::is_always_lock_free);

std::atomic<Block*> chain{nullptr};
std::mutex growing;  // only between runs that add blocks; never taken by the handler

std::size_t FreePlaces() {
    std::size_t free = 0;
    for (Block* b = chain.load(); b != nullptr; b = b->next.load()) {
        for (std::size_t i = 0; i < b->size; ++i) free += b->places[i].state.load() == kFree;
    }
    return free;
}

// Adds a block of at least `count` places at the end of the chain. False without memory.
bool Grow(std::size_t count) {
    // The caller holds `growing`: two growers at once could find the same last block, and one
    // store would replace the other's.
    Block* last = chain.load();
    while (last != nullptr && last->next.load() != nullptr) last = last->next.load();
    // Numbers run on across blocks: after a first block of 16 places, 0 to 15, the next starts at
    // 16.
    const int first = last == nullptr ? 0 : last->firstPlace + static_cast<int>(last->size);
    Block* block = new (std::nothrow) Block(std::max<std::size_t>(count, 16), first);
    if (block == nullptr || block->places == nullptr) return false;
    (last == nullptr ? chain : last->next).store(block);
    return true;
}

// With blocks of 16, place 20 is index 4 of the second. Null for -1, so that callers can pass on a
// failed recording.
Place* PlaceAt(int place) {
    if (place < 0) return nullptr;
    for (Block* b = chain.load(); b != nullptr; b = b->next.load()) {
        if (place < b->firstPlace + static_cast<int>(b->size)) {
            return &b->places[static_cast<std::size_t>(place - b->firstPlace)];
        }
    }
    return nullptr;
}

int TakeFreePlace() {
    for (Block* b = chain.load(); b != nullptr; b = b->next.load()) {
        for (std::size_t i = 0; i < b->size; ++i) {
            int expected = kFree;
            // Only one thread can turn kFree into kBusy; `expected` is set afresh for each place
            // since a failed exchange overwrites it.
            if (b->places[i].state.compare_exchange_strong(expected, kBusy)) {
                return b->firstPlace + static_cast<int>(i);
            }
        }
    }
    return -1;
}

std::atomic<int> commitStage{static_cast<int>(CommitStage::Writing)};

}  // namespace

void SetCommitStage(CommitStage stage) {
    commitStage.store(static_cast<int>(stage));
}

CommitStage CurrentCommitStage() {
    return static_cast<CommitStage>(commitStage.load());
}

CommitStage NoteInterrupt() {
    int stage = commitStage.load();
    while (true) {
        int next = stage;
        if (stage == static_cast<int>(CommitStage::Writing)) {
            next = static_cast<int>(CommitStage::Interrupted);
        } else if (stage == static_cast<int>(CommitStage::Recording)) {
            next = static_cast<int>(CommitStage::RecordingInterrupted);
        } else {
            return static_cast<CommitStage>(stage);
        }
        // A failed exchange reloads `stage` and the choice is made again; on success `stage` still
        // holds the value from before the interrupt, which the caller gets.
        if (commitStage.compare_exchange_weak(stage, next)) return static_cast<CommitStage>(stage);
    }
}

bool BeginRecording() {
    int stage = commitStage.load();
    while (stage != static_cast<int>(CommitStage::Interrupted)) {
        if (commitStage.compare_exchange_weak(stage, static_cast<int>(CommitStage::Recording))) {
            return true;
        }
    }
    return false;
}

bool RecordIsComplete() {
    int recording = static_cast<int>(CommitStage::Recording);
    // The strong form fails only when the stage differs; a weak one could fail by chance and pass
    // for an interrupt.
    return commitStage.compare_exchange_strong(recording, static_cast<int>(CommitStage::Renaming));
}

void ReserveUnfinishedOutputs(std::size_t count) {
    const std::lock_guard<std::mutex> lock(growing);
    const std::size_t free = FreePlaces();
    if (free < count) Grow(count - free);
}

int RecordUnfinishedOutput(const std::string& path) {
    // The ending null needs a byte too, so 4095 bytes is the longest path kept.
    if (path.size() >= sizeof(Place::path)) return -1;
    int place = TakeFreePlace();
    if (place < 0) {
        // More files than were reserved: one more block, rather than a file left unrecorded.
        {
            const std::lock_guard<std::mutex> lock(growing);
            Grow(1);
        }
        place = TakeFreePlace();
        if (place < 0) return -1;
    }
    Place* p = PlaceAt(place);
    std::memcpy(p->path, path.c_str(), path.size() + 1);
    p->state.store(kRecorded);
    return place;
}

void RenameUnfinishedOutput(int place, const std::string& path) {
    Place* p = PlaceAt(place);
    if (p == nullptr) return;
    if (path.size() >= sizeof(Place::path)) {
        p->state.store(kFree);
        return;
    }
    // Hides the path while it is overwritten, so that the handler never removes a half-copied
    // name.
    p->state.store(kBusy);
    std::memcpy(p->path, path.c_str(), path.size() + 1);
    p->state.store(kRecorded);
}

void ForgetUnfinishedOutput(int place) {
    if (Place* p = PlaceAt(place)) p->state.store(kFree);
}

int RemoveUnfinishedOutputs() {
    int unfinished = 0;
    for (Block* b = chain.load(); b != nullptr; b = b->next.load()) {
        for (std::size_t i = 0; i < b->size; ++i) {
            Place& p = b->places[i];
            if (p.state.load() != kRecorded) continue;
            // An unnamed file counts without a removal; a named one counts when RemoveName gives
            // nonzero.
            if (p.path[0] == '\0' || platform::RemoveName(p.path)) ++unfinished;
        }
    }
    return unfinished;
}

}  // namespace zorvale
