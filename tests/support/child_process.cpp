/*
 * Starts programs as child processes for the tests, under chosen limits, folder and privileges.
 * What needs memory or the file system, such as building the argument vector or copying a program,
 * is done in the parent; the forked child then places its standard streams, sets itself up and
 * execs. One entry point gathers both outputs under a deadline and returns the finished run. The
 * other hands back a pid at once, for a caller that waits for the right moment, sends a signal and
 * reaps the child itself. Failed system calls throw in the parent, while in the child they end it
 * with status 127.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorvale::test_support {
namespace {

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void Throw(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Everything the child does between fork and exec is async-signal-safe: the argument vector is
// built before the fork.
struct Exec {
    std::vector<std::string> storage;
    // Points into the strings of storage and ends with the null pointer execvp requires. Changing
    // storage would leave the pointers dangling, and a copied Exec would still point at the first
    // one's strings.
    std::vector<char*> argv;

    explicit Exec(const std::vector<std::string>& args) : storage(args) {
        for (std::string& arg : storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
    }
};

void ChildFail(const char* what) {
    // Taken first, since the writes below may change errno.
    const int error = errno;
    const char* reason = std::strerror(error);
    (void)!write(STDERR_FILENO, "test child: ", 12);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, reason, std::strlen(reason));
    (void)!write(STDERR_FILENO, "\n", 1);
    // Not exit: the forked child must not run the tests' static destructors, one of which removes
    // the copied programs the parent still uses.
    _exit(127);
}

// The tests' own build may lie in a folder only its owner can enter (mktemp -d makes such
// folders): a child that gives up root runs a copy of the program from a folder every user can
// read, removed when the tests end.
class CopiesForEveryone {
  public:
    ~CopiesForEveryone() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // Makes at most one copy per program path and returns the same path on later calls. The lock
    // covers the whole copying, so no thread gets the path of a half-written file.
    std::string CopyOf(const std::string& program) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto made = copies_.find(program); made != copies_.end()) return made->second;
        namespace fs = std::filesystem;
        if (folder_.empty()) {
            fs::path folder =
                fs::temp_directory_path() / ("zorvale-tests-programs-" + std::to_string(getpid()));
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
            // Kept only once the folder exists with its permissions; after an exception above, the
            // next call tries again.
            folder_ = folder;
        }
        // The number keeps programs of the same file name apart: a/tool and b/tool become 0-tool
        // and 1-tool.
        const fs::path copy = folder_ / (std::to_string(copies_.size()) + "-" +
                                         fs::path(program).filename().string());
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copies_.emplace(program, copy.string()).first->second;
    }

  private:
    std::mutex mutex_;
    std::filesystem::path folder_;
    std::map<std::string, std::string> copies_;
};

// The arguments with the program the child will run: a copy every user can run when it gives
// up root, for a program named by its path.
std::vector<std::string> ProgramToRun(std::vector<std::string> argv, const ChildSetup& setup) {
    static CopiesForEveryone copies;
    // A name without a slash is left as it is, for execvp to find through PATH.
    if (setup.unprivileged && geteuid() == 0 && !argv.empty() &&
        argv.front().find('/') != std::string::npos) {
        argv.front() = copies.CopyOf(argv.front());
    }
    return argv;
}

// In the child, after its standard streams are in place.
[[noreturn]] void BecomeProgram(Exec& exec, const ChildSetup& setup) {
    // The program starts as from a shell's prompt, whatever the test runner ignores or blocks:
    // the signal tests depend on it.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Exec resets caught signals by itself, but ignored ones stay ignored and the blocked mask is
    // inherited, so both are cleared here.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.fileSizeLimit) {
        const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFail("setrlimit(RLIMIT_FSIZE)");
    }
    if (setup.addressSpaceLimit) {
        const rlimit limit{*setup.addressSpaceLimit, *setup.addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFail("setrlimit(RLIMIT_AS)");
    }
    // Done while still root, so the folder may be one the unprivileged user cannot enter. A
    // relative program path is looked up from this folder afterwards.
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) ChildFail("chdir");
    if (setup.unprivileged && geteuid() == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (setgroups(0, nullptr) != 0) ChildFail("setgroups");
        if (setgid(kUnprivilegedId) != 0) ChildFail("setgid");
        if (setuid(kUnprivilegedId) != 0) ChildFail("setuid");
    }
    execvp(exec.argv[0], exec.argv.data());
    ChildFail("execvp");
    _exit(127);
}

}  // namespace

std::string RunResult::Describe() const {
    std::string text;
    // Asked first, because a run killed at the deadline also carries SIGKILL as its signal.
    if (timedOut) {
        text = "still running at the deadline, killed";
    } else if (signal != 0) {
        text = "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    } else {
        text = "exit status " + std::to_string(exitCode);
    }
    text += "; stderr: \"" + err + "\"";
    return text;
}

RunResult RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup) {
    Exec exec(ProgramToRun(argv, setup));
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the duplicates dup2 makes
    // on 1 and 2 do not inherit the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) Throw("pipe2");
    const pid_t child = fork();
    if (child < 0) Throw("fork");
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(outPipe[1], STDOUT_FILENO) < 0 ||
            dup2(errPipe[1], STDERR_FILENO) < 0) {
            _exit(127);
        }
        BecomeProgram(exec, setup);
    }
    // While the parent held a write end, its reads would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + setup.deadline;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Streams not yet at their end. Both are drained in one loop, since a program blocked on a
    // full stderr pipe would never finish its stdout.
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        // Waits a second at most before the deadline is looked at again: with 2500 ms left, up to
        // 1000, 1000 and then 500.
        const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) Throw("poll");
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN, and the read is still needed to take in the end
            // of file.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only a run stopped at the deadline still has streams open here; what was read before stays
    // in the result.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) Throw("waitpid");
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Returns without waiting and applies no deadline: the caller has to reap the child. Its stdout is
// discarded, and so is its stderr unless an error file is named.
pid_t StartProgram(const std::vector<std::string>& argv, const ChildSetup& setup) {
    Exec exec(ProgramToRun(argv, setup));
    const pid_t child = fork();
    if (child < 0) Throw("fork");
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int err = setup.errorFile.empty()
                            ? null
                            : open(setup.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0) {
            _exit(127);
        }
        BecomeProgram(exec, setup);
    }
    return child;
}

namespace {

// Whether the mask of a /proc status line ("SigCgt:\t0000000000004002") holds `signal`.
bool MaskHolds(const std::string& line, int signal) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    const unsigned long long mask = std::stoull(line.substr(tab + 1), nullptr, 16);
    // Signal n is bit n - 1: the mask 4002 (hex) has bits 1 and 14 set, so it holds SIGINT (2) and
    // SIGTERM (15) but not SIGHUP (1).
    return ((mask >> (signal - 1)) & 1U) != 0;
}

}  // namespace

bool WaitUntilTaking(pid_t child, int signal, std::chrono::milliseconds limit) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(child);
    const fs::path tests = fs::read_symlink("/proc/self/exe");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        const fs::path exe = fs::read_symlink(proc + "/exe", ec);
        // Until exec, the child is still the tests' program with the handlers it inherited, whose
        // masks would say nothing about the program awaited.
        if (!ec && exe != tests) {
            std::ifstream status(proc + "/status");
            bool takes = false;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("State:", 0) == 0 && line.find("Z (zombie)") != std::string::npos) {
                    return false;
                }
                // A blocked signal counts like a caught one: it stays pending instead of ending
                // the process by default, as in a program that collects its signals with sigwait.
                if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) {
                    takes = takes || MaskHolds(line, signal);
                }
            }
            if (takes) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Reaps the child and returns the raw wait status, to be read with WIFEXITED and its kin. A wait
// interrupted by a signal is resumed.
int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) Throw("waitpid");
    }
    return status;
}

}  // namespace zorvale::test_support
