#include "calc/grid/commit_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "calc/grid/file_identity.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"
#include "calc/grid/temporary_names.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// ".zorvale-commit.zorvale-PID-HEX.journal": TemporaryPathFor's name for this stem.
constexpr std::string_view kStem = "zorvale-commit";
constexpr std::string_view kPrefix = ".zorvale-commit.zorvale-";
constexpr std::string_view kEnding = ".journal";
// The fields of a record are separated by NUL, which no path holds; the last field says the
// record is whole.
constexpr std::string_view kHeader = "zorvale commit record 2";
// A record of the build before, whose files carry no identity.
constexpr std::string_view kFirstHeader = "zorvale commit record 1";
constexpr std::string_view kEnd = "end";

fs::path FolderOf(const fs::path& file) {
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

// One spelling of a path, whatever folder the run starts in and whatever links lead to it.
fs::path Key(const fs::path& path) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : key;
}

// The id of the process that wrote the record named `name`, or 0 when it is no record.
long MakerOf(const std::string& name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kEnding)) return 0;
    long pid = 0;
    const char* start = name.data() + kPrefix.size();
    const auto [end, ec] = std::from_chars(start, name.data() + name.size(), pid);
    if (ec != std::errc() || pid <= 0 || *end != '-') return 0;
    return pid;
}

std::string Text(const std::vector<fs::path>& records, const std::vector<CommittedFile>& files) {
    std::string text(kHeader);
    const auto field = [&](std::string_view value) {
        text.push_back('\0');
        text.append(value);
    };
    for (const fs::path& record : records) {
        field("record");
        field(TextOf(record));
    }
    for (const CommittedFile& file : files) {
        field(file.removal ? "remove" : "put");
        field(TextOf(file.target));
        field(TextOf(file.temporary));
        field(TextOf(file.kept));
        field(file.existed ? "1" : "0");
        field(file.identity);
    }
    field(kEnd);
    return text;
}

struct Record {
    long maker = 0;
    std::vector<fs::path> records;
    std::vector<CommittedFile> files;
};

// The record in `text`; false when it is not whole: then the process was killed while it
// wrote the record, before any rename.
bool Parse(const std::string& text, Record& record) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        fields.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    if (fields.size() < 2 || fields.back() != kEnd) return false;
    if (fields.front() != kHeader && fields.front() != kFirstHeader) return false;
    const std::size_t perFile = fields.front() == kHeader ? 6 : 5;
    for (std::size_t i = 1; i + 1 < fields.size();) {
        if (fields[i] == "record" && i + 2 < fields.size()) {
            record.records.emplace_back(PathOf(fields[i + 1]));
            i += 2;
        } else if ((fields[i] == "put" || fields[i] == "remove") && i + perFile < fields.size()) {
            CommittedFile file;
            file.removal = fields[i] == "remove";
            file.target = PathOf(fields[i + 1]);
            file.temporary = PathOf(fields[i + 2]);
            file.kept = PathOf(fields[i + 3]);
            file.existed = fields[i + 4] == "1";
            if (perFile == 6) file.identity = fields[i + 5];
            record.files.push_back(std::move(file));
            i += perFile;
        } else {
            return false;
        }
    }
    return true;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return Exists(a) && Exists(b) && fs::equivalent(a, b, ec);
}

// Where a file of the set stands now.
enum class Stage {
    Done,     // renamed into place (or, for a removal, moved aside)
    Pending,  // not yet: the target holds the file it held before the set
    Newer,    // the target holds a file that came after the set: it is kept
};

Stage StageOf(const CommittedFile& file) {
    if (file.removal) {
        if (!Exists(file.target)) return Stage::Done;
        if (file.identity.empty() || platform::IdentityOf(TextOf(file.target)) == file.identity) {
            return Stage::Pending;
        }
        return Stage::Newer;
    }
    if (!file.identity.empty()) {
        if (platform::IdentityOf(TextOf(file.target)) == file.identity) return Stage::Done;
    } else if (!Exists(file.temporary) && Exists(file.target) &&
               !SameFile(file.target, file.kept)) {
        return Stage::Done;  // a record of the build before: renamed, as far as can be told
    }
    // The old file still in place: its copy is a link to it; or there was none, and still is
    // none; or there is no copy to tell by (a file system without hard links).
    if (Exists(file.kept)) return SameFile(file.target, file.kept) ? Stage::Pending : Stage::Newer;
    if (!file.existed) return Exists(file.target) ? Stage::Newer : Stage::Pending;
    return Exists(file.target) ? Stage::Pending : Stage::Newer;
}

std::string Names(const std::vector<fs::path>& paths) {
    std::string names;
    for (const fs::path& path : paths) names += (names.empty() ? "" : ", ") + TextOf(path);
    return names;
}

