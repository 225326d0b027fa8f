#pragma once

#include <filesystem>
#include <string>

namespace zorvale {

// The names of the files a run writes before they are complete: hidden, beside the target and
// named after it, with the id of the process that made them, as in
// ".july.asc.zorvale-4242-0f3a9c1e.tmp". A file that a driver writes beside such a file keeps
// its name and adds to it (".july.tif.zorvale-4242-0f3a9c1e.tmp.aux.xml"). The target's name is
// shortened so that the whole fits wherever the target's own name fits; a cut never splits a
// UTF-8 character.

// A fresh temporary name for `target` (a path), ending in `ending` (".tmp" for a file being
// written, ".old" for the earlier file kept while a set of files replaces its targets). Unique
// in practice; the caller creates it exclusively and asks again if it exists.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target, const char* ending);

// Removes the temporary files of `target` left by processes that are gone (a run killed
// with SIGKILL, or stopped at once during its renames): those made for this target's name,
// whatever their ending. Files of a process still running are kept, as is every other file.
// Gives how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

}  // namespace zorvale
