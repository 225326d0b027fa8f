// The calls of platform_files.h on Windows. Files are opened with CreateFileW and handed to the C
// runtime as descriptors, so that the rest of the program keeps one kind of file number; every
// write goes to the file's handle itself, so that no byte is changed on its way (the runtime's
// descriptors would turn a line end into CR LF in text mode).

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale::platform {
namespace {

// The error number of the C runtime that names a failure of a Windows call, for messages that
// read as those of the Linux build.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

// A descriptor of the C runtime for `handle`, or -1 (the handle closed) with errno set.
int DescriptorOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// The most characters of any path Windows takes, with `\\?\` before it.
constexpr std::size_t kLongestPath = 32767;

// The name the file calls take for `path`: as the user wrote it (less a `\\?\`, see
// path_text.h) while it is short, else its full path with `\\?\` before it, which the calls take
// beyond MAX_PATH. False, with the error set, for a path longer than any Windows takes.
bool SystemPath(const std::string& path, std::wstring& name) {
    name = PathOf(path).wstring();
    if (name.rfind(L"\\\\.\\", 0) == 0) return true;  // a device, \\.\pipe\NAME
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return true;  // the call itself says what is wrong with it
    std::wstring full(needed, L'\0');
    const DWORD size = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (size == 0 || size >= needed) return true;
    full.resize(size);
    if (full.size() < MAX_PATH - 12) return true;  // room for an 8.3 name, as CreateFileW asks
    name = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    if (name.size() > kLongestPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// SystemPath for the calls that give a handle: INVALID_HANDLE_VALUE with the error set when
// the path is too long or there is no memory for it.
template <typename Open>
HANDLE OpenBySystemPath(const std::string& path, Open open) {
    try {
        std::wstring name;
        if (!SystemPath(path, name)) return INVALID_HANDLE_VALUE;
        return open(name.c_str());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

HANDLE OpenForWriting(const std::string& path, DWORD creation) {
    return OpenBySystemPath(path, [&](const wchar_t* name) {
        // Others may read the file meanwhile; FILE_SHARE_DELETE lets a temporary file be removed
        // while it is still open, by a stop that cannot wait for the writer to close it.
        return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    });
}

// Whether `name`, a file's name without its folder, names one of Windows' reserved devices,
// and which: the part before the first dot, less trailing blanks, in any case.
std::string DeviceOf(std::wstring name) {
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    std::string upper;
    for (const wchar_t c : name) {
        if (c > 0x7f) return {};
        upper.push_back(static_cast<char>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c));
    }
    for (const char* device : {"CON", "PRN", "AUX", "CONIN$", "CONOUT$"}) {
        if (upper == device) return upper;
    }
    if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
        upper[3] >= '1' && upper[3] <= '9') {
        return upper;
    }
    return {};
}

}  // namespace

// Windows has no file without a name: every temporary file is named from the start.
int OpenUnnamedIn(const std::string&) {
    return -1;
}

int NameUnnamed(int, const std::string&) {
    return ENOTSUP;
}

int CreateExclusive(const std::string& path) {
    return DescriptorOf(OpenForWriting(path, CREATE_NEW));
}

int OpenStream(const std::string& path) {
    return DescriptorOf(OpenBySystemPath(path, [](const wchar_t* name) {
        return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
}

std::FILE* OpenToRead(const std::string& path) {
    try {
        std::wstring name;
        if (!SystemPath(path, name)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        return _wfopen(name.c_str(), L"rb");
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

int RenameOver(const std::string& from, const std::string& to) {
    try {
        std::wstring fromName;
        std::wstring toName;
        if (!SystemPath(from, fromName) || !SystemPath(to, toName)) return ENAMETOOLONG;
        // Write-through: the call returns once the new name is on the disk, so that a grid
        // reported as written is there after a power cut too.
        if (MoveFileExW(fromName.c_str(), toName.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        return ErrnoOf(GetLastError());
    } catch (...) {
        return ENOMEM;
    }
}

bool NamesADevice(const std::string& path) {
    // Opened for no access at all: only to ask what it is.
    const HANDLE handle = OpenBySystemPath(path, [](const wchar_t* name) {
        return CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    });
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

std::string ReservedDeviceName(const std::string& path) {
    try {
        const std::wstring name = PathOf(path).wstring();
        if (name.rfind(L"\\\\.\\pipe\\", 0) == 0) return {};  // a pipe may have any name
        const std::size_t slash = name.find_last_of(L"\\/:");
        return DeviceOf(slash == std::wstring::npos ? name : name.substr(slash + 1));
    } catch (...) {
        return {};
    }
}

bool IsReadOnly(const std::string& path) {
    try {
        std::wstring name;
        if (!SystemPath(path, name)) return false;
        const DWORD attributes = GetFileAttributesW(name.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                   FILE_ATTRIBUTE_READONLY;
    } catch (...) {
        return false;
    }
}

int WriteAll(int fd, const char* data, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    while (size != 0) {
        const DWORD piece = size > (1U << 30) ? (1U << 30) : static_cast<DWORD>(size);
        DWORD wrote = 0;
        if (!WriteFile(handle, data, piece, &wrote, nullptr)) return ErrnoOf(GetLastError());
        if (wrote == 0) return EIO;
        data += wrote;
        size -= wrote;
    }
    return 0;
}

// Windows files have no permission bits; a replaced file's attributes are kept by the caller.
int SyncDescriptor(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    // A console or pipe cannot be flushed to a disk: nothing to sync.
    if (FlushFileBuffers(handle) != 0 || GetFileType(handle) != FILE_TYPE_DISK) return 0;
    return ErrnoOf(GetLastError());
}

int SyncPath(const std::string& path) {
    // A folder's names are written through by the renames themselves (MOVEFILE_WRITE_THROUGH);
    // a file is opened and flushed.
    std::wstring name;
    try {
        if (!SystemPath(path, name)) return ENAMETOOLONG;
    } catch (...) {
        return ENOMEM;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoOf(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
    const int failure = FlushFileBuffers(handle) != 0 ? 0 : ErrnoOf(GetLastError());
    CloseHandle(handle);
    return failure;
}

int SetMode(int, unsigned) {
    return 0;
}

int Close(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

// Called by the console's stop handler, which runs on a thread of its own while the others go
// on: it may allocate, unlike a POSIX signal handler.
bool RemoveName(const char* path) {
    try {
        std::wstring name;
        return SystemPath(path, name) && DeleteFileW(name.c_str()) != 0;
    } catch (...) {
        return false;
    }
}

namespace {

// A lock covers one byte far beyond any data: Windows' locks keep others from reading and
// writing the bytes they cover, and a writer must still write the file it locks.
constexpr DWORD kLockedByteHigh = 0x40000000;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

// A folder cannot be locked on Windows: its lock is a hidden file in it, which goes once the
// last run that has it open closes it (or ends).
int LockFolder(const std::string& folder) {
    try {
        const std::wstring path = (PathOf(folder) / L".zorvale.lock").wstring();
        for (int attempt = 0; attempt < 200; ++attempt) {
            const HANDLE handle = CreateFileW(
                path.c_str(), GENERIC_READ | GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                // Being deleted by the last run that had it: it is gone in a moment.
                if (GetLastError() != ERROR_ACCESS_DENIED) return -1;
                Sleep(5);
                continue;
            }
            OVERLAPPED at{};
            at.OffsetHigh = kLockedByteHigh;
            if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
                CloseHandle(handle);
                return -1;
            }
            const int fd =
                _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
            if (fd < 0) CloseHandle(handle);
            return fd;
        }
    } catch (...) {
    }
    return -1;
}

void UnlockFolder(int lock) {
    if (lock >= 0) _close(lock);
}

int OpenToLock(const std::string& path) {
    try {
        const HANDLE handle = CreateFileW(PathOf(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = ErrnoOf(GetLastError());
            return -1;
        }
        const int fd =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            errno = EMFILE;
        }
        return fd;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

int Duplicate(int fd) {
    return _dup(fd);
}

int LockFile(int fd, bool wait) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    OVERLAPPED at{};
    at.OffsetHigh = kLockedByteHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handle, flags, 0, 1, 0, &at)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EAGAIN : ErrnoOf(error);
}

namespace {

std::string IdentityText(const BY_HANDLE_FILE_INFORMATION& file) {
    const auto join = [](DWORD high, DWORD low) {
        return std::to_string((static_cast<std::uint64_t>(high) << 32) | low);
    };
    return std::to_string(file.dwVolumeSerialNumber) + ":" +
           join(file.nFileIndexHigh, file.nFileIndexLow) + ":" +
           join(file.nFileSizeHigh, file.nFileSizeLow) + ":" +
           join(file.ftLastWriteTime.dwHighDateTime, file.ftLastWriteTime.dwLowDateTime);
}

}  // namespace

std::string IdentityOf(const std::string& path) {
    try {
        const HANDLE handle = CreateFileW(
            PathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return {};
        BY_HANDLE_FILE_INFORMATION file{};
        const bool known = GetFileInformationByHandle(handle, &file) != 0;
        CloseHandle(handle);
        return known ? IdentityText(file) : std::string();
    } catch (...) {
        return {};
    }
}

std::string IdentityOfOpen(int fd) {
    const HANDLE handle = HandleOf(fd);
    BY_HANDLE_FILE_INFORMATION file{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &file)) return {};
    return IdentityText(file);
}

// Windows has no `ulimit -v`.
bool AddressSpaceIsLimited() {
    return false;
}

long ThisProcess() {
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessIsGone(long pid) {
    if (pid <= 0) return false;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD status = 0;
    const bool ended = GetExitCodeProcess(process, &status) && status != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

void AllowUnnamedFiles(bool) {}

}  // namespace zorvale::platform
