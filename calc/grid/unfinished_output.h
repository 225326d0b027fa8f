#pragma once

#include <string>

namespace zorvale {

// The temporary file of the grid being written, kept where a front end that has to end the
// process at once (a second Ctrl-C) can find it and remove it, so that even then no temporary
// file stays behind. OutputFile records its file on creation and forgets it before the file
// is renamed into place or removed.
//
// One file is recorded at a time, the first one made: a run of the command-line tool writes
// one grid. Further files written at the same time are simply not recorded.

// Records `path`. False when another file is recorded already or the path is too long to keep.
bool RecordUnfinishedOutput(const std::string& path);

// Forgets the file recorded by the caller's successful RecordUnfinishedOutput.
void ForgetUnfinishedOutput();

// The recorded file, or null. Takes no lock and allocates nothing, so that a signal handler may
// call it.
const char* UnfinishedOutputPath();

}  // namespace zorvale
