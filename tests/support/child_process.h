#pragma once

// A program run as a child process, with its exit status, standard output and standard error,
// optionally under limits (a file-size limit, a memory ceiling, an unprivileged user, a
// deadline) or in a folder of its own.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvale::test_support {

// The unprivileged account a child runs as when the tests run as root and it is asked to.
inline constexpr uid_t kUnprivilegedId = 65534;

struct ChildSetup {
    std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE, in bytes
    std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS, in bytes
    bool unprivileged = false;                // as kUnprivilegedId when running as root
    std::chrono::seconds deadline{180};       // killed, and reported as such, after this long
    std::filesystem::path folder;             // its working folder, when not empty
    std::filesystem::path errorFile;          // StartProgram: standard error goes here, if set
};

struct RunResult {
    int exitCode = -1;  // -1 when the child did not exit by itself
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;  // its standard output
    std::string err;  // its standard error

    // The exit status, or 128 + the signal that ended the program, as a shell gives it.
    int ShellStatus() const { return signal != 0 ? 128 + signal : exitCode; }

    // "exit status 1", "killed by signal 6", ... with standard error, for failure messages.
    std::string Describe() const;
};

// Runs argv[0] (found on PATH when it has no slash) with arguments, standard input empty, and
// collects its output.
RunResult RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Starts argv[0] with its output discarded and returns its process id.
pid_t StartProgram(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Waits, up to `limit`, until a child started by StartProgram is its program and takes
// `signal` (handles it, or holds it back for a handler to come); false if it ended or the
// limit passed. A signal sent before then would end any program by its default action.
bool WaitUntilTaking(pid_t child, int signal, std::chrono::milliseconds limit);

// Waits for a child started by StartProgram and gives its wait status.
int WaitForChild(pid_t child);

}  // namespace zorvale::test_support
