/*
 * Wraps Linux and other POSIX file calls so that a failure comes back as an error number, as -1
 * with errno, or as an empty or false result, and nothing here throws on a failed call. An output
 * starts either from OpenUnnamedIn, to be named later by NameUnnamed, or from CreateExclusive;
 * bytes then pass through WriteAll and SyncDescriptor before Close. Locks are flock locks, tied to
 * an open descriptor, so closing it is what lets them go. The only state kept between calls is the
 * switch that turns unnamed files off.
 */
#include "calc/grid/platform_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace zorvale::platform {
namespace {

std::atomic<bool> unnamedAllowed{true};

// The name under which the kernel shows an open file; linking it names an unnamed file.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int OpenUnnamedIn(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (!unnamedAllowed.load()) return -1;
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Without /proc the file could never be named: better a named file from the start.
    if (access(DescriptorPath(fd).c_str(), F_OK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

int NameUnnamed(int fd, const std::string& path) {
#if defined(__linux__) && defined(O_TMPFILE)
    // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file and
    // not the entry itself. An existing `path` is not replaced: linkat fails with EEXIST.
    if (linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
        return errno;
    }
    return 0;
#else
    (void)fd;
    (void)path;
    return ENOTSUP;
#endif
}

int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int OpenStream(const std::string& path) {
    // A terminal named as the output does not become the controlling terminal.
    return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

std::FILE* OpenToRead(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

int RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool NamesADevice(const std::string&) {
    return false;
}

std::string ReservedDeviceName(const std::string&) {
    return {};
}

bool IsReadOnly(const std::string& path) {
    struct stat status {};
    // stat follows a symbolic link, so the answer is about the file it leads to. Mode 0444 gives
    // true, 0644 or 0464 false.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size != 0) {
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no error: without this return the loop could spin for ever.
        if (wrote == 0) return EIO;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

int SetMode(int fd, unsigned mode) {
    return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int Close(int fd) {
    // The descriptor is gone whatever close says, so it is never retried.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int SyncDescriptor(int fd) {
    while (fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A pipe, a terminal or a file system without syncing has nothing to keep.
        return errno == EINVAL || errno == EROFS || errno == ENOTSUP ? 0 : errno;
    }
    return 0;
}

int SyncPath(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    const int failure = SyncDescriptor(fd);
    close(fd);
    return failure;
}

bool RemoveName(const char* path) {
    return unlink(path) == 0;
}

int LockFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Waits without a time limit while another descriptor holds the lock.
    if (LockFile(fd, true) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void UnlockFolder(int lock) {
    if (lock >= 0) close(lock);
}

int OpenToLock(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link at the end of `path` fail rather than lock the file it
    // points to.
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
}

int Duplicate(int fd) {
    // Both descriptors share one open file, and flock belongs to that, so the lock lasts until the
    // last of them is closed.
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int LockFile(int fd, bool wait) {
    while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
    return 0;
}

namespace {

// The nanoseconds are not padded: 12 s and 5 ns end the text as "12.5". It serves for comparing
// whole texts, not for reading as a decimal time.
std::string IdentityText(const struct stat& file) {
    return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino) + ":" +
           std::to_string(file.st_size) + ":" + std::to_string(file.st_mtim.tv_sec) + "." +
           std::to_string(file.st_mtim.tv_nsec);
}

}  // namespace

std::string IdentityOf(const std::string& path) {
    struct stat file {};
    // lstat describes a symbolic link itself, whereas IdentityOfOpen describes the file that was
    // opened.
    return lstat(path.c_str(), &file) == 0 ? IdentityText(file) : std::string();
}

std::string IdentityOfOpen(int fd) {
    struct stat file {};
    return fstat(fd, &file) == 0 ? IdentityText(file) : std::string();
}

bool AddressSpaceIsLimited() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

long ThisProcess() {
    return static_cast<long>(getpid());
}

bool ProcessIsGone(long pid) {
    // kill takes zero and negative ids as groups of processes, so they are turned away first.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks the id. EPERM means that the process exists, hence
    // the test for ESRCH alone.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void AllowUnnamedFiles(bool allowed) {
    unnamedAllowed.store(allowed);
}

}  // namespace zorvale::platform
