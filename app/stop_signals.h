#pragma once

namespace zorvale {

// How the desktop program ends when it is stopped from outside: a logout or a shutdown
// (SIGTERM), its terminal closing (SIGHUP), Ctrl-C in it (SIGINT). It ends at once with
// 128 + the signal's number, as zorvale-cli does, after removing the temporary files of the
// grids a run is writing: every existing output stays as it was and nothing is left behind.
// While a run renames its outputs into place the end waits for the renames, so that the
// outputs are either all the new ones or all the old ones. The one place with these POSIX
// calls of the desktop program.
void InstallStopHandlers();

}  // namespace zorvale
