#pragma once

// The program carries every path as UTF-8 text, as the user wrote it. These turn such text into
// a path of the file system and back through UTF-8 itself, never through the system's narrow
// code page: on Linux that is the same bytes, on Windows (whose narrow code page is no UTF-8)
// the UTF-16 names its file calls take, so that a name with accents reaches the right file.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvale {

inline std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string TextOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace zorvale
