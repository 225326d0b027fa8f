/*
 * Helpers that build repeatable elevation grids and prepare runs of the command-line program, with
 * or without root. The two unprivileged-user helpers do nothing unless the tests run as root,
 * since only then is there a switch of user to prepare for. System calls that fail here become
 * exceptions, while a program that cannot be run is reported as text for the caller to skip on.
 */
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace zorvale::robustness {
namespace {

[[noreturn]] void Throw(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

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
            // One draw per cell decides both whether it is no-data (about one in 97) and its
            // elevation. The standard fixes the mt19937 sequence, so a seed gives the same grid
            // with any library.
            const std::uint32_t draw = random();
            if (draw % 97 == 0) {
                line += "-9999";
                continue;
            }
            // Tenths of a unit from -50.0 to 4449.9.
            int tenths = static_cast<int>((draw >> 8) % 45000) - 500;
            // The sign is written apart because integer division would lose it: -7 tenths becomes
            // '-', then 7 / 10 and 7 % 10, giving -0.7.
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
    // Buffered rows may only reach the disk on closing, so a failed write can first show up here.
    if (std::fclose(out) != 0) Throw("fclose " + file.string());
}

std::optional<std::string> CannotRunUnprivileged(const std::string& program) {
    if (geteuid() != 0) return std::nullopt;
    ChildSetup setup;
    setup.unprivileged = true;
    setup.deadline = std::chrono::seconds(60);
    // A trial run as the other user: any result but exit status 0, within 60 seconds, counts as
    // unable to run.
    const RunResult probe = RunProgram({program, "--help"}, setup);
    if (probe.exitCode == 0) return std::nullopt;
    return "cannot run " + program + " as user " + std::to_string(kUnprivilegedId) + ": " +
           probe.Describe();
}

void OpenToUnprivileged(const fs::path& path) {
    if (geteuid() != 0) return;
    // Changes the owner and group of this one path, not of what lies inside it; its mode bits stay
    // as they are.
    if (chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) Throw("chown " + path.string());
}

std::vector<std::string> CliArgs(const fs::path& dem, const fs::path& out,
                                 const std::vector<std::string>& extra) {
    // Each value is an element of its own right after its option, which lets a caller find
    // "--month" and replace the element behind it.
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
