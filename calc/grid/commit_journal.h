#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zorvale {

// The record a set of outputs writes before it renames its first file into place, so that a
// process killed between two renames (SIGKILL, a power cut) leaves no mixed set: the next run
// that names any of those outputs finishes the renames from the record before it reads
// anything, and only then lets the hidden copies of the old files go.
//
// The record is a small hidden file beside the outputs (".zorvale-commit.zorvale-PID-HEX.journal",
// one in each folder the set writes into), written and synced before the first rename and
// removed after the last.

// One rename of the set: `temporary` over `target` (the old file kept as the hard link `kept`,
// empty when there was none or none could be made), or, for a file the set removes, `target`
// moved aside to `kept`.
struct CommittedFile {
    bool removal = false;
    std::filesystem::path target;
    std::filesystem::path temporary;  // empty for a removal
    std::filesystem::path kept;
    bool existed = false;  // a file was at the target before
};

class CommitJournal {
  public:
    // Writes and syncs the record of `files` in every folder they go to. On failure returns
    // false, sets `error` and leaves no record.
    // `sync`: the record is on the disk before the renames begin, for a power cut among them;
    // without, it still outlives a killed process.
    bool Write(const std::vector<CommittedFile>& files, bool sync, std::string& error);
    // The renames are over (done, or undone): the record goes.
    void Remove();
    // The folders the set writes into, for syncing their names.
    const std::vector<std::filesystem::path>& folders() const { return folders_; }

  private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> records_;
};

// Finishes every set of outputs whose renames a killed process left half done, and whose record
// names one of `targets` (paths as a run names its outputs): the renames left are done, the
// old files' hidden copies and the record removed. Where the renames cannot be finished (a
// temporary file is gone) they are undone instead, from the hidden copies. Records of a
// process still running are left alone. Gives how many sets it finished or undid.
int FinishInterruptedCommits(const std::vector<std::string>& targets);

}  // namespace zorvale
