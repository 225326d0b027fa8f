#include "signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "calc/grid/unfinished_output.h"

namespace zorvale::cli {
namespace {

std::atomic<bool> requested{false};
std::atomic<int> firstSignal{SIGINT};
std::atomic<int> interrupts{0};
bool stderrIsTerminal = false;  // set before any handler is installed
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls from here on: the handler may run on any thread, at any moment.
void Say(const char* text) {
    (void)!write(STDERR_FILENO, text, std::strlen(text));
}

// Nothing more is waited for. Once the temporary files are gone, no grid can be renamed into
// place any more, so every existing output stays as it was.
// Who says how the run ended: the run itself, or a stop from outside (a second interrupt, the
// watchdog), whichever comes first; the others end the process without a word.
std::atomic<bool> lastWordTaken{false};

[[noreturn]] void StopAtOnce(int signal, const char* removedText, const char* otherText) {
    if (lastWordTaken.exchange(true)) _exit(128 + signal);
    const bool removed = RemoveUnfinishedOutputs() != 0;
    Say(InterruptMessageStart());
    Say(removed ? removedText : otherText);
    _exit(128 + signal);
}

// Woken by the first interrupt, for a run that cannot stop by itself in time.
sem_t wakeWatchdog;
bool watchdogRuns = false;

std::atomic<bool> toldOfTheRenames{false};
std::atomic<bool> passEnded{false};

extern "C" void OnInterrupt(int signal) {
    const CommitStage stage = NoteInterrupt();
    // Every output is in place: the run has succeeded, and only reports it.
    if (stage == CommitStage::InPlace) return;
    if (StopWouldSplitTheSet(stage)) {
        // A stop now would leave a record of renames, or some outputs replaced and the others
        // not: however many interrupts come, the record is removed again (the run then stops
        // with nothing changed) or, once complete, the renames end first.
        if (interrupts.fetch_add(1) == 0) {
            firstSignal.store(signal);
            requested.store(true);
            if (watchdogRuns) sem_post(&wakeWatchdog);
        }
        if (stage == CommitStage::Renaming && !toldOfTheRenames.exchange(true)) {
            Say(InterruptMessageStart());
            Say("zorvale-cli: interrupted while the files are put in place; they are all put in "
                "place first\n");
        }
        return;
    }
    if (interrupts.fetch_add(1) == 0) {
        firstSignal.store(signal);
        requested.store(true);
        if (watchdogRuns) sem_post(&wakeWatchdog);
        return;
    }
    StopAtOnce(signal, "zorvale-cli: interrupted again; stopped at once, nothing was written\n",
               "zorvale-cli: interrupted again; stopped at once\n");
}

// A run may be inside a call that looks at no flag: opening a FIFO that no program reads,
// reading a pipe that stays silent, or in the raster library, waiting for its own threads or
// closing a file. The first interrupt gives the run this long to stop by itself, then ends it
// as a second interrupt would.
constexpr long kGraceNanoseconds = 400L * 1000 * 1000;

extern "C" void* Watchdog(void*) {
    while (sem_wait(&wakeWatchdog) != 0) {
    }
    timespec left{0, kGraceNanoseconds};
    while (nanosleep(&left, &left) != 0) {
    }
    // A record being written, and renames under way, are waited for: stopped then, the run
    // would leave a record for the next run to install, or a mixed set. Once the outputs are in
    // place the run has succeeded, and is not stopped.
    while (StopWouldSplitTheSet(CurrentCommitStage())) {
        timespec pause{0, 5L * 1000 * 1000};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    if (CurrentCommitStage() == CommitStage::InPlace || passEnded.load()) return nullptr;
    StopAtOnce(firstSignal.load(), "zorvale-cli: interrupted; nothing was written\n",
               "zorvale-cli: interrupted; stopped at once\n");
}

// A small thread that sleeps until an interrupt; without it (no thread could be had) the run
// still stops when it next looks at the flag.
void StartWatchdog() {
    if (sem_init(&wakeWatchdog, 0, 0) != 0) return;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    watchdogRuns = pthread_create(&thread, &attributes, Watchdog, nullptr) == 0;
    pthread_attr_destroy(&attributes);
}

}  // namespace

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    StartWatchdog();

    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    // Reads and writes in progress go on rather than fail: the pass itself notices the flag.
    interrupt.sa_flags = SA_RESTART;
    sigemptyset(&interrupt.sa_mask);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&interrupt.sa_mask, signal);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        // A signal ignored from the start stays ignored: `nohup zorvale-cli ...` goes on after
        // the terminal is closed, and a shell's background job is not stopped by Ctrl-C.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &interrupt, nullptr);
    }

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    // A reader of standard output that goes away likewise makes a write fail with a message.
    sigaction(SIGPIPE, &ignore, nullptr);

    // zorvale-cli holds interrupts back while it hands a run over to the raster companion (see
    // raster_program.cpp): one that came meanwhile is taken now, by the handler.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&held, signal);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void HoldInterrupts(bool hold) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&held, signal);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &held, nullptr);
}

namespace {
// Both programs take interrupts from their first moment, before main() (and, in the raster
// companion, before GDAL is started), so that none ends them by the signal's default action.
[[maybe_unused]] const bool handlersFromTheStart = (InstallSignalHandlers(), true);
}  // namespace

const std::atomic<bool>& InterruptRequested() {
    return requested;
}

const char* InterruptMessageStart() {
    return stderrIsTerminal ? "\r\033[K" : "";
}

bool TakeTheLastWord() {
    return !lastWordTaken.exchange(true);
}

void PassEnded() {
    passEnded.store(true);
}

int InterruptedExitStatus() {
    return 128 + firstSignal.load();
}

}  // namespace zorvale::cli
