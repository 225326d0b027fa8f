// How zorvale-cli reacts to the console's stops on Windows (see signals.h): Ctrl-C and
// Ctrl-Break interrupt the run as SIGINT does on Linux, and closing the console window, logging
// off or shutting down as SIGHUP and SIGTERM do. Windows runs the handler on a thread of its
// own, so it may take its time, but it ends the process soon after the handler of a closed
// console returns.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "calc/grid/unfinished_output.h"
#include "signals.h"
#include "terminal.h"

namespace zorvale::cli {
namespace {

// A console stop ends the program as a shell reports Ctrl-C: 128 + SIGINT's number.
constexpr int kInterruptedStatus = 130;

std::atomic<bool> requested{false};
std::atomic<int> interrupts{0};
bool stderrIsTerminal = false;  // set before the handler is installed

void Say(const char* text) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &wrote,
              nullptr);
}

// Nothing more is waited for. Once the temporary files are gone, no grid can be renamed into
// place any more, so every existing output stays as it was.
[[noreturn]] void StopAtOnce(const char* removedText, const char* otherText) {
    const bool removed = RemoveUnfinishedOutputs() != 0;
    Say(InterruptMessageStart());
    Say(removed ? removedText : otherText);
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    ExitProcess(kInterruptedStatus);
}

// How long a closed console's handler lets the run stop by itself, well within the five
// seconds Windows gives it before it ends the process.
constexpr DWORD kCloseGraceMilliseconds = 3000;

// A record of renames being written, or renames under way, are waited for, as on Linux (see
// CommitStage): stopped then, the run would leave a set for the next run to install, or a mixed
// set. True when the run has succeeded meanwhile, and is not to be stopped.
bool WaitForTheRenames() {
    while (StopWouldSplitTheSet(CurrentCommitStage())) Sleep(5);
    return CurrentCommitStage() == CommitStage::InPlace;
}

BOOL WINAPI OnConsoleStop(DWORD event) {
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    const CommitStage stage = NoteInterrupt();
    if (stage == CommitStage::InPlace) return TRUE;
    if (interrupts.fetch_add(1) == 0) {
        requested.store(true);
        if (stage == CommitStage::Renaming) {
            Say(InterruptMessageStart());
            Say("zorvale-cli: interrupted while the files are put in place; they are all put in "
                "place first\n");
        }
        if (!closing) return TRUE;
        // Windows ends the process as soon as this returns: the run is given the time to stop
        // by itself (the program then ends before the wait does), and is stopped here if not.
        Sleep(kCloseGraceMilliseconds);
        if (WaitForTheRenames()) return TRUE;
        StopAtOnce("zorvale-cli: interrupted; nothing was written\n",
                   "zorvale-cli: interrupted; stopped at once\n");
    }
    if (WaitForTheRenames()) return TRUE;
    StopAtOnce("zorvale-cli: interrupted again; stopped at once, nothing was written\n",
               "zorvale-cli: interrupted again; stopped at once\n");
}

}  // namespace

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stderrIsTerminal = StandardErrorIsTerminal();
    // A program started with Ctrl-C ignored (start /b, or by a parent that asked so) keeps it
    // ignored: Windows then calls no handler for it, and the close of the console still comes.
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

// Windows zorvale-cli hands no run over to another program.
void HoldInterrupts(bool) {}

namespace {
[[maybe_unused]] const bool handlersFromTheStart = (InstallSignalHandlers(), true);
}  // namespace

const std::atomic<bool>& InterruptRequested() {
    return requested;
}

const char* InterruptMessageStart() {
    return stderrIsTerminal ? "\r\033[K" : "";
}

void PassEnded() {}

bool TakeTheLastWord() {
    return true;
}

int InterruptedExitStatus() {
    return kInterruptedStatus;
}

}  // namespace zorvale::cli
