#pragma once

// What the robustness tests share: scratch folders, whole-file reads and writes, generated
// grids, and zorvale-cli run as a child process under limits (a file-size limit, a memory
// ceiling, an unprivileged user, a deadline).

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale::robustness {

namespace fs = std::filesystem;

// Whether this build runs under a sanitizer that reserves vast address space, so that a memory
// ceiling on a child would stop it for the wrong reason. The CLI is built with the same flags.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kReservesAddressSpace = true;
#else
inline constexpr bool kReservesAddressSpace = false;
#endif
#else
inline constexpr bool kReservesAddressSpace = false;
#endif

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

  private:
    fs::path path_;
};

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, std::string_view bytes);
// Names of the entries of a folder (not recursive); empty when it does not exist.
std::set<std::string> Entries(const fs::path& folder);

// Writes a grid of cols x rows cells: a short header with a negative xllcorner and
// NODATA_value -9999, then one row per line, one-decimal elevations from about -50 to 4400
// (both lapse bands and beyond) and a few -9999 cells. The same arguments give the same bytes.
void WriteGeneratedGrid(const fs::path& file, std::uint32_t cols, std::uint32_t rows,
                        std::uint32_t seed);

// The unprivileged account the permission tests run as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

struct ChildSetup {
    std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE, in bytes
    std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS, in bytes
    bool unprivileged = false;                // as kUnprivilegedId when running as root
    std::chrono::seconds deadline{180};       // killed, and reported as such, after this long
};

struct RunResult {
    int exitCode = -1;  // -1 when the child did not exit by itself
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;  // its standard output
    std::string err;  // its standard error

    // "exit status 1", "killed by signal 6", ... with standard error, for failure messages.
    std::string Describe() const;
};

// Runs argv[0] with arguments, standard input empty, and collects its output.
RunResult RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Starts argv[0] with its output discarded and returns its process id.
pid_t StartProgram(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Waits for a child started by StartProgram and gives its wait status.
int WaitForChild(pid_t child);

// Why the permission tests cannot run `program` as an unprivileged user here, or nothing when
// they can (also when the tests do not run as root: then they are unprivileged already).
std::optional<std::string> CannotRunUnprivileged(const std::string& program);

// Makes a path the unprivileged user may enter and write (a no-op when not running as root).
void OpenToUnprivileged(const fs::path& path);

// zorvale-cli's arguments for a run from `dem` to `out` with a fixed anchor station (15 degrees
// at 1200) and month 7, followed by `extra`.
std::vector<std::string> CliArgs(const fs::path& dem, const fs::path& out,
                                 const std::vector<std::string>& extra = {});

}  // namespace zorvale::robustness
