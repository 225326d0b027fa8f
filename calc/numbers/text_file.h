#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zorvale {

// The most a table of months or bands can sensibly hold; a larger file is another kind of file
// named by mistake (a DEM, say), and is refused before it is read into memory.
inline constexpr std::size_t kLargestTextFile = 16 * 1024 * 1024;

// The whole of a small text file the user names (a station file, a lapse table). On failure
// returns none and sets `error` to one line: "PATH: cannot open: reason", "PATH: cannot read" or
// "PATH: larger than 16 MiB, too large for a table".
std::optional<std::string> ReadTextFile(const std::string& path, std::string& error);

}  // namespace zorvale
