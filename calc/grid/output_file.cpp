#include "calc/grid/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "calc/grid/file_identity.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"
#include "calc/grid/temporary_names.h"
#include "calc/grid/unfinished_output.h"

namespace zorvale {
namespace fs = std::filesystem;

namespace {

// Why `target` could not be created, from the error number of the attempt: a folder that does
// not exist is named, since the system's "No such file or directory" seems to speak of the
// file itself.
std::string CannotCreate(const std::string& target, std::string_view what, int errorNumber) {
    std::string reason = std::strerror(errorNumber);
    if (errorNumber == ENOENT) {
        const fs::path folder = PathOf(target).parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::exists(folder, ec) && !ec) {
            reason = "the folder " + TextOf(folder) + " does not exist";
        }
    }
    return target + ": cannot create " + std::string(what) + ": " + reason;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& target, std::string& error,
                                               std::string_view what) {
    return Make(target, false, error, what);
}

std::unique_ptr<OutputFile> OutputFile::CreateNamed(const std::string& target, std::string& error,
                                                    std::string_view what) {
    std::unique_ptr<OutputFile> out = Make(target, true, error, what);
    if (out && out->mode_ != Mode::Named) {
        error = target + ": is not a regular file; a raster cannot be written as a stream";
        return nullptr;
    }
    if (out && out->fd_ >= 0) {
        // The writer opens the file by its name; this descriptor only reserved the name.
        platform::Close(out->fd_);
        out->fd_ = -1;
    }
    return out;
}

std::unique_ptr<OutputFile> OutputFile::Make(const std::string& target, bool named,
                                             std::string& error, std::string_view what) {
    if (target.empty()) {
        error = "No temperature grid was named.";
        return nullptr;
    }
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->shownName_ = target;
    switch (KindOfTarget(target)) {
        case TargetKind::Folder:
            error = target + ": is a folder, not a file";
            return nullptr;
        case TargetKind::BlockDevice:
            error = target + ": is a block device; choose another file for the temperatures";
            return nullptr;
        case TargetKind::Device:
            error = DeviceRefusal(target);
            return nullptr;
        case TargetKind::Stream:
            out->mode_ = Mode::Stream;
            out->target_ = target;
            out->fd_ = platform::OpenStream(target);
            if (out->fd_ < 0) {
                error = CannotCreate(target, what, errno);
                return nullptr;
            }
            return out;
        case TargetKind::New:
        case TargetKind::RegularFile:
            break;
    }
    // Writing through a link replaces the file it points to, and keeps the link.
    out->target_ = ResolvedTarget(target);
    const fs::path folder =
        out->target_.parent_path().empty() ? fs::path(".") : out->target_.parent_path();
    if (!named) out->fd_ = platform::OpenUnnamedIn(TextOf(folder));
    if (out->fd_ >= 0) {
        out->mode_ = Mode::Unnamed;
        // Locked before it has a name, so that no run ever finds it named and free.
        out->lock_ = platform::Duplicate(out->fd_);
        if (out->lock_ >= 0) platform::LockFile(out->lock_, true);
        out->recorded_ = RecordUnfinishedOutput("");
        return out;
    }
    // A unique name that no other run uses; creating it exclusively refuses a name that
    // exists, so a file left by another run is never reused or truncated.
    out->mode_ = Mode::Named;
    for (int attempt = 0; attempt < 100; ++attempt) {
        out->temporary_ = TemporaryPathFor(out->target_, ".tmp");
        out->fd_ = platform::CreateExclusive(TextOf(out->temporary_));
        if (out->fd_ >= 0 && out->HoldTemporary()) break;
        if (out->fd_ < 0 && errno != EEXIST) break;
    }
    if (out->fd_ < 0) {
        error = CannotCreate(target, what, errno);
        out->temporary_.clear();
        return nullptr;
    }
    out->recorded_ = RecordUnfinishedOutput(TextOf(out->temporary_));
    return out;
}

// Locks the named temporary file just created, which shows that a run still writes it. Another
// run that found it in the moment before and took it for a stale one removed it: then false, and
// the caller makes another.
bool OutputFile::HoldTemporary() {
    lock_ = platform::OpenToLock(TextOf(temporary_));
    if (lock_ < 0) {
        if (errno != ENOENT) return true;  // it cannot be locked, only written
    } else if (platform::LockFile(lock_, true) != 0) {
        return true;  // a file system without locks
    } else if (platform::IdentityOfOpen(lock_) == platform::IdentityOf(TextOf(temporary_))) {
        return true;
    }
    if (lock_ >= 0) platform::Close(lock_);
    lock_ = -1;
    platform::Close(fd_);
    fd_ = -1;
    errno = EEXIST;
    return false;
}

std::unique_ptr<OutputFile> OutputFile::AlreadyWritten(const std::string& written,
                                                       const std::string& target) {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->mode_ = Mode::Named;
    out->shownName_ = target;
    out->target_ = ResolvedTarget(target);
    out->temporary_ = PathOf(written);
    out->recorded_ = RecordUnfinishedOutput(written);
    return out;
}

std::unique_ptr<OutputFile> OutputFile::ToStandardOutput() {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->mode_ = Mode::StandardOutput;
    out->shownName_ = "standard output";
    // What the program printed before goes first; from here on writes go straight to the
    // descriptor.
    std::fflush(stdout);
    out->fd_ = 1;
    return out;
}

std::unique_ptr<OutputFile> OutputFile::Nowhere() {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->mode_ = Mode::Nowhere;
    return out;
}

OutputFile::~OutputFile() {
    ForgetUnfinishedOutput(recorded_);
    if (fd_ >= 0 && mode_ != Mode::StandardOutput) platform::Close(fd_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
    if (lock_ >= 0) platform::Close(lock_);
}

bool OutputFile::Fail(const std::string& what, int errorNumber) {
    if (!failed_) {
        failed_ = true;
        error_ = shownName_ + ": " + what + ": " + std::strerror(errorNumber);
    }
    return false;
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (failed_) return false;
    if (size == 0 || mode_ == Mode::Nowhere) return true;
    if (const int failure = platform::WriteAll(fd_, data, size)) {
        return Fail("cannot write", failure);
    }
    return true;
}

// An unnamed file, complete, gets its temporary name: a hard link from the kernel's name for
// the descriptor. A link cannot replace an existing file, so the target itself is reached by
// a rename afterwards, as from any named temporary file.
bool OutputFile::GiveName() {
    int failure = EEXIST;
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        temporary_ = TemporaryPathFor(target_, ".tmp");
        failure = platform::NameUnnamed(fd_, TextOf(temporary_));
    }
    if (failure != 0) {
        temporary_.clear();
        return Fail("cannot replace the file", failure);
    }
    mode_ = Mode::Named;
    RenameUnfinishedOutput(recorded_, TextOf(temporary_));
    return true;
}

bool OutputFile::FinishWriting(bool sync) {
    if (failed_) return false;
    if (mode_ == Mode::StandardOutput || mode_ == Mode::Nowhere) return true;
    // A file that will replace its target is on the disk before it does (a file another writer
    // wrote at temporary_ is synced by its name); a stream cannot be replaced, and is not.
    if (fd_ < 0) {
        if (mode_ != Mode::Named || temporary_.empty() || !sync) return true;
        if (const int failure = platform::SyncPath(TextOf(temporary_))) {
            return Fail("cannot write", failure);
        }
        return true;
    }
    if (mode_ != Mode::Stream && sync) {
        if (const int failure = platform::SyncDescriptor(fd_)) return Fail("cannot write", failure);
    }
    if (mode_ == Mode::Unnamed && !GiveName()) return false;
    const int fd = fd_;
    fd_ = -1;
    if (const int failure = platform::Close(fd)) return Fail("cannot write", failure);
    return true;
}

void OutputFile::MayBecomeTheGrid() {
    ForgetUnfinishedOutput(recorded_);
    recorded_ = -1;
}

bool OutputFile::Replace() {
    if (failed_) return false;
    if (isStream()) {
        committed_ = true;
        return true;
    }
    std::error_code ec;
    // A replaced file keeps its permissions; a new one has those a created file gets.
    const auto existing = fs::status(target_, ec);
    replacedAFile_ = !ec && fs::exists(existing);
    if (replacedAFile_) fs::permissions(temporary_, existing.permissions(), ec);
    MayBecomeTheGrid();
    if (const int failure = platform::RenameOver(TextOf(temporary_), TextOf(target_))) {
        return Fail("cannot replace the file", failure);
    }
    committed_ = true;
    // The file is the target now: nothing of the run is left to hold.
    if (lock_ >= 0) platform::Close(lock_);
    lock_ = -1;
    return true;
}

}  // namespace zorvale
