#include "calc/grid/commit_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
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
constexpr std::string_view kHeader = "zorvale commit record 1";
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
    }
    field(kEnd);
    return text;
}

struct Record {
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
    if (fields.size() < 2 || fields.front() != kHeader || fields.back() != kEnd) return false;
    for (std::size_t i = 1; i + 1 < fields.size();) {
        if (fields[i] == "record" && i + 2 < fields.size()) {
            record.records.emplace_back(fields[i + 1]);
            i += 2;
        } else if ((fields[i] == "put" || fields[i] == "remove") && i + 5 < fields.size()) {
            CommittedFile file;
            file.removal = fields[i] == "remove";
            file.target = PathOf(fields[i + 1]);
            file.temporary = PathOf(fields[i + 2]);
            file.kept = PathOf(fields[i + 3]);
            file.existed = fields[i + 4] == "1";
            record.files.push_back(std::move(file));
            i += 5;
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

// The renames left: every temporary file still there takes its target's place.
void Finish(const Record& record) {
    for (const CommittedFile& file : record.files) {
        std::error_code ec;
        if (file.removal) {
            if (Exists(file.target) && !Exists(file.kept)) fs::remove(file.target, ec);
            continue;
        }
        if (!Exists(file.temporary)) continue;
        const auto existing = fs::status(file.target, ec);
        if (!ec && fs::exists(existing)) {
            fs::permissions(file.temporary, existing.permissions(), ec);
        }
        fs::rename(file.temporary, file.target, ec);
    }
}

// Every rename undone: the old files back from their copies, the new ones removed.
void Undo(const Record& record) {
    for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
        std::error_code ec;
        if (file->removal) {
            if (Exists(file->kept)) fs::rename(file->kept, file->target, ec);
        } else if (Exists(file->temporary)) {
            // Not renamed: the target is the old file still, and its copy one link too many.
            fs::remove(file->temporary, ec);
            if (!file->kept.empty()) fs::remove(file->kept, ec);
        } else if (Exists(file->kept)) {
            // A rename between two links of one file does nothing: the copy would stay.
            if (fs::equivalent(file->kept, file->target, ec)) {
                fs::remove(file->kept, ec);
            } else {
                fs::rename(file->kept, file->target, ec);
            }
        } else if (!file->existed) {
            fs::remove(file->target, ec);
        }
    }
}

void Recover(const Record& record) {
    // Each temporary file is either still there or already the target; only a file removed
    // by someone else since makes the set impossible to finish. A target that is still the
    // file its copy keeps was not renamed over.
    const bool finishable =
        std::all_of(record.files.begin(), record.files.end(), [](const CommittedFile& file) {
            if (file.removal || Exists(file.temporary)) return true;
            std::error_code ec;
            const bool old = Exists(file.kept) && fs::equivalent(file.target, file.kept, ec);
            return Exists(file.target) && !old;
        });
    std::set<fs::path> folders;
    for (const CommittedFile& file : record.files) folders.insert(FolderOf(file.target));
    if (finishable) {
        Finish(record);
        for (const fs::path& folder : folders) platform::SyncPath(TextOf(folder));
        for (const CommittedFile& file : record.files) {
            std::error_code ec;
            if (!file.kept.empty()) fs::remove(file.kept, ec);
        }
    } else {
        Undo(record);
        for (const fs::path& folder : folders) platform::SyncPath(TextOf(folder));
    }
    for (const fs::path& path : record.records) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}

}  // namespace

bool CommitJournal::Write(const std::vector<CommittedFile>& files, bool sync, std::string& error) {
    std::vector<CommittedFile> keyed = files;
    for (CommittedFile& file : keyed) {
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

int FinishInterruptedCommits(const std::vector<std::string>& targets) {
    std::set<fs::path> named;
    std::set<fs::path> folders;
    for (const std::string& target : targets) {
        if (target.empty() || target == "-") continue;
        const fs::path key = Key(ResolvedTarget(target));
        named.insert(key);
        folders.insert(FolderOf(key));
    }
    int recovered = 0;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::directory_iterator entry(folder, ec); !ec && entry != fs::directory_iterator();
             entry.increment(ec)) {
            const long maker = MakerOf(TextOf(entry->path().filename()));
            if (maker != 0 && maker != platform::ThisProcess() && platform::ProcessIsGone(maker)) {
                found.push_back(entry->path());
            }
        }
        for (const fs::path& path : found) {
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            Record record;
            if (!Parse(text, record)) {
                // Killed while writing it: no rename had begun.
                fs::remove(path, ec);
                continue;
            }
            const bool ours = std::any_of(
                record.files.begin(), record.files.end(),
                [&](const CommittedFile& file) { return named.count(file.target) != 0; });
            if (!ours) continue;
            Recover(record);
            ++recovered;
        }
    }
    return recovered;
}

}  // namespace zorvale
