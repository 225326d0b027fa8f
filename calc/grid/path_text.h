#pragma once

// The program carries every path as UTF-8 text, as the user wrote it. These turn such text into
// a path of the file system and back through UTF-8 itself, never through the system's narrow
// code page: on Linux that is the same bytes, on Windows (whose narrow code page is no UTF-8)
// the UTF-16 names its file calls take, so that a name with accents reaches the right file.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvale {

// On Windows a path may start with `\\?\` (`\\?\C:\...`, `\\?\UNC\server\share\...`), which only
// tells the system to take the rest as it stands, beyond the usual 260 characters. The standard
// library's paths know no such prefix (`\\?\C:\x` made absolute would be `C:\?\C:\x`): the path
// is the one without it, and the system calls of platform_files_windows.cpp put the prefix back
// on every long path. Messages keep the text as the user wrote it.
inline std::string WithoutLongPathPrefix(std::string_view text) {
#ifdef _WIN32
    constexpr std::string_view kPrefix = "\\\\?\\";
    if (text.substr(0, kPrefix.size()) == kPrefix) {
        const std::string_view rest = text.substr(kPrefix.size());
        if (rest.size() >= 4 && (rest[0] == 'U' || rest[0] == 'u') &&
            (rest[1] == 'N' || rest[1] == 'n') && (rest[2] == 'C' || rest[2] == 'c') &&
            rest[3] == '\\') {
            return "\\\\" + std::string(rest.substr(4));  // \\server\share\...
        }
        if (rest.size() >= 2 && rest[1] == ':') return std::string(rest);  // C:\...
    }
#endif
    return std::string(text);
}

inline std::filesystem::path PathOf(std::string_view utf8) {
    const std::string text = WithoutLongPathPrefix(utf8);
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string TextOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace zorvale
