#pragma once

#include <optional>
#include <string>

namespace zorvale {

// The whole of a small text file the user names (a station file, a lapse table). On failure
// returns none and sets `error` to one line: "PATH: cannot open: reason" or "PATH: cannot read".
std::optional<std::string> ReadTextFile(const std::string& path, std::string& error);

}  // namespace zorvale
