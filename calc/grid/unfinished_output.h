#pragma once

#include <string>

namespace zorvale {

// The temporary files of the grids being written, kept where a front end that has to end the
// process at once (a second Ctrl-C) can find them and remove them, so that even then no
// temporary file stays behind. OutputFile records its file on creation and forgets it before
// the file is renamed into place or removed.
//
// A run writes one grid, or one for each month asked: room for kUnfinishedOutputs files at a
// time. Files beyond them are simply not recorded.
inline constexpr int kUnfinishedOutputs = 16;

// Records `path` and gives its place, or -1 when every place is taken or the path is too long
// to keep.
int RecordUnfinishedOutput(const std::string& path);

// Forgets the file recorded at `place` by RecordUnfinishedOutput.
void ForgetUnfinishedOutput(int place);

// The file recorded at `place` (0 to kUnfinishedOutputs - 1), or null. Takes no lock and
// allocates nothing, so that a signal handler may call it.
const char* UnfinishedOutputPath(int place);

}  // namespace zorvale
