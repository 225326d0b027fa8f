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
// be stopped: while the outputs are renamed into place a stop would leave some replaced and
// others not, so a front end waits for the renames; once they are in place the run has
// succeeded, whatever comes after. Lock-free, so that a handler may read it.
enum class CommitStage : int { Writing, Renaming, InPlace };
void SetCommitStage(CommitStage stage);
CommitStage CurrentCommitStage();

}  // namespace zorvale
