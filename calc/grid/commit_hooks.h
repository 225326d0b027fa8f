#pragma once

#include <cstddef>
#include <functional>

namespace zorvale::commit_hooks {

// The moment between two renames of a set of outputs, where a process that is killed leaves
// some targets replaced and others not. Tests set `betweenRenames` to stop the commit there
// (after `renamed` renames), so that such a kill can be shown to be mended by the next run; the
// program never sets it.
inline std::function<void(std::size_t renamed)> betweenRenames;

inline void BetweenRenames(std::size_t renamed) {
    if (betweenRenames) betweenRenames(renamed);
}

// The moments just before the record of the renames is written (every file complete and synced)
// and just after (the record whole, no rename done), where an interrupt must still stop the run
// with nothing changed.
inline std::function<void()> beforeRecord;
inline std::function<void()> afterRecord;

inline void BeforeRecord() {
    if (beforeRecord) beforeRecord();
}
inline void AfterRecord() {
    if (afterRecord) afterRecord();
}

}  // namespace zorvale::commit_hooks
