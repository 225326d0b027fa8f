#include "stop_signals.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "calc/grid/unfinished_output.h"

namespace zorvale {
namespace {

std::atomic<int> heldSignal{0};
sem_t wakeEnder;
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void EndNow(int signal) {
    RemoveUnfinishedOutputs();
    _exit(128 + signal);
}

// Only async-signal-safe calls here: the handler may run on any thread, at any moment.
extern "C" void OnStop(int signal) {
    if (CurrentCommitStage() == CommitStage::Renaming) {
        // The renames end first; the thread below then ends the program.
        int none = 0;
        if (heldSignal.compare_exchange_strong(none, signal)) sem_post(&wakeEnder);
        return;
    }
    EndNow(signal);
}

// Ends the program once the renames a stop came in are over.
void EndAfterTheRenames() {
    while (sem_wait(&wakeEnder) != 0) {
    }
    while (CurrentCommitStage() == CommitStage::Renaming) {
        const timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    EndNow(heldSignal.load());
}

}  // namespace

void InstallStopHandlers() {
    if (sem_init(&wakeEnder, 0, 0) != 0) return;
    std::thread(EndAfterTheRenames).detach();
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
}

}  // namespace zorvale
