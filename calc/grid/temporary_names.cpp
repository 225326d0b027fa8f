#include "calc/grid/temporary_names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// The longest file name the usual file systems take, in bytes.
constexpr std::size_t kLongestFileName = 255;
constexpr std::string_view kMark = ".zorvale-";

// How much of `name` is kept before a suffix of `suffixSize` bytes and the leading dot.
std::size_t KeptOf(const std::string& name, std::size_t suffixSize) {
    const std::size_t room = kLongestFileName - 1 - suffixSize;
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return keep;
}

// FNV-1a: a name's hash that stays the same from build to build.
std::uint64_t HashOf(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// `name` as a temporary file's name holds it before a suffix of `suffixSize` bytes: whole when
// it fits, else cut and followed by the hash of the whole name.
std::string KeptName(const std::string& name, std::size_t suffixSize) {
    if (KeptOf(name, suffixSize) == name.size()) return name;
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(HashOf(name)));
    const std::string_view tail(hash);
    std::string kept = name.substr(0, KeptOf(name, suffixSize + tail.size()));
    kept.append(tail);
    return kept;
}

bool IsHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// A temporary file's name taken apart: the id of the process that made it, and the name of the
// file it belongs to (itself, or for a driver's file beside a temporary file, that file).
struct TemporaryName {
    long maker = 0;  // 0: no temporary file's name
    std::string base;
    bool old = false;  // a replaced file's copy
};

TemporaryName Parse(const std::string& entry) {
    if (entry.size() < 2 || entry[0] != '.') return {};
    const std::size_t mark = entry.rfind(kMark);
    if (mark == std::string::npos || mark < 1) return {};
    const std::string_view rest(entry.data() + mark + kMark.size());
    long pid = 0;
    const auto [afterPid, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || pid <= 0 || afterPid == rest.data() + rest.size() ||
        *afterPid != '-') {
        return {};
    }
    const std::string_view afterDash(afterPid + 1, rest.data() + rest.size() - afterPid - 1);
    const std::size_t dot = afterDash.find('.');
    if (dot == std::string_view::npos || !IsHex(afterDash.substr(0, dot))) return {};
    const std::string_view ending = afterDash.substr(dot, 4);
    if (ending != ".tmp" && ending != ".old") return {};
    const std::size_t baseSize =
        static_cast<std::size_t>(afterDash.data() - entry.data()) + dot + 4;
    return {pid, entry.substr(0, baseSize), ending == ".old"};
}

// Whether a run still going holds the temporary file at `path`: it has it locked. Where the file
// system takes no locks, whether the process that made it runs. `probe` keeps the lock taken, so
// that the file can be removed before anyone takes it.
bool Held(const fs::path& path, long maker, int& probe) {
    probe = platform::OpenToLock(TextOf(path));
    if (probe < 0) return !platform::ProcessIsGone(maker);
    const int locked = platform::LockFile(probe, false);
    if (locked == 0) return false;
    platform::Close(probe);
    probe = -1;
    return locked == EAGAIN || !platform::ProcessIsGone(maker);
}

}  // namespace

fs::path TemporaryPathFor(const fs::path& target, const char* ending) {
    static thread_local std::mt19937_64 names = [] {
        std::random_device entropy;
        return std::mt19937_64((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    }();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".zorvale-%ld-%08llx%s", platform::ThisProcess(),
                  static_cast<unsigned long long>(names() & 0xFFFFFFFFULL), ending);
    std::string temporary = ".";
    temporary += KeptName(TextOf(target.filename()), std::string_view(suffix).size());
    temporary += suffix;
    const fs::path folder = target.parent_path();
    return folder.empty() ? PathOf(temporary) : folder / PathOf(temporary);
}

int RemoveStaleTemporaries(const fs::path& folder, const std::set<std::string>& keep,
                           bool folderLocked) {
    std::error_code ec;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return 0;
    std::vector<fs::path> stale;
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const std::string name = TextOf(entries->path().filename());
        const TemporaryName temporary = Parse(name);
        if (temporary.maker == 0 || keep.count(name) != 0 || keep.count(temporary.base) != 0) {
            continue;
        }
        std::error_code kind;
        if (entries->is_directory(kind)) continue;
        stale.push_back(entries->path());
    }
    int removed = 0;
    for (const fs::path& path : stale) {
        const TemporaryName temporary = Parse(TextOf(path.filename()));
        int probe = -1;
        bool held = false;
        if (temporary.old) {
            held = !folderLocked && !platform::ProcessIsGone(temporary.maker);
        } else if (std::error_code there; fs::exists(
                       fs::symlink_status(path.parent_path() / PathOf(temporary.base), there))) {
            held = Held(path.parent_path() / PathOf(temporary.base), temporary.maker, probe);
        } else {
            // A driver's file whose temporary file is gone.
            held = !folderLocked && !platform::ProcessIsGone(temporary.maker);
        }
        std::error_code removing;
        if (!held && fs::remove(path, removing)) ++removed;
        if (probe >= 0) platform::Close(probe);
    }
    return removed;
}

}  // namespace zorvale
