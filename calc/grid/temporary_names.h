#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace zorvale {

// The names of the files a run writes before they are complete: hidden, beside the target and
// named after it, with the id of the process that made them, as in
// ".july.asc.zorvale-4242-0f3a9c1e.tmp". A file that a driver writes beside such a file keeps
// its name and adds to it (".july.tif.zorvale-4242-0f3a9c1e.tmp.aux.xml"). The target's name is
// shortened so that the whole fits wherever the target's own name fits; a cut never splits a
// UTF-8 character, and a cut name ends in a hash of the whole ("~" and 16 hex digits), so that
// two targets never share the names of their temporary files.

// A fresh temporary name for `target` (a path), ending in `ending` (".tmp" for a file being
// written, ".old" for the earlier file kept while a set of files replaces its targets). Unique
// in practice; the caller creates it exclusively and asks again if it exists.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target, const char* ending);

// Removes the temporary files in `folder` that no run still going holds, whatever target they
// were made for: those of a run killed (SIGKILL, a power cut) or stopped at once. A run holds
// its ".tmp" files by a lock on each (see platform::LockFile); a file a driver wrote beside one
// goes with it. The ".old" copies of replaced files are made only by a run that holds the
// folder's lock, so they are removed only when `folderLocked` (the caller holds it). Files whose
// names `keep` holds (those of a record of renames still to be finished) stay, as does every other
// file. Where the file system takes no locks, a file whose process is gone counts as stale.
// Gives how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder, const std::set<std::string>& keep,
                           bool folderLocked);

}  // namespace zorvale
