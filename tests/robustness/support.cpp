#include "support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zorvale::robustness {
namespace {

[[noreturn]] void Throw(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Everything the child does between fork and exec is async-signal-safe: the argument vector is
// built before the fork.
struct Exec {
    std::vector<std::string> storage;
    std::vector<char*> argv;

    explicit Exec(const std::vector<std::string>& args) : storage(args) {
        for (std::string& arg : storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
    }
};

void ChildFail(const char* what) {
    const int error = errno;
    const char* reason = std::strerror(error);
    (void)!write(STDERR_FILENO, "robustness child: ", 18);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, reason, std::strlen(reason));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(127);
}

// In the child, after its standard streams are in place.
[[noreturn]] void BecomeProgram(Exec& exec, const ChildSetup& setup) {
    if (setup.fileSizeLimit) {
        const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFail("setrlimit(RLIMIT_FSIZE)");
    }
    if (setup.addressSpaceLimit) {
        const rlimit limit{*setup.addressSpaceLimit, *setup.addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFail("setrlimit(RLIMIT_AS)");
    }
    if (setup.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0) ChildFail("setgroups");
        if (setgid(kUnprivilegedId) != 0) ChildFail("setgid");
        if (setuid(kUnprivilegedId) != 0) ChildFail("setuid");
    }
    execv(exec.argv[0], exec.argv.data());
    ChildFail("execv");
    _exit(127);
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += "/zorvale-robust-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Throw("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test must be writable again before their entries can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string bytes;
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void WriteGeneratedGrid(const fs::path& file, std::uint32_t cols, std::uint32_t rows,
                        std::uint32_t seed) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) Throw("fopen " + file.string());
    std::fprintf(out,
                 "ncols %u\nnrows %u\nxllcorner -120.5\nyllcorner 35.25\ncellsize 0.001\n"
                 "NODATA_value -9999\n",
                 cols, rows);
    std::mt19937 random(seed);
    std::string line;
    for (std::uint32_t row = 0; row < rows; ++row) {
        line.clear();
        for (std::uint32_t col = 0; col < cols; ++col) {
            if (col != 0) line += ' ';
            const std::uint32_t draw = random();
            if (draw % 97 == 0) {
                line += "-9999";
                continue;
            }
            // Tenths of a unit from -50.0 to 4449.9.
            int tenths = static_cast<int>((draw >> 8) % 45000) - 500;
            if (tenths < 0) {
                line += '-';
                tenths = -tenths;
            }
            line += std::to_string(tenths / 10);
            line += '.';
            line += static_cast<char>('0' + tenths % 10);
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
            std::fclose(out);
            Throw("fwrite " + file.string());
        }
    }
    if (std::fclose(out) != 0) Throw("fclose " + file.string());
}

std::string RunResult::Describe() const {
    std::string text;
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
    Exec exec(argv);
    int outPipe[2];
    int errPipe[2];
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
    close(outPipe[1]);
    close(errPipe[1]);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + setup.deadline;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) Throw("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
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

pid_t StartProgram(const std::vector<std::string>& argv, const ChildSetup& setup) {
    Exec exec(argv);
    const pid_t child = fork();
    if (child < 0) Throw("fork");
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
            dup2(null, STDERR_FILENO) < 0) {
            _exit(127);
        }
        BecomeProgram(exec, setup);
    }
    return child;
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) Throw("waitpid");
    }
    return status;
}

std::optional<std::string> CannotRunUnprivileged(const std::string& program) {
    if (geteuid() != 0) return std::nullopt;
    ChildSetup setup;
    setup.unprivileged = true;
    setup.deadline = std::chrono::seconds(60);
    const RunResult probe = RunProgram({program, "--help"}, setup);
    if (probe.exitCode == 0) return std::nullopt;
    return "cannot run " + program + " as user " + std::to_string(kUnprivilegedId) + ": " +
           probe.Describe();
}

void OpenToUnprivileged(const fs::path& path) {
    if (geteuid() != 0) return;
    if (chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) Throw("chown " + path.string());
}

std::vector<std::string> CliArgs(const fs::path& dem, const fs::path& out,
                                 const std::vector<std::string>& extra) {
    std::vector<std::string> args = {ZORVALE_CLI,  "--dem",
                                     dem.string(), "--anchor-temperature",
                                     "15",         "--anchor-elevation",
                                     "1200",       "--month",
                                     "7",          "--out",
                                     out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace zorvale::robustness
