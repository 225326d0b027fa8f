/*
 * Creates a uniquely named temporary folder, lists or snapshots what tests leave in it, and
 * deletes it on destruction. The listings come out in sorted order, so two of them compare equal
 * whatever order the file system returns.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "file_bytes.h"

namespace zorvale::test_support {

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zorvale-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so afterwards the string holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // Folders made read-only by a test must be writable again before their entries can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the increment that descends into this folder. Links are skipped because
        // changing permissions would follow them to a target outside.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The iterator visits only what lies below the root, so the root gets its permissions here.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::pair<std::string, std::string>> ScratchFolder::Snapshot() const {
    std::set<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        const std::string name = entry.path().lexically_relative(path_).string();
        // A regular file that cannot be opened is recorded as "?".
        entries.emplace(name, entry.is_regular_file() ? ReadFile(entry.path()).value_or("?")
                                                      : std::string("<folder>"));
    }
    return entries;
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // With an error code, a missing folder yields an end iterator instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace zorvale::test_support
