#pragma once

// Files for the desktop tests: a scratch folder per test, whole-file reads and writes, and the
// temperature grid that zorvale-cli writes for the same answers, as the reference bytes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zorvale::testing {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temp folder";
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    // Every file and folder below, with its content, to show that nothing was touched.
    std::set<std::pair<std::string, std::string>> Snapshot() const;

  private:
    std::filesystem::path path_;
};

inline std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::set<std::pair<std::string, std::string>> TempFolder::Snapshot() const {
    std::set<std::pair<std::string, std::string>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        const std::string name = entry.path().lexically_relative(path_).string();
        entries.emplace(name, entry.is_regular_file() ? ReadBytes(entry.path()).value_or("?")
                                                      : std::string("<folder>"));
    }
    return entries;
}

// A small elevation grid with cells in both lapse bands, outside them and no-data.
inline const char* const kSmallDem =
    "ncols 4\r\n"
    "nrows 3\r\n"
    "xllcorner 100.5\r\n"
    "yllcorner 200.25\r\n"
    "cellsize 30\r\n"
    "NODATA_value -9999\r\n"
    "1200 1600 900 -9999\r\n"
    "2000 1400.5 4600 1000\r\n"
    "1501 1500 3000.75 -9999\r\n";

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The bytes zorvale-cli writes for these answers, or nothing when it fails.
inline std::optional<std::string> CliOutput(const std::string& dem, const std::string& temperature,
                                            const std::string& elevation, const std::string& month,
                                            const std::string& out) {
    const std::string command = Quoted(ZORVALE_CLI) + " --dem " + Quoted(dem) +
                                " --anchor-temperature " + Quoted(temperature) +
                                " --anchor-elevation " + Quoted(elevation) + " --month " +
                                Quoted(month) + " --out " + Quoted(out) + " --quiet";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "zorvale-cli failed: " << command;
        return std::nullopt;
    }
    return ReadBytes(out);
}

}  // namespace zorvale::testing
