#include "calc/grid/temporary_names.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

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

bool IsHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// The id of the process that made `entry` as a temporary file of the target named `name`, or 0
// when `entry` is no such file.
long MakerOf(const std::string& entry, const std::string& name) {
    if (entry.size() < 2 || entry[0] != '.') return 0;
    const std::size_t mark = entry.rfind(kMark);
    if (mark == std::string::npos || mark < 1) return 0;
    const std::string_view kept(entry.data() + 1, mark - 1);
    const std::string_view rest(entry.data() + mark + kMark.size());
    long pid = 0;
    const auto [afterPid, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || pid <= 0 || afterPid == rest.data() + rest.size() ||
        *afterPid != '-') {
        return 0;
    }
    const std::string_view afterDash(afterPid + 1, rest.data() + rest.size() - afterPid - 1);
    const std::size_t dot = afterDash.find('.');
    if (dot == std::string_view::npos || !IsHex(afterDash.substr(0, dot))) return 0;
    const std::string_view ending = afterDash.substr(dot, 4);
    if (ending != ".tmp" && ending != ".old") return 0;
    // The name as TemporaryPathFor would have cut it for this process's suffix.
    const std::size_t suffixSize = kMark.size() + (afterPid - rest.data()) + 1 + dot + 4;
    if (kept != std::string_view(name).substr(0, KeptOf(name, suffixSize))) return 0;
    return pid;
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
    const std::string name = TextOf(target.filename());
    std::string temporary = ".";
    temporary.append(name, 0, KeptOf(name, std::string_view(suffix).size()));
    temporary += suffix;
    const fs::path folder = target.parent_path();
    return folder.empty() ? PathOf(temporary) : folder / PathOf(temporary);
}

int RemoveStaleTemporaries(const fs::path& target) {
    const std::string name = TextOf(target.filename());
    if (name.empty()) return 0;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return 0;
    int removed = 0;
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::directory_entry& entry = *entries;
        const std::string entryName = TextOf(entry.path().filename());
        const long maker = MakerOf(entryName, name);
        if (maker == 0 || maker == platform::ThisProcess() || !platform::ProcessIsGone(maker)) {
            continue;
        }
        std::error_code removing;
        if (!entry.is_directory(removing) && fs::remove(entry.path(), removing)) ++removed;
    }
    return removed;
}

}  // namespace zorvale
