#pragma once

// A folder of its own per test under the system's temporary folder, removed with everything in
// it at the end.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvale::test_support {

namespace fs = std::filesystem;

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    // The names in the folder, sorted: a left-over temporary file shows up here.
    std::vector<std::string> Names() const;

    // Every file and folder below, with its content, to show that nothing was touched.
    std::set<std::pair<std::string, std::string>> Snapshot() const;

  private:
    fs::path path_;
};

// Names of the entries of a folder (not recursive); empty when it does not exist.
std::set<std::string> Entries(const fs::path& folder);

}  // namespace zorvale::test_support
