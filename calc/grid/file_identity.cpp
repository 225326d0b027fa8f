/*
 * Answers questions about output paths from what they lead to on disk: whether two meet in one
 * file, what kind of thing is there, and where links end.
 */
#include "calc/grid/file_identity.h"

#include <system_error>

#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"

namespace zorvale {
namespace fs = std::filesystem;

bool NameTheSameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    std::error_code ec;
    // Resolves links in the part of the path that exists, so outputs not yet created can be
    // compared too.
    const fs::path first = fs::weakly_canonical(PathOf(a), ec);
    if (ec) return false;
    const fs::path second = fs::weakly_canonical(PathOf(b), ec);
    if (ec) return false;
    if (first == second) return true;
    // Two hard links to one file have different canonical paths; only this check matches them.
    return fs::exists(first, ec) && fs::exists(second, ec) && fs::equivalent(first, second, ec);
}

TargetKind KindOfTarget(const std::string& target) {
    if (target == "-") return TargetKind::Stream;
    if (!platform::ReservedDeviceName(target).empty()) return TargetKind::Device;
    if (platform::NamesADevice(target)) return TargetKind::Stream;
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(target), ec);  // through links
    switch (status.type()) {
        case fs::file_type::regular:
            return TargetKind::RegularFile;
        case fs::file_type::directory:
            return TargetKind::Folder;
        case fs::file_type::block:
            return TargetKind::BlockDevice;
        case fs::file_type::fifo:
        case fs::file_type::character:
        case fs::file_type::socket:
            return TargetKind::Stream;
        default:
            // A failed status query lands here too, not just a missing file.
            return TargetKind::New;
    }
}

// Expects a target that KindOfTarget calls Device; for others the device name would be blank.
std::string DeviceRefusal(const std::string& target) {
    return target + ": is the Windows device " + platform::ReservedDeviceName(target) +
           ", not a file; choose another file for the temperatures";
}

fs::path ResolvedTarget(const std::string& target) {
    const fs::path path = PathOf(target);
    std::error_code ec;
    // A rename onto a link replaces the link, not the file behind it. A dangling link is returned
    // unresolved.
    if (fs::is_symlink(path, ec) && fs::exists(path, ec)) {
        const fs::path resolved = fs::canonical(path, ec);
        if (!ec) return resolved;
    }
    return path;
}

}  // namespace zorvale
