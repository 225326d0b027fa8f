#pragma once

// How zorvale-cli reacts to signals: the one place with POSIX signal calls.

#include <atomic>

namespace zorvale::cli {

// Ctrl-C (SIGINT), SIGHUP (the terminal went away) and SIGTERM interrupt the run. The first of
// them sets the flag of InterruptRequested(), which the pass polls: it stops, removes its
// temporary file and leaves an existing output as it was, and the program ends with
// InterruptedExitStatus(). A second one, for a run that is slow to stop, ends the program at
// once with 128 + its number, after removing the temporary files of the grids being written;
// so does a run still going 0.4 s after the first (blocked in a call that polls nothing: a
// FIFO's open, a silent pipe's read, the raster library).
// Once the outputs are complete one rule holds (see CommitStage): until the record of their
// renames is written whole, an interrupt stops the run and nothing changes; while the record is
// written and the outputs are renamed into place, interrupts are held (the watchdog and a
// second interrupt wait too): the record is removed again, or, once whole, the renames end
// first and the run ends as it would have, with a note that it was interrupted. After the
// outputs are in place an interrupt changes nothing.
// A file-size limit (SIGXFSZ) and a reader of standard output that went away (SIGPIPE) become
// a failed write rather than the end of the process.
void InstallSignalHandlers();

// Holds SIGINT, SIGHUP and SIGTERM back (pending, not lost) while `hold`, else lets them
// through again: across the start of another program, which takes them once it has its own
// handlers in place.
void HoldInterrupts(bool hold);

// True once an interrupt came; for PassOptions::cancel.
const std::atomic<bool>& InterruptRequested();

// What starts the message of an interrupt: on a terminal, a return to the start of the line
// and its clearing, so that the "^C" the terminal echoed does not stay beside the message;
// elsewhere nothing.
const char* InterruptMessageStart();

// The pass has returned and the run only reports its outcome: a run that stops slowly after an
// interrupt is no longer stopped from outside, which would say so a second time.
void PassEnded();

// True for whichever comes first of the run saying it was interrupted and a stop from outside
// (a second interrupt, the watchdog) saying so: the other says nothing, so that the message is
// given once. A run that gets false is being ended: it waits for that.
bool TakeTheLastWord();

// 128 + the number of the signal that interrupted the run, as a shell reports a program that a
// signal ended: 130 for Ctrl-C, 129 for SIGHUP, 143 for SIGTERM.
int InterruptedExitStatus();

}  // namespace zorvale::cli