// Puts the set in place, or back as it was, and says which. Every temporary file and every
// copy of an old file goes. A rename that fails sets `failure` and leaves the rest as it is,
// for a later run to finish from the record.
std::string Recover(const Record& record, std::string& failure) {
    std::vector<Stage> stages;
    for (const CommittedFile& file : record.files) stages.push_back(StageOf(file));
    // Only a temporary file removed by someone else since makes the set impossible to finish.
    bool finishable = true;
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const CommittedFile& file = record.files[i];
        if (stages[i] == Stage::Pending && !file.removal && !Exists(file.temporary)) {
            finishable = false;
        }
    }
    std::vector<fs::path> changed;
    std::vector<fs::path> newer;
    std::vector<fs::path> stuck;  // could not be put back
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const CommittedFile& file = record.files[i];
        std::error_code ec;
        if (stages[i] == Stage::Newer) {
            newer.push_back(file.target);
        } else if (finishable && stages[i] == Stage::Pending) {
            if (file.removal) {
                fs::remove(file.target, ec);
            } else {
                const auto existing = fs::status(file.target, ec);
                if (!ec && fs::exists(existing)) {
                    fs::permissions(file.temporary, existing.permissions(), ec);
                }
                ec = std::make_error_code(
                    std::errc(platform::RenameOver(TextOf(file.temporary), TextOf(file.target))));
                if (!ec) changed.push_back(file.target);
            }
            if (ec) {
                failure = TextOf(file.target) + ": cannot finish the interrupted run of PID " +
                          std::to_string(record.maker) + ": " + ec.message();
                return {};
            }
        } else if (!finishable && stages[i] == Stage::Done) {
            // A rename between two links of one file does nothing: the copy would stay.
            if (Exists(file.kept) && !Exists(file.target)) {
                fs::rename(file.kept, file.target, ec);
            } else if (Exists(file.kept) && !file.removal) {
                ec = std::make_error_code(
                    std::errc(platform::RenameOver(TextOf(file.kept), TextOf(file.target))));
            } else if (!file.existed && !file.removal) {
                fs::remove(file.target, ec);
            } else {
                ec = std::make_error_code(std::errc::operation_not_supported);
            }
            (ec ? stuck : changed).push_back(file.target);
        }
    }
    std::set<fs::path> folders;
    for (const CommittedFile& file : record.files) folders.insert(FolderOf(file.target));
    for (const fs::path& folder : folders) platform::SyncPath(TextOf(folder));
    for (const CommittedFile& file : record.files) {
        std::error_code ec;
        if (!file.temporary.empty()) fs::remove(file.temporary, ec);
        if (!file.kept.empty()) fs::remove(file.kept, ec);
    }
    const std::string run = "the interrupted run of PID " + std::to_string(record.maker);
    std::string note;
    if (finishable && !changed.empty()) {
        note = "finished " + run + ": wrote months " + Names(changed);
    } else if (!finishable && !changed.empty()) {
        note = "undid " + run + ", as a file of it was gone: put back " + Names(changed);
    }
    if (note.empty() && (!newer.empty() || !stuck.empty())) note = "left " + run + " undone";
    if (!newer.empty()) note += "; kept the newer " + Names(newer);
    if (!stuck.empty()) note += "; could not put back the earlier " + Names(stuck);
    return note;
}

// The whole text of the file at `path`, closed again before it returns (Windows removes no
// file that is open). False when it cannot be read.
bool ReadWhole(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return !in.bad();
}

// The records of renames in `folder`, and which process made each.
std::vector<std::pair<fs::path, long>> RecordsIn(const fs::path& folder) {
    std::vector<std::pair<fs::path, long>> found;
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec); !ec && entry != fs::directory_iterator();
         entry.increment(ec)) {
        if (const long maker = MakerOf(TextOf(entry->path().filename())); maker != 0) {
            found.emplace_back(entry->path(), maker);
        }
    }
    return found;
}

}  // namespace

fs::path RecordFolderOf(const fs::path& file) {
    return FolderOf(Key(file));
}

FolderLocks::FolderLocks(std::vector<fs::path> folders) {
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& folder : folders) {
        const int lock = platform::LockFolder(TextOf(folder));
        if (lock < 0) held_ = false;
        locks_.push_back(lock);
    }
}

FolderLocks::~FolderLocks() {
    for (auto lock = locks_.rbegin(); lock != locks_.rend(); ++lock) platform::UnlockFolder(*lock);
}

