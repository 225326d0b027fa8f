#pragma once

// The few calls on files that the standard library does not have: files with no name until they
// are complete, writes and closes on a descriptor, and whether a process still runs. The one
// place in the calculation core with system calls; every other file of it keeps to the standard
// library. platform_files.cpp holds the POSIX calls, platform_files_windows.cpp those of Windows.
// Every path is UTF-8 text (see path_text.h).

#include <cstddef>
#include <cstdio>
#include <string>

namespace zorvale::platform {

// A file in `folder` that has no name yet, so that a process ended at any moment leaves
// nothing of it behind (O_TMPFILE on Linux). -1 where the system or the file system has no
// such files, or the file could not be made: the caller then makes a named one.
int OpenUnnamedIn(const std::string& folder);

// Gives the unnamed file `fd` the name `path`, which must not exist. 0, or the error number.
int NameUnnamed(int fd, const std::string& path);

// Creates `path`, which must not exist yet, for writing. -1 with errno set on failure.
int CreateExclusive(const std::string& path);

// Opens an existing file that is not a regular one (a FIFO, a terminal, /dev/null) for
// writing, as it is. -1 with errno set on failure.
int OpenStream(const std::string& path);

// Opens `path` for reading its bytes as they are. Null with errno set on failure.
std::FILE* OpenToRead(const std::string& path);

// Puts the complete, closed file `from` in the place of `to` in one step, replacing a file
// there. 0, or the error number.
int RenameOver(const std::string& from, const std::string& to);

// Whether `path` names a device or a pipe that the file system shows as no file (Windows' NUL
// and CON, \\.\pipe\NAME), to be written as a stream. POSIX systems show such files as
// what they are, so this is false there.
bool NamesADevice(const std::string& path);

// The device that `path` names though it looks like a file's name, which no run may write:
// Windows' CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$ and CONOUT$, in any folder, in any
// case and with any extension (`C:\maps\con.asc`). NUL, the null device, is not among them: it
// takes a grid as a stream. Empty where there is no such device (every POSIX system).
std::string ReservedDeviceName(const std::string& path);

// Whether `path` is an existing regular file marked read-only: no write permission for anyone
// on POSIX systems (whatever the user, root included), the read-only attribute on Windows.
bool IsReadOnly(const std::string& path);

// Writes all of `data`, going on after partial writes and interrupted calls. 0, or the error
// number.
int WriteAll(int fd, const char* data, std::size_t size);

// Gives the file `fd` the permission bits `mode`. 0, or the error number.
int SetMode(int fd, unsigned mode);

// Closes `fd`. 0, or the error number of a failure that a close reports (a delayed write).
int Close(int fd);

// Writes what the file `fd` holds to the disk, so that a power cut after this leaves it whole.
// 0, or the error number; a file system that cannot sync (EINVAL) counts as synced.
int SyncDescriptor(int fd);

// The same for the file or folder at `path` (a folder: its names, after a rename in it).
int SyncPath(const std::string& path);

// Removes the name `path`. Safe to call from a signal handler: no lock, no allocation.
bool RemoveName(const char* path);

// Locks that show which files belong to a run that is still going, whatever its process id
// (ids come round, and a run in a container may be process 1): a lock goes with the process
// that holds it, however it ends. Advisory: they keep out only those who ask for them.

// Waits until this process holds the lock of `folder`, which the runs that put files in place
// in it take one at a time. Gives what to pass to UnlockFolder, or -1 where the folder or its
// file system takes no locks: the caller then goes on without.
int LockFolder(const std::string& folder);
void UnlockFolder(int lock);

// Opens the existing file `path` only to lock it. -1 with errno set on failure.
int OpenToLock(const std::string& path);

// A second descriptor of the open file `fd`, which holds the file's lock once `fd` is closed.
// -1 with errno set on failure.
int Duplicate(int fd);

// Locks the file open as `fd` for this descriptor's life: waits for it when `wait`, else gives
// EAGAIN at once when another holds it. 0, or the error number (ENOLCK and the like: a file
// system without locks).
int LockFile(int fd, bool wait);

// What tells a file from every other: the device and file number, its size and the time it was
// last written, as text. Empty when `path` names nothing (or cannot be asked).
std::string IdentityOf(const std::string& path);
std::string IdentityOfOpen(int fd);

// Whether the process runs under a ceiling on its address space (`ulimit -v`), under which the
// pass holds back the room its threads will need before it starts them. False on Windows.
bool AddressSpaceIsLimited();

// This process's id.
long ThisProcess();

// True only when no process with the id `pid` exists any more; a process of another user
// still counts as running.
bool ProcessIsGone(long pid);

// For tests: whether OpenUnnamedIn may make unnamed files at all, so that the named files of
// systems without them can be tried on Linux too.
void AllowUnnamedFiles(bool allowed);

}  // namespace zorvale::platform
