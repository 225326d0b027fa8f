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
// removed after the last. A run writes it, renames and removes it only while it holds the lock of
// every folder the set writes into (FolderLocks): so a record whose folder nobody holds is that
// of a run that is gone, whatever became of its process id, and two runs never rename into one
// folder at once. A record names each file it puts in place (and each it removes) by its
// identity too: a target that holds another file since (a later run's) is never replaced from
// it.

// One rename of the set: `temporary` over `target` (the old file kept as the hard link `kept`,
// empty when there was none or none could be made), or, for a file the set removes, `target`
// moved aside to `kept`.
struct CommittedFile {
    bool removal = false;
    std::filesystem::path target;
    std::filesystem::path temporary;  // empty for a removal
    std::filesystem::path kept;
    bool existed = false;  // a file was at the target before
    // What the file this set puts in place is (the temporary file's identity), or, for a removal,
    // the file it removes (see platform::IdentityOf); set by CommitJournal::Write.
    std::string identity;
};

// Holds the locks of `folders` (see platform::LockFolder), taken in one order by every run so
// that no two wait for each other, until it goes.
class FolderLocks {
  public:
    explicit FolderLocks(std::vector<std::filesystem::path> folders);
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;
    // False where a folder takes no locks (its file system has none).
    bool held() const { return held_; }

  private:
    std::vector<int> locks_;
    bool held_ = true;
};

// The folder a file is in, as a record of renames names it (absolute, through links).
std::filesystem::path RecordFolderOf(const std::filesystem::path& file);

class CommitJournal {
  public:
    // Writes and syncs the record of `files` in every folder they go to. On failure returns
    // false, sets `error` and leaves no record.
    // `sync`: the record is on the disk before the renames begin, for a power cut among them;
    // without, it still outlives a killed process.
    // The caller holds the locks of the folders (FolderLocks).
    bool Write(const std::vector<CommittedFile>& files, bool sync, std::string& error);
    // The renames are over (done, or undone): the record goes.
    void Remove();
    // The folders the set writes into, for syncing their names.
    const std::vector<std::filesystem::path>& folders() const { return folders_; }

  private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> records_;
};

// What FinishInterruptedCommits did.
struct Recovery {
    // One line for each set it finished or undid, for the user: "finished the interrupted run of
    // PID 4242: wrote months ..." or "undid the interrupted run of PID 4242 ...".
    std::vector<std::string> notes;
    // A record that could not be removed once its set was mended: the run must stop, or a later
    // one would read it again. Empty when all is well.
    std::string error;
};

// Finishes every set of outputs whose renames a killed run left half done, and whose record
// names one of `targets` (paths as a run names its outputs): the renames left are done, the
// old files' hidden copies and the record removed. Where the renames cannot be finished (a
// temporary file is gone) they are undone instead, from the hidden copies. A target that holds
// a newer file than the set's is kept either way. Records of a run still going (one that holds
// their folders' locks) are waited for. Then removes, in each folder of `targets`, the temporary
// files no run holds (see RemoveStaleTemporaries) but those of records still to be finished.
Recovery FinishInterruptedCommits(const std::vector<std::string>& targets);

}  // namespace zorvale
