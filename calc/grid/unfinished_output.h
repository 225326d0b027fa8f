#pragma once

#include <cstddef>
#include <string>

namespace zorvale {

// The temporary files of the outputs being written, kept where a front end that has to end the
// process at once (a second Ctrl-C) can find them and remove them, so that even then no
// temporary file stays behind. OutputFile records its file on creation and forgets it before
// the file is renamed into place or removed.
//
// There is room for as many files as a run has: a run reserves the places of all its files
// (every grid and every file beside one) before it creates the first, so that recording
// allocates nothing while the run writes. Places are never given back to the system, only
// reused, so that a signal handler never finds them gone.

// Makes sure that at least `count` more files can be recorded without allocating.
void ReserveUnfinishedOutputs(std::size_t count);

// Records the temporary file `path` and gives its place, or -1 when there is no memory for one
// more or the path is too long to keep. An empty path records a file that has no name (see
// platform_files.h): there is nothing to remove, since it goes with the process, but it counts
// as a file that was not finished.
int RecordUnfinishedOutput(const std::string& path);

// The file at `place` has a name now, `path`: an unnamed file got its temporary name.
void RenameUnfinishedOutput(int place, const std::string& path);

// Forgets the file recorded at `place` by RecordUnfinishedOutput; -1 is no file.
void ForgetUnfinishedOutput(int place);

// Removes every recorded file and gives how many files were unfinished, unnamed ones included.
// Takes no lock and allocates nothing, so that a signal handler may call it; the process is to
// end right after it.
int RemoveUnfinishedOutputs();

// Where the run's set of outputs is, for a signal handler to decide whether the run may still
// be stopped. One rule: until the record of the renames is complete (see commit_journal.h) an
// interrupt stops the run and nothing changes; once it is complete the renames are finished
// first, whatever comes, and the run ends as it would have. Once the outputs are in place the
// run has succeeded, whatever comes after. Lock-free, so that a handler may read and change it.
enum class CommitStage : int {
    Writing,               // the files are written and synced: an interrupt stops the run
    Interrupted,           // an interrupt came while they were: the run is to stop
    Recording,             // the record of the renames is written: an interrupt is held
    RecordingInterrupted,  // one came meanwhile: the record is removed again, the run stops
    Renaming,              // the record is complete: the renames are finished first
    InPlace,               // every output is in place
};
void SetCommitStage(CommitStage stage);
CommitStage CurrentCommitStage();

// For a signal handler: an interrupt came. Gives the stage it came in (and notes it: Writing
// becomes Interrupted, Recording becomes RecordingInterrupted).
CommitStage NoteInterrupt();

// Writing becomes Recording; false, and nothing changes, when an interrupt came first.
bool BeginRecording();

// The record is complete: Recording becomes Renaming. False when an interrupt came while it was
// written: the caller removes the record again and then sets Interrupted.
bool RecordIsComplete();

// Whether a stop at once would leave a record of renames to be finished, or some of them done.
inline bool StopWouldSplitTheSet(CommitStage stage) {
    return stage == CommitStage::Recording || stage == CommitStage::RecordingInterrupted ||
           stage == CommitStage::Renaming;
}

}  // namespace zorvale