bool CommitJournal::Write(const std::vector<CommittedFile>& files, bool sync, std::string& error) {
    std::vector<CommittedFile> keyed = files;
    for (CommittedFile& file : keyed) {
        file.identity = platform::IdentityOf(TextOf(file.removal ? file.target : file.temporary));
        file.target = Key(file.target);
        if (!file.temporary.empty()) file.temporary = Key(file.temporary);
        if (!file.kept.empty()) file.kept = Key(file.kept);
        const fs::path folder = FolderOf(file.target);
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
            folders_.push_back(folder);
        }
    }
    for (const fs::path& folder : folders_) {
        records_.push_back(TemporaryPathFor(folder / kStem, kEnding.data()));
    }
    const std::string text = Text(records_, keyed);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const std::string path = TextOf(records_[i]);
        const int fd = platform::CreateExclusive(path);
        int failure = fd < 0 ? errno : platform::WriteAll(fd, text.data(), text.size());
        if (failure == 0 && sync) failure = platform::SyncDescriptor(fd);
        if (fd >= 0 && platform::Close(fd) != 0 && failure == 0) failure = EIO;
        if (fd >= 0 && failure == 0 && sync) failure = platform::SyncPath(TextOf(folders_[i]));
        if (failure != 0) {
            error = TextOf(folders_[i]) +
                    ": cannot record the files about to be replaced: " + std::strerror(failure);
            if (fd < 0) records_.resize(i);
            Remove();
            return false;
        }
    }
    return true;
}

void CommitJournal::Remove() {
    for (const fs::path& record : records_) {
        std::error_code ec;
        fs::remove(record, ec);
    }
    records_.clear();
}

Recovery FinishInterruptedCommits(const std::vector<std::string>& targets) {
    std::set<fs::path> named;
    std::set<fs::path> folders;
    for (const std::string& target : targets) {
        if (target.empty() || target == "-") continue;
        const fs::path key = Key(ResolvedTarget(target));
        named.insert(key);
        folders.insert(FolderOf(key));
    }
    Recovery recovery;
    // The records are found first, then each is mended while every folder it writes into is
    // held: a run still putting that set in place is waited for, and then it is gone.
    std::vector<std::pair<fs::path, long>> found;
    for (const fs::path& folder : folders) {
        for (auto& record : RecordsIn(folder)) found.push_back(std::move(record));
    }
    for (const auto& [path, maker] : found) {
        std::string text;
        if (!ReadWhole(path, text)) continue;
        Record record;
        record.maker = maker;
        const bool whole = Parse(text, record);
        std::vector<fs::path> recordFolders{FolderOf(path)};
        for (const CommittedFile& file : record.files) {
            recordFolders.push_back(FolderOf(file.target));
        }
        const FolderLocks locks(recordFolders);
        // Where there are no locks, a record is taken for that of a gone run when its process
        // is gone, as best it can be told.
        if (!locks.held() &&
            (maker == platform::ThisProcess() || !platform::ProcessIsGone(maker))) {
            continue;
        }
        // Read again: the run it waited for removed it, or a run before mended it.
        text.clear();
        if (!Exists(path) || !ReadWhole(path, text)) continue;
        record = Record{};
        record.maker = maker;
        std::vector<fs::path> toRemove{path};
        if (Parse(text, record)) {
            const bool ours = std::any_of(
                record.files.begin(), record.files.end(),
                [&](const CommittedFile& file) { return named.count(file.target) != 0; });
            if (!ours) continue;
            std::string failure;
            if (std::string note = Recover(record, failure); !note.empty()) {
                recovery.notes.push_back(std::move(note));
            }
            if (!failure.empty()) {
                recovery.error = std::move(failure);
                return recovery;
            }
            toRemove.insert(toRemove.end(), record.records.begin(), record.records.end());
        } else if (whole) {
            continue;  // whole before, not now: not a record of this program
        }
        // A record that was not whole was cut short as it was written, before any rename.
        for (const fs::path& remove : toRemove) {
            std::error_code ec;
            if (!fs::remove(remove, ec) && ec && Exists(remove)) {
                recovery.error = TextOf(remove) +
                                 ": cannot remove the record of the interrupted run of PID " +
                                 std::to_string(maker) + ": " + ec.message() +
                                 "; remove it by hand before the next run";
                return recovery;
            }
        }
    }
    // What is left of runs that are gone: their temporary files (killed while writing, or
    // syncing) and copies of replaced files, but for those of records still to be mended.
    for (const fs::path& folder : folders) {
        const FolderLocks locks({folder});
        std::set<std::string> keep;
        for (const auto& [path, maker] : RecordsIn(folder)) {
            std::string text;
            Record record;
            if (!ReadWhole(path, text) || !Parse(text, record)) continue;
            for (const CommittedFile& file : record.files) {
                for (const fs::path* name : {&file.temporary, &file.kept}) {
                    if (!name->empty() && FolderOf(*name) == folder) {
                        keep.insert(TextOf(name->filename()));
                    }
                }
            }
        }
        RemoveStaleTemporaries(folder, keep, locks.held());
    }
    return recovery;
}

}  // namespace zorvale
